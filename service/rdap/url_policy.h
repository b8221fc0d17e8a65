#pragma once
// Which addresses the service may talk to when it asks a registry.

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kalvora::service::rdap {

// Why a registry URL or address that is internal is not used.
inline constexpr std::string_view kInternalRefusal = "a loopback, private or link-local address is not used";

// True for 127.0.0.0/8, ::1 and IPv4-mapped loopback.
bool IsLoopback(const boost::asio::ip::address& address);
// True for loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local (169.254/16,
// fe80::/10), unspecified, carrier-grade NAT (100.64/10) and multicast addresses, and IPv6 forms
// that carry such a v4 address (IPv4-mapped, IPv4-compatible, NAT64 64:ff9b::/96): nowhere a
// registry redirect may lead.
bool IsInternalAddress(const boost::asio::ip::address& address);

// Checks a registry base URL: https to a host that is not internal (see NamesInternalHost), or,
// when `allowHttpLoopback` (tests), http or https to a literal loopback address. Returns the
// reason it is refused, or nothing when it may be used.
std::optional<std::string> CheckBaseUrl(std::string_view url, bool allowHttpLoopback);

// True when the URL's host is a literal loopback address ("127.0.0.1", "[::1]"): the only
// internal place a request may go, and only with --allow-http-loopback (tests).
bool NamesLoopbackAddress(std::string_view url);

// True when the URL's host is "localhost" (or under it) or a literal internal address: nowhere a
// registry request may go, whatever the bootstrap says.
bool NamesInternalHost(std::string_view url);

// Resolves a Location header against the URL that answered with it and checks the target:
// https only, and no host that is a loopback, private or link-local address or "localhost".
// Returns the absolute target, or the reason it is refused in `reason`.
std::optional<std::string> CheckRedirect(std::string_view currentUrl, std::string_view location,
                                         std::string& reason);

// The host of an absolute URL with its port when one is given ("" when it does not parse).
std::string HostOf(std::string_view url);

}  // namespace kalvora::service::rdap
