#include "service/metrics/exposition.h"

#include <prometheus/text_serializer.h>

#include <algorithm>
#include <sstream>

namespace kalvora::service::metrics {

namespace {

void AddSample(Families& out, std::string_view name, std::string_view help, prometheus::MetricType type,
               Labels labels, double value) {
    prometheus::ClientMetric sample;
    sample.label = std::move(labels);
    if (type == prometheus::MetricType::Counter) {
        sample.counter.value = value;
    } else {
        sample.gauge.value = value;
    }
    FamilyOf(out, name, help, type).metric.push_back(std::move(sample));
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
    std::ostringstream text;
    prometheus::TextSerializer().Serialize(text, Collect());
    return std::move(text).str();
}

prometheus::MetricFamily& FamilyOf(Families& out, std::string_view name, std::string_view help,
                                   prometheus::MetricType type) {
    const auto found = std::find_if(out.begin(), out.end(),
                                    [name](const prometheus::MetricFamily& f) { return f.name == name; });
    if (found != out.end()) {
        return *found;
    }
    prometheus::MetricFamily& family = out.emplace_back();
    family.name = name;
    family.help = help;
    family.type = type;
    return family;
}

void AddCounter(Families& out, std::string_view name, std::string_view help, Labels labels, double value) {
    AddSample(out, name, help, prometheus::MetricType::Counter, std::move(labels), value);
}

void AddGauge(Families& out, std::string_view name, std::string_view help, Labels labels, double value) {
    AddSample(out, name, help, prometheus::MetricType::Gauge, std::move(labels), value);
}

void AddStateSet(Families& out, std::string_view name, std::string_view help, const Labels& labels,
                 const std::vector<std::string_view>& states, std::string_view current) {
    for (const std::string_view state : states) {
        Labels withState = labels;
        withState.push_back({"state", std::string(state)});
        AddGauge(out, name, help, std::move(withState), state == current ? 1 : 0);
    }
}

}  // namespace kalvora::service::metrics
