#pragma once
// A histogram of observed values in fixed buckets. Not synchronised: its owner observes and reads
// it under its own lock (HostMeter does, one histogram per registry host).

#include "service/metrics/family.h"

#include <vector>

namespace kalvora::service::metrics {

class Histogram {
public:
    // `bounds`: the buckets' upper bounds, ascending and finite; a bucket for above the top is added.
    explicit Histogram(std::vector<double> bounds);

    // Counts `value` in the first bucket whose bound is at least `value` (NaN: above the top).
    void Observe(double value);
    const HistogramCounts& Counts() const { return counts_; }

private:
    HistogramCounts counts_;
};

}  // namespace kalvora::service::metrics
