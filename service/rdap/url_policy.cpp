#include "service/rdap/url_policy.h"

#include "service/common/ascii.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kalvora::service::rdap {

namespace {

using boost::asio::ip::address;
using boost::asio::ip::address_v4;
using boost::asio::ip::address_v6;

bool InV4(const address_v4& a, std::uint32_t net, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a.to_uint() & mask) == (net & mask);
}

bool IsInternalV4(const address_v4& a) {
    struct Range {
        std::uint32_t net;
        int bits;
    };
    static constexpr std::array<Range, 9> kRanges{{
        {0x00000000u, 8},   // 0.0.0.0/8
        {0x0A000000u, 8},   // 10/8
        {0x64400000u, 10},  // 100.64/10
        {0x7F000000u, 8},   // 127/8
        {0xA9FE0000u, 16},  // 169.254/16
        {0xAC100000u, 12},  // 172.16/12
        {0xC0A80000u, 16},  // 192.168/16
        {0xE0000000u, 4},   // multicast
        {0xF0000000u, 4},   // reserved and broadcast
    }};
    return std::any_of(kRanges.begin(), kRanges.end(),
                       [&](const Range& r) { return InV4(a, r.net, r.bits); });
}

// The IPv4 address inside an IPv4-mapped (::ffff:a.b.c.d), IPv4-compatible (::a.b.c.d) or NAT64
// (64:ff9b::a.b.c.d) address: each reaches that v4 address, so it is judged by it. :: and ::1
// are not IPv4-compatible.
std::optional<address_v4> EmbeddedV4(const address_v6::bytes_type& b) {
    const auto zero = [&](int from, int to) {
        return std::all_of(b.begin() + from, b.begin() + to, [](unsigned char c) { return c == 0; });
    };
    const bool mapped = zero(0, 10) && b[10] == 0xff && b[11] == 0xff;
    const bool compatible = zero(0, 12) && !zero(12, 15);
    const bool nat64 = b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && zero(4, 12);
    if (!mapped && !compatible && !nat64) {
        return std::nullopt;
    }
    return address_v4(address_v4::bytes_type{b[12], b[13], b[14], b[15]});
}

std::optional<address> LiteralAddress(std::string_view host) {
    std::string text(host);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    boost::system::error_code ec;
    const address parsed = boost::asio::ip::make_address(text, ec);
    if (ec) {
        return std::nullopt;
    }
    return parsed;
}

bool IsLocalhostName(std::string_view host) {
    std::string h = AsciiLower(host);
    while (!h.empty() && h.back() == '.') {
        h.pop_back();
    }
    return h == "localhost" || (h.size() > 10 && h.ends_with(".localhost"));
}

}  // namespace

bool IsLoopback(const address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6()).is_loopback();
    }
    return a.is_loopback();
}

bool IsInternalAddress(const address& a) {
    if (a.is_v4()) {
        return IsInternalV4(a.to_v4());
    }
    const address_v6 v6 = a.to_v6();
    const auto bytes = v6.to_bytes();
    if (const auto embedded = EmbeddedV4(bytes)) {
        return IsInternalV4(*embedded);
    }
    const bool uniqueLocal = (bytes[0] & 0xfe) == 0xfc;
    return v6.is_loopback() || v6.is_unspecified() || v6.is_link_local() || v6.is_multicast() ||
           uniqueLocal || v6.is_site_local();
}

std::string HostOf(std::string_view url) {
    auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) {
        return {};
    }
    return AsciiLower(parsed->encoded_host_and_port());
}

bool NamesLoopbackAddress(std::string_view url) {
    auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) {
        return false;
    }
    const auto literal = LiteralAddress(parsed->encoded_host());
    return literal && IsLoopback(*literal);
}

bool NamesInternalHost(std::string_view url) {
    auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) {
        return false;
    }
    const std::string_view host = parsed->encoded_host();
    const auto literal = LiteralAddress(host);
    return IsLocalhostName(host) || (literal && IsInternalAddress(*literal));
}

std::optional<std::string> CheckBaseUrl(std::string_view url, bool allowHttpLoopback) {
    auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed || parsed->encoded_host().empty()) {
        return "registry URL does not parse";
    }
    const std::string scheme = AsciiLower(parsed->scheme());
    // The tests' registries listen on loopback; nothing else may ever be internal.
    const bool testLoopback = allowHttpLoopback && NamesLoopbackAddress(url);
    if (scheme == "https") {
        if (NamesInternalHost(url) && !testLoopback) {
            return std::string(kInternalRefusal);
        }
        return std::nullopt;
    }
    if (scheme == "http" && allowHttpLoopback) {
        if (testLoopback) {
            return std::nullopt;
        }
        return "plain http is allowed only to a loopback address";
    }
    return "registry URL is not https";
}

std::optional<std::string> CheckRedirect(std::string_view currentUrl, std::string_view location,
                                         std::string& reason) {
    auto base = boost::urls::parse_absolute_uri(currentUrl);
    auto ref = boost::urls::parse_uri_reference(location);
    if (!base || !ref) {
        reason = "redirect target does not parse";
        return std::nullopt;
    }
    boost::urls::url target;
    if (!boost::urls::resolve(*base, *ref, target)) {
        reason = "redirect target does not parse";
        return std::nullopt;
    }
    if (AsciiLower(target.scheme()) != "https") {
        reason = "redirect to a scheme other than https refused";
        return std::nullopt;
    }
    const std::string host(target.encoded_host());
    if (host.empty()) {
        reason = "redirect without a host refused";
        return std::nullopt;
    }
    const auto literal = LiteralAddress(host);
    if (IsLocalhostName(host) || (literal && IsInternalAddress(*literal))) {
        reason = "redirect to a loopback, private or link-local address refused";
        return std::nullopt;
    }
    target.remove_fragment();
    return std::string(target.buffer());
}

}  // namespace kalvora::service::rdap
