// The text writer of GET /metrics: what families of samples become in the text format 0.0.4, byte
// for byte (escaping, one head per family, histograms, numbers), and numbers that read back the same.
#include "service/metrics/exposition.h"
#include "service/metrics/text_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kalvora::test {
namespace {

namespace metrics = service::metrics;

// Checks the text writer through two tables of cases. In the first, each row's callback fills an
// empty set of families through the Add helpers, and the whole written text must equal the
// expected string, so order, spacing and the last newline count too. In the second, single numbers
// go straight to the formatter, and the finite ones are also parsed back and compared. Rows share
// no state, so one can be added or moved without touching the others.
struct TextCase {
    const char* what;
    std::function<void(metrics::Families&)> add;
    const char* text;
};

// Builds a filled histogram in one expression, so a row can pass it straight to AddHistogram. With
// no values it returns a histogram with its bounds set and nothing observed.
metrics::Histogram Observed(std::vector<double> bounds, const std::vector<double>& values) {
    metrics::Histogram histogram(std::move(bounds));
    for (const double value : values) {
        histogram.Observe(value);
    }
    return histogram;
}

TEST(MetricsTextWriter, WritesFamiliesAsTheTextFormat) {
    const TextCase cases[] = {
        {"HELP escapes backslash and newline, and leaves quotes",
         [](metrics::Families& out) { metrics::AddGauge(out, "k_g", "a\\b\nc \"q\"", {}, 1); },
         "# HELP k_g a\\\\b\\nc \"q\"\n# TYPE k_g gauge\nk_g 1\n"},
        {"label values escape backslash, quote and newline; labels in their order",
         [](metrics::Families& out) {
             metrics::AddCounter(out, "k_total", "K.", {{"z", "a\"b\\c\nd"}, {"a", "plain"}}, 2);
         },
         "# HELP k_total K.\n# TYPE k_total counter\nk_total{z=\"a\\\"b\\\\c\\nd\",a=\"plain\"} 2\n"},
        {"samples of one name share one head, in the order the names first came",
         [](metrics::Families& out) {
             metrics::AddCounter(out, "k_a_total", "A.", {{"n", "1"}}, 1);
             metrics::AddGauge(out, "k_b", "B.", {}, 5);
             // Comes after k_b on purpose: the sample must still join the first family's lines,
             // and its empty help must not replace "A.".
             metrics::AddCounter(out, "k_a_total", "", {{"n", "2"}}, 3);
         },
         "# HELP k_a_total A.\n# TYPE k_a_total counter\nk_a_total{n=\"1\"} 1\nk_a_total{n=\"2\"} 3\n"
         "# HELP k_b B.\n# TYPE k_b gauge\nk_b 5\n"},
        {"a family declared without samples keeps its head; no HELP line without a text",
         [](metrics::Families& out) {
             // Called only for its effect of declaring the family; no sample is ever added to it.
             metrics::FamilyOf(out, "k_none_total", "None yet.", metrics::MetricType::Counter);
             metrics::AddGauge(out, "k_quiet", "", {}, 0);
         },
         "# HELP k_none_total None yet.\n# TYPE k_none_total counter\n# TYPE k_quiet gauge\nk_quiet 0\n"},
        {"a histogram's buckets are cumulative, a bound counts what equals it, +Inf is the count",
         [](metrics::Families& out) {
             // 0.25 and 0.5 fall within le="0.5", giving 2; the value 2 brings le="2.5" to 3; 7.75
             // is above both bounds and shows only in +Inf, giving 4. All four values are exact in
             // binary, so the sum is exactly 10.5.
             metrics::AddHistogram(out, "k_seconds", "S.", {{"host", "h"}},
                                   Observed({0.5, 2.5}, {0.25, 0.5, 2, 7.75}));
         },
         "# HELP k_seconds S.\n# TYPE k_seconds histogram\n"
         "k_seconds_bucket{host=\"h\",le=\"0.5\"} 2\nk_seconds_bucket{host=\"h\",le=\"2.5\"} 3\n"
         "k_seconds_bucket{host=\"h\",le=\"+Inf\"} 4\nk_seconds_sum{host=\"h\"} 10.5\n"
         "k_seconds_count{host=\"h\"} 4\n"},
        {"an empty histogram without labels, two of a family under one head",
         [](metrics::Families& out) {
             metrics::AddHistogram(out, "k_h", "H.", {}, Observed({1}, {}));
             // 3 lies above the only bound, so le="1" stays 0 while +Inf, sum and count take it
             // in.
             metrics::AddHistogram(out, "k_h", "H.", {{"x", "y"}}, Observed({1}, {3}));
         },
         "# HELP k_h H.\n# TYPE k_h histogram\nk_h_bucket{le=\"1\"} 0\nk_h_bucket{le=\"+Inf\"} 0\nk_h_sum 0\n"
         "k_h_count 0\nk_h_bucket{x=\"y\",le=\"1\"} 0\nk_h_bucket{x=\"y\",le=\"+Inf\"} 1\nk_h_sum{x=\"y\"} "
         "3\n"
         "k_h_count{x=\"y\"} 1\n"},
    };
    for (const TextCase& c : cases) {
        // Fresh for each row, since several rows reuse a family name such as k_total or k_g would
        // otherwise pile up samples.
        metrics::Families families;
        c.add(families);
        EXPECT_EQ(metrics::WriteText(families), c.text) << c.what;
    }
}

TEST(MetricsTextWriter, WholeNumbersStayIntegersAndOtherValuesReadBackTheSame) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {3, "3"},
        {-2, "-2"},
        {1e6, "1000000"},  // not 1e+06
        {9007199254740992.0, "9007199254740992"},
        {0.1, "0.1"},
        {0.025, "0.025"},
        {123456789.125, "123456789.125"},
        {1.0 / 3, "0.3333333333333333"},
        {1e300, "1e+300"},
        {1.5e-7, "1.5e-07"},
        {std::nan(""), "NaN"},
        {kInf, "+Inf"},
        {-kInf, "-Inf"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(metrics::FormatValue(value), text) << text;
        // NaN never equals itself, so it and the infinities are checked by their text alone.
        if (std::isfinite(value)) {
            // Exact equality, not a tolerance: 1.0 / 3 must survive its 16 digits. -0.0 passes
            // although written as "0", because the two zeros compare equal.
            EXPECT_EQ(std::stod(metrics::FormatValue(value)), value) << text;
        }
    }
}

}  // namespace
}  // namespace kalvora::test
