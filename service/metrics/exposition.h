#pragma once
// The text of GET /metrics, in the Prometheus text exposition format 0.0.4, put together from
// sections that each part of the service contributes. Each part keeps its own counts (relaxed
// atomics where a cached answer passes); a section only reads them when a scrape comes, so
// counting costs the hot path no lock. Sections run on the HTTP threads and must be thread-safe.

#include "service/metrics/family.h"
#include "service/metrics/histogram.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora::service::metrics {

inline constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

class MetricsReport {
public:
    // Appends its samples to the families it is given (see AddCounter and the others).
    using Section = std::function<void(Families&)>;

    // Call before the service starts serving.
    void Add(Section section);
    // Every section's samples, one family per name in the order names first appear.
    Families Collect() const;
    // Collect() as text (see WriteText), label values and HELP texts escaped.
    std::string Render() const;

private:
    std::vector<Section> sections_;
};

// The family `name` in `out`, added with its HELP text and type when it is not there yet, so that
// several sections can add samples to one family.
Family& FamilyOf(Families& out, std::string_view name, std::string_view help, MetricType type);

// One sample of a counter (its name ends in _total) or of a gauge.
void AddCounter(Families& out, std::string_view name, std::string_view help, Labels labels, double value);
void AddGauge(Families& out, std::string_view name, std::string_view help, Labels labels, double value);
// One sample of a histogram: its buckets' counts, sum and count as they are now.
void AddHistogram(Families& out, std::string_view name, std::string_view help, Labels labels,
                  const Histogram& histogram);

// A state set: one gauge sample per state in `states`, labelled state="...", 1 for `current` and 0
// for the others, so that a rule can ask for `{state="failed"} == 1`.
void AddStateSet(Families& out, std::string_view name, std::string_view help, const Labels& labels,
                 const std::vector<std::string_view>& states, std::string_view current);

}  // namespace kalvora::service::metrics
