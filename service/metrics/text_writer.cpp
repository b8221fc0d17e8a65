/*
 * Renders metric families as one text, appending to a single string throughout. WriteText writes
 * the header lines of a family and then sends each sample either straight to AppendSample or, for
 * a histogram, through AppendHistogram, which makes several sample lines of it. Label values and
 * help texts pass through AppendEscaped, so a line break inside them cannot end a line early.
 * FormatValue spells the doubles, both as sample values and as bucket bounds.
 */
#include "service/metrics/text_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace kalvora::service::metrics {

namespace {

// `quotes` is true for label values, which stand between double quotes, and false for help text,
// where a quote is written as it is.
void AppendEscaped(std::string& out, std::string_view text, bool quotes) {
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' && quotes) {
            out += "\\\"";
        } else {
            out += c;
        }
    }
}

void AppendLabel(std::string& out, bool& first, std::string_view name, std::string_view value) {
    // `first` decides between opening the braces and separating labels. It also tells AppendSample
    // afterwards whether there is a brace to close, so a sample without labels gets none.
    out += first ? '{' : ',';
    first = false;
    out += name;
    out += "=\"";
    AppendEscaped(out, value, true);
    out += '"';
}

// name{labels[,le="bound"]} value
template <typename Value>
void AppendSample(std::string& out, std::string_view name, std::string_view suffix, const Labels& labels,
                  const std::string* le, const Value& value) {
    out += name;
    out += suffix;
    bool first = true;
    for (const Label& label : labels) {
        AppendLabel(out, first, label.name, label.value);
    }
    if (le != nullptr) {
        AppendLabel(out, first, "le", *le);
    }
    if (!first) {
        out += '}';
    }
    out += ' ';
    // Integer counts skip FormatValue, since a conversion to double would round those above 2^53.
    if constexpr (std::is_same_v<Value, double>) {
        out += FormatValue(value);
    } else {
        out += std::to_string(value);
    }
    out += '\n';
}

void AppendHistogram(std::string& out, std::string_view name, const Sample& sample) {
    const HistogramCounts& histogram = sample.histogram;
    std::uint64_t below = 0;
    for (std::size_t i = 0; i < histogram.counts.size(); ++i) {
        // The stored counts are per bucket, the written ones cumulative: bounds 0.1 and 0.5 with
        // counts 2, 0, 3 give 2, 2 and, for +Inf, 5. `counts` therefore needs one element more
        // than `bounds`, and the final sum doubles as _count.
        below += histogram.counts[i];
        const std::string le = i < histogram.bounds.size() ? FormatValue(histogram.bounds[i]) : "+Inf";
        AppendSample(out, name, "_bucket", sample.labels, &le, below);
    }
    AppendSample(out, name, "_sum", sample.labels, nullptr, histogram.sum);
    AppendSample(out, name, "_count", sample.labels, nullptr, below);
}

const char* TypeWord(MetricType type) {
    switch (type) {
        case MetricType::Counter:
            return "counter";
        case MetricType::Histogram:
            return "histogram";
        case MetricType::Gauge:
            break;
    }
    return "gauge";
}

}  // namespace

std::string FormatValue(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    // Handled before the general case because std::to_chars would write "inf", not the spelling
    // this format uses.
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    // Every whole number up to 2^53 is exact in a double; it is written as an integer, where the
    // shortest form would make 1000000 into 1e+06.
    constexpr double kExactIntegers = 9007199254740992.0;
    // The range test also keeps the cast within std::int64_t. A bound of 10 becomes "10", while
    // 0.025 is not whole and goes to std::to_chars.
    if (std::trunc(value) == value && std::fabs(value) <= kExactIntegers) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    char buffer[32];  // the longest shortest form of a double, "-2.2250738585072014e-308", is 24
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : "NaN";
}

std::string WriteText(const Families& families) {
    std::string out;
    for (const Family& family : families) {
        if (!family.help.empty()) {
            out += "# HELP ";
            out += family.name;
            out += ' ';
            AppendEscaped(out, family.help, false);
            out += '\n';
        }
        // Written even for a family without samples; only the help line is optional.
        out += "# TYPE ";
        out += family.name;
        out += ' ';
        out += TypeWord(family.type);
        out += '\n';
        for (const Sample& sample : family.samples) {
            if (family.type == MetricType::Histogram) {
                AppendHistogram(out, family.name, sample);
            } else {
                AppendSample(out, family.name, "", sample.labels, nullptr, sample.value);
            }
        }
    }
    return out;
}

}  // namespace kalvora::service::metrics
