// Names across TLDs: the TLD list and its presets, the free-text TLD field, base-name checks and
// the expansion of base names times TLDs.
#include "model/tldset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(TldText, AcceptsEveryWayOfWritingATld) {
    const struct {
        const char* label;
        std::string text;
        Strings tlds;
        Strings refused;
    } cases[] = {
        {"commas_and_blanks", "com, io, dev", {"com", "io", "dev"}, {}},
        {"dots_and_none", ".com io .dev", {"com", "io", "dev"}, {}},
        {"upper_case", "COM, .Io", {"com", "io"}, {}},
        {"semicolons_tabs_lines", "com;io\tdev\nnet", {"com", "io", "dev", "net"}, {}},
        {"idn_u_label", "рф", {"xn--p1ai"}, {}},
        {"idn_a_label_upper", ".XN--P1AI", {"xn--p1ai"}, {}},
        {"idn_ideographic_dot", "\u3002\u307f\u3093\u306a", {"xn--q9jyb4c"}, {}},
        {"duplicates_in_every_form", "com .com COM рф xn--p1ai", {"com", "xn--p1ai"}, {}},
        {"order_as_typed", "dev, com, io", {"dev", "com", "io"}, {}},
        {"two_labels", "co.uk", {"co.uk"}, {}},
        {"empty_entries", " , ,, ", {}, {}},
        {"refused_named_as_typed", "com, c_m, .., -io, de", {"com", "de"}, {"c_m", "..", "-io"}},
        {"lone_dot", ".", {}, {"."}},
    };
    for (const auto& c : cases) {
        const kalvora::TldText parsed = kalvora::ParseTldText(c.text);
        EXPECT_EQ(parsed.tlds, c.tlds) << c.label;
        EXPECT_EQ(parsed.refused, c.refused) << c.label;
    }
}

TEST(BaseNames, NamesWhatIsNoLabelAndKeepsTheRestAsTyped) {
    const struct {
        const char* label;
        std::string name;
        std::string problem;
    } cases[] = {
        {"plain", "kalvora", ""},
        {"upper_case_kept", "KalVora", ""},
        {"digits_hyphen", "my-name2", ""},
        {"idn", "bücher", ""},
        {"63_bytes", std::string(63, 'a'), ""},
        {"empty", "", "empty"},
        {"64_bytes", std::string(64, 'a'), "longer than 63 bytes as an A-label"},
        {"short_text_long_a_label", "ü" + std::string(58, 'a') + "ü", "longer than 63 bytes as an A-label"},
        {"dot", "kalvora.com", "contains a dot"},
        {"ideographic_dot", "kal\u3002vora", "contains a dot"},
        {"space", "kal vora", "contains a space"},
        {"leading_space", " kalvora", "contains a space"},
        {"no_break_space", "kal\u00a0vora", "contains a space"},
        {"underscore", "kal_vora", "not a valid label"},
        {"leading_hyphen", "-kalvora", "not a valid label"},
        {"not_utf8",
         "b\xfc"
         "cher",
         "not a valid label"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kalvora::BaseNameProblem(c.name), c.problem) << c.label;
    }
    const kalvora::BaseNames sorted = kalvora::CheckBaseNames({"b", "a b", "A", "b", "x.y", "a b"});
    EXPECT_EQ(sorted.names, (Strings{"b", "A"}));
    ASSERT_EQ(sorted.refused.size(), 2u);
    EXPECT_EQ(sorted.refused[0].name, "a b");
    EXPECT_EQ(sorted.refused[1].reason, "contains a dot");
}

