/*
 * Turns each answered request into one increment in a table of routes by statuses, and reads that
 * table back as samples when metrics are collected. RouteOf yields an index shared by
 * kRouteMatches, kRouteLabels and counts_, so the two route tables must keep the same order. Reads
 * and writes are relaxed, so a collection may include some of the requests that finish while it
 * runs and miss others.
 */
#include "service/http/request_counters.h"

#include "config/service_paths.h"

#include <string>

namespace kalvora::service::http {

namespace paths = kalvora::config::paths;

namespace {

// How each route of kRouteLabels is recognised, in the same order; "other" matches nothing.
struct RouteMatch {
    std::string_view path;
    // When true, a path that merely starts with `path` matches; otherwise the two must be equal.
    bool prefix = false;
};
constexpr RouteMatch kRouteMatches[] = {
    {paths::kAvailability},
    {paths::kVersion},
    {paths::kWhoisPage},
    {paths::kHomePage},
    // The product page's path names the product; its label stays "/products".
    {paths::kProductPage},
    {"/status"},
    {paths::kTlds},
    {"/healthz"},
    {"/metrics"},
    {paths::kApiDomainsPrefix, true},
    {paths::kApiCheck},
    {paths::kApiTlds},
    {"/openapi.json"}};
// Catches a route added to one table only. It compares sizes, not order: two swapped entries would
// compile and count under each other's label.
static_assert(std::size(kRouteMatches) + 1 == kRouteLabels.size());

}  // namespace

std::size_t RouteOf(std::string_view target) {
    // Without a '?' find returns npos and substr keeps the whole target; "/tlds?x=1" is matched as
    // "/tlds".
    const std::string_view path = target.substr(0, target.find('?'));
    for (std::size_t i = 0; i < std::size(kRouteMatches); ++i) {
        const RouteMatch& match = kRouteMatches[i];
        if (match.prefix ? path.starts_with(match.path) : path == match.path) {
            return i;
        }
    }
    return kRouteLabels.size() - 1;
}

void RequestCounters::Count(std::string_view target, unsigned status) {
    // Keeps the index inside the table: 404 uses slot 404, while 99 or 600 goes to slot 0.
    const std::size_t slot = status >= 100 && status < kStatusSlots ? status : 0;
    counts_[RouteOf(target)][slot].fetch_add(1, std::memory_order_relaxed);
}

void RequestCounters::Collect(metrics::Families& out) const {
    // Declared even before the first request, so that the family is always there to query.
    metrics::FamilyOf(out, "kalvora_http_requests_total", "HTTP requests answered, by route and status.",
                      metrics::MetricType::Counter);
    for (std::size_t route = 0; route < counts_.size(); ++route) {
        for (std::size_t slot = 0; slot < kStatusSlots; ++slot) {
            const std::uint64_t count = counts_[route][slot].load(std::memory_order_relaxed);
            // Leaves out combinations that never occurred; otherwise each collection would write
            // 14 * 600 = 8400 samples.
            if (count == 0) {
                continue;
            }
            // The help text can be empty here because the family was already declared above, and
            // FamilyOf ignores it for a family that exists.
            metrics::AddCounter(out, "kalvora_http_requests_total", "",
                                {{"route", std::string(kRouteLabels[route])},
                                 {"code", slot == 0 ? std::string("other") : std::to_string(slot)}},
                                static_cast<double>(count));
        }
    }
}

}  // namespace kalvora::service::http
