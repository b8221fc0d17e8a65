#pragma once
// Which client's budget a request counts against. Normally the peer's own address. Behind a
// reverse proxy every request comes from the proxy, so for a peer named a trusted proxy the last
// address of X-Forwarded-For is used: the one that proxy saw (earlier entries are whatever the
// client chose to send). The header is never read from any other peer.

#include "service/common/client_budget.h"

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace kalvora::service::http {

struct ClientPolicy {
    std::vector<boost::asio::ip::address> trustedProxies;
    // Off: loopback clients (the desktop app asking the service on its own machine) have no budget.
    bool budgetLoopback = false;
};

// The budget of an address: IPv4 as it is (also when written as ::ffff:a.b.c.d), IPv6 by its /64.
ClientId ClientIdOf(const boost::asio::ip::address& address);

// The client a request from `peer` counts against, given the value of its last X-Forwarded-For
// header (empty when none); nothing when it has no budget (a loopback client, unless the policy
// budgets those). A trusted proxy that sends no usable address is budgeted as a client itself,
// never exempted, so that a proxy left without the header does not lift every budget.
std::optional<ClientId> BudgetedClient(const boost::asio::ip::address& peer, std::string_view forwardedFor,
                                       const ClientPolicy& policy);

}  // namespace kalvora::service::http