TEST(BaseNames, OneNamePerLineInAnyLineEnding) {
    EXPECT_EQ(kalvora::BaseNameLines("a\nb\r\nc\rd\n\n\ne\n"), (Strings{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(kalvora::BaseNameLines(" a \n"), (Strings{" a "}));  // checked later, not trimmed
    EXPECT_TRUE(kalvora::BaseNameLines("").empty());
}

TEST(Expansion, BaseNamesInOrderEachWithEveryTldInOrder) {
    EXPECT_EQ(kalvora::ExpandAcrossTlds({"b", "a"}, {"io", "com"}),
              (Strings{"b.io", "b.com", "a.io", "a.com"}));
    EXPECT_TRUE(kalvora::ExpandAcrossTlds({"a"}, {}).empty());
    EXPECT_EQ(kalvora::TldForDisplay("xn--p1ai"), "рф");
    EXPECT_EQ(kalvora::TldForDisplay("com"), "com");
}

const std::vector<kalvora::TldInfo> kServed = {
    {"com", "", "rdap", "generic"},
    {"de", "", "rdap", "country-code"},
    {"es", "", "dns-only", "country-code"},
    {"it", "", "whois", "country-code"},
    {"newtld", "", "rdap", ""},
    {"xn--p1ai", "рф", "rdap", "country-code"},
    {"zip", "", "none", "generic"},
};

TEST(TldPresets, DrawFromTheListInUse) {
    using kalvora::TldPreset;
    const struct {
        TldPreset preset;
        Strings tlds;
    } cases[] = {
        {TldPreset::Popular, {"com", "de"}},  // the source's order, only TLDs the list knows
        {TldPreset::CountryCodes, {"de", "es", "it", "xn--p1ai"}},
        {TldPreset::Generic, {"com", "zip"}},
        {TldPreset::DecidesFree, {"com", "de", "it", "newtld", "xn--p1ai"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kalvora::PresetTlds(c.preset, kServed), c.tlds) << kalvora::PresetLabel(c.preset);
        EXPECT_EQ(kalvora::PresetFromKey(kalvora::PresetKey(c.preset)), c.preset);
    }
    EXPECT_FALSE(kalvora::PresetFromKey("everything"));
}

TEST(TldPresets, BuiltInListCoversThePresetsWithoutTheService) {
    const auto& list = kalvora::BuiltInTldList();
    using kalvora::TldPreset;
    EXPECT_EQ(kalvora::PresetTlds(TldPreset::Popular, list).size(), 12u);
    const Strings countries = kalvora::PresetTlds(TldPreset::CountryCodes, list);
    const Strings decidable = kalvora::PresetTlds(TldPreset::DecidesFree, list);
    const auto has = [](const Strings& tlds, const char* tld) {
        return std::find(tlds.begin(), tlds.end(), tld) != tlds.end();
    };
    EXPECT_TRUE(has(countries, "de") && has(countries, "xn--p1ai") && !has(countries, "com"));
    EXPECT_TRUE(has(decidable, "com") && has(decidable, "it") && !has(decidable, "es"));
    EXPECT_GT(decidable.size(), 1200u);
    const auto russia =
        std::find_if(list.begin(), list.end(), [](const auto& i) { return i.tld == "xn--p1ai"; });
    ASSERT_NE(russia, list.end());
    EXPECT_EQ(russia->unicode, "рф");
}

TEST(TldListAnswer, ReadsTheServiceAnswerAndRefusesOtherText) {
    std::string error;
    const auto list = kalvora::ParseTldList(
        R"([{"tld":"com","decides":"rdap","kind":"generic"},{"tld":"xn--p1ai","unicode":"рф","decides":"rdap"},)"
        R"({"no":"tld"},7,{"tld":"es","decides":"dns-only","kind":"country-code"}])",
        error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[1].unicode, "рф");
    EXPECT_TRUE((*list)[1].DecidesFree());
    EXPECT_FALSE((*list)[2].DecidesFree());
    EXPECT_EQ((*list)[2].kind, "country-code");

    for (const char* bad : {"", "<html>not found</html>", R"({"tld":"com"})", "[1,2"}) {
        EXPECT_FALSE(kalvora::ParseTldList(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
