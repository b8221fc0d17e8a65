/*
 * Works out the key that a request's budget is counted under, or nothing when it has no budget.
 * The peer and the forwarded address are both reduced to plain form first, so the proxy lookup,
 * the loopback test and the key treat a mapped IPv4 address as IPv4. No state is kept between
 * calls.
 */
#include "service/http/client_identity.h"

#include <algorithm>
#include <string>

namespace kalvora::service::http {

namespace {

namespace ip = boost::asio::ip;

// An IPv4 address written as an IPv4-mapped IPv6 one (a dual-stack socket's peer) is IPv4.
ip::address Plain(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    }
    return address;
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The last entry of an X-Forwarded-For value: "203.0.113.7", "2001:db8::1" or "[2001:db8::1]".
std::optional<ip::address> LastHop(std::string_view forwardedFor) {
    const std::size_t comma = forwardedFor.rfind(',');
    std::string_view hop =
        Trim(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    if (hop.size() > 2 && hop.front() == '[' && hop.back() == ']') {
        hop = hop.substr(1, hop.size() - 2);
    }
    boost::system::error_code ec;
    // Text that does not parse sets ec instead of throwing: an empty entry after a trailing comma,
    // "[]", or an address with a port all give nothing.
    const ip::address address = ip::make_address(std::string(hop), ec);
    if (ec) {
        return std::nullopt;
    }
    return Plain(address);
}

}  // namespace

ClientId ClientIdOf(const ip::address& given) {
    const ip::address address = Plain(given);
    if (address.is_v4()) {
        // The leading 4 or 6 keeps an IPv4 value apart from an equal IPv6 prefix.
        return {4, address.to_v4().to_uint()};
    }
    const ip::address_v6::bytes_type bytes = address.to_v6().to_bytes();
    std::uint64_t prefix = 0;
    // Highest byte first: 2001:db8:0:1::5 gives 0x20010db800000001, and the low 64 bits are
    // dropped.
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | bytes[i];
    }
    return {6, prefix};
}

std::optional<ClientId> BudgetedClient(const ip::address& given, std::string_view forwardedFor,
                                       const ClientPolicy& policy) {
    const ip::address peer = Plain(given);
    const bool trusted = std::find(policy.trustedProxies.begin(), policy.trustedProxies.end(), peer) !=
                         policy.trustedProxies.end();
    if (trusted) {
        const std::optional<ip::address> client = LastHop(forwardedFor);
        if (!client) {
            return ClientIdOf(peer);
        }
        // Tests the forwarded address, not the proxy's own.
        if (client->is_loopback() && !policy.budgetLoopback) {
            return std::nullopt;
        }
        return ClientIdOf(*client);
    }
    if (peer.is_loopback() && !policy.budgetLoopback) {
        return std::nullopt;
    }
    return ClientIdOf(peer);
}

}  // namespace kalvora::service::http
