#include "service/metrics/histogram.h"

#include <algorithm>
#include <cassert>

namespace kalvora::service::metrics {

Histogram::Histogram(std::vector<double> bounds) {
    assert(std::is_sorted(bounds.begin(), bounds.end()));
    counts_.counts.assign(bounds.size() + 1, 0);
    counts_.bounds = std::move(bounds);
}

void Histogram::Observe(double value) {
    const auto& bounds = counts_.bounds;
    // find_if rather than lower_bound: a NaN compares false with every bound and lands above the top.
    const auto bucket =
        std::find_if(bounds.begin(), bounds.end(), [value](double bound) { return value <= bound; });
    ++counts_.counts[static_cast<std::size_t>(bucket - bounds.begin())];
    counts_.sum += value;
}

}  // namespace kalvora::service::metrics
