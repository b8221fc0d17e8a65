#pragma once
// Requests answered, by route and status, since the service started. Counted as each reply goes
// out, with a relaxed atomic add and no lock: every cached answer passes here.

#include "service/metrics/exposition.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace kalvora::service::http {

// The routes the service serves, as they label requests: the path, or its pattern for
// "/v1/domains/{name}"; anything else is "other", so a client cannot make new series.
inline constexpr std::array<std::string_view, 14> kRouteLabels{
    "/whois/c.php", "/whois/v.php", "/services/whois",    "/",         "/products", "/status",       "/tlds",
    "/healthz",     "/metrics",     "/v1/domains/{name}", "/v1/check", "/v1/tlds",  "/openapi.json", "other"};

// The index in kRouteLabels of the route that serves `target` (a request target, query and all).
std::size_t RouteOf(std::string_view target);

class RequestCounters {
public:
    void Count(std::string_view target, unsigned status);
    // kalvora_http_requests_total: one sample per route and status that has been answered.
    void Collect(metrics::Families& out) const;

private:
    // Every status HTTP defines has a slot of its own (100 to 599); slot 0 holds anything else.
    static constexpr std::size_t kStatusSlots = 600;
    std::array<std::array<std::atomic<std::uint64_t>, kStatusSlots>, kRouteLabels.size()> counts_{};
};

}  // namespace kalvora::service::http
