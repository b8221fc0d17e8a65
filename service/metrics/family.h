#pragma once
// What a scrape collects before it is written out: families of samples, each family one metric
// name with its HELP text and type. Plain values, built afresh for every scrape.

#include <cstdint>
#include <string>
#include <vector>

namespace kalvora::service::metrics {

enum class MetricType { Counter, Gauge, Histogram };

struct Label {
    std::string name;
    std::string value;
};
using Labels = std::vector<Label>;

// A histogram's counts as observed, per bucket (not cumulative; the writer sums them up).
struct HistogramCounts {
    std::vector<double> bounds;         // ascending upper bounds; +Inf is implied
    std::vector<std::uint64_t> counts;  // one more than bounds: the last counts what is above the top
    double sum = 0;
};

struct Sample {
    Labels labels;
    double value = 0;           // counters and gauges
    HistogramCounts histogram;  // histograms
};

struct Family {
    std::string name;
    std::string help;
    MetricType type = MetricType::Gauge;
    std::vector<Sample> samples;
};
using Families = std::vector<Family>;

}  // namespace kalvora::service::metrics
