/*
 * Gathers samples from the registered sections into one list of families and passes it to the text
 * writer. The sample helpers all end in FamilyOf, which finds a family by name or creates it, so
 * whoever names a family first fixes its help text and type. Each collection starts from an empty
 * list and runs the sections in the order they were added.
 */
#include "service/metrics/exposition.h"

#include "service/metrics/text_writer.h"

#include <algorithm>

namespace kalvora::service::metrics {

namespace {

void AddSample(Families& out, std::string_view name, std::string_view help, MetricType type, Sample sample) {
    FamilyOf(out, name, help, type).samples.push_back(std::move(sample));
}

}  // namespace

void MetricsReport::Add(Section section) {
    sections_.push_back(std::move(section));
}

Families MetricsReport::Collect() const {
    Families families;
    for (const Section& section : sections_) {
        section(families);
    }
    return families;
}

std::string MetricsReport::Render() const {
    return WriteText(Collect());
}

// The reference points into the vector and holds only until another family is added, which may
// move the elements. Use it at once, as AddSample does.
Family& FamilyOf(Families& out, std::string_view name, std::string_view help, MetricType type) {
    const auto found =
        std::find_if(out.begin(), out.end(), [name](const Family& f) { return f.name == name; });
    if (found != out.end()) {
        return *found;
    }
    Family& family = out.emplace_back();
    family.name = name;
    family.help = help;
    family.type = type;
    return family;
}

void AddCounter(Families& out, std::string_view name, std::string_view help, Labels labels, double value) {
    AddSample(out, name, help, MetricType::Counter, {std::move(labels), value, {}});
}

void AddGauge(Families& out, std::string_view name, std::string_view help, Labels labels, double value) {
    AddSample(out, name, help, MetricType::Gauge, {std::move(labels), value, {}});
}

void AddHistogram(Families& out, std::string_view name, std::string_view help, Labels labels,
                  const Histogram& histogram) {
    // The counts are copied into the sample, so later observations do not change it. The histogram
    // has no lock of its own, so the caller must hold its owner's lock during this call.
    AddSample(out, name, help, MetricType::Histogram, {std::move(labels), 0, histogram.Counts()});
}

void AddStateSet(Families& out, std::string_view name, std::string_view help, const Labels& labels,
                 const std::vector<std::string_view>& states, std::string_view current) {
    // With states {"ok", "failed"} and current "failed" the samples are 0 and 1. A `current` that
    // is not in the list gives 0 for every state.
    for (const std::string_view state : states) {
        // Copied because each sample owns its labels and the originals are needed for the next
        // state.
        Labels withState = labels;
        withState.push_back({"state", std::string(state)});
        AddGauge(out, name, help, std::move(withState), state == current ? 1 : 0);
    }
}

}  // namespace kalvora::service::metrics
