// Letter pairs, constant-part names and the formula expansion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/namebuilders.h"

namespace kalvora {
namespace {

// UTF-8 of a text (code points below U+0800 are all these tests use).
std::string Narrow(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::vector<std::string> Narrow(const std::vector<std::u32string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) {
        out.push_back(Narrow(t));
    }
    return out;
}

TEST(LetterPairs, SecondLetterVariesFastest) {
    const auto names = Narrow(TwoLetterNames());
    ASSERT_EQ(names.size(), 676u);
    EXPECT_EQ(names[0], "aa.com");
    EXPECT_EQ(names[1], "ab.com");
    EXPECT_EQ(names[25], "az.com");
    EXPECT_EQ(names[26], "ba.com");
    EXPECT_EQ(names[675], "zz.com");
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(names[i].size(), 6u);
        EXPECT_EQ(names[i][0], 'a' + static_cast<char>(i / 26)) << i;
        EXPECT_EQ(names[i][1], 'a' + static_cast<char>(i % 26)) << i;
    }
}

struct ConstantCase {
    const char* label;
    std::u32string constant;
    ConstantAt where;
    std::string first, second, twentySeventh, last;
};

class ConstantPart : public testing::TestWithParam<ConstantCase> {};

TEST_P(ConstantPart, PairStandsBesideTheUnchangedConstant) {
    const ConstantCase& c = GetParam();
    const auto names = Narrow(ConstantPartNames(c.constant, c.where));
    ASSERT_EQ(names.size(), 676u);
    EXPECT_EQ(names[0], c.first);
    EXPECT_EQ(names[1], c.second);
    EXPECT_EQ(names[26], c.twentySeventh);
    EXPECT_EQ(names[675], c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConstantPart,
    testing::Values(
        ConstantCase{"FourBeginning", U"aa", ConstantAt::Beginning, "aaaa.com", "aaab.com", "aaba.com",
                     "aazz.com"},
        ConstantCase{"FourEnd", U"aa", ConstantAt::End, "aaaa.com", "abaa.com", "baaa.com", "zzaa.com"},
        ConstantCase{"ThreeBeginning", U"q", ConstantAt::Beginning, "qaa.com", "qab.com", "qba.com",
                     "qzz.com"},
        ConstantCase{"ThreeEnd", U"q", ConstantAt::End, "aaq.com", "abq.com", "baq.com", "zzq.com"},
        ConstantCase{"EmptyBeginning", U"", ConstantAt::Beginning, "aa.com", "ab.com", "ba.com", "zz.com"},
        ConstantCase{"EmptyEnd", U"", ConstantAt::End, "aa.com", "ab.com", "ba.com", "zz.com"},
        ConstantCase{"MixedCaseWithSpace", U"Ab c", ConstantAt::Beginning, "Ab caa.com", "Ab cab.com",
                     "Ab cba.com", "Ab czz.com"},
        ConstantCase{"SpacesAtEnd", U"  ", ConstantAt::End, "aa  .com", "ab  .com", "ba  .com", "zz  .com"}),
    [](const testing::TestParamInfo<ConstantCase>& info) { return std::string(info.param.label); });

TEST(ConstantPart, EmptyConstantGivesTheTwoLetterNames) {
    EXPECT_EQ(ConstantPartNames(U"", ConstantAt::Beginning), TwoLetterNames());
    EXPECT_EQ(ConstantPartNames(U"", ConstantAt::End), TwoLetterNames());
}

TEST(HowMany, CountsEveryPosition) {
    EXPECT_EQ(HowMany(U"", U'*'), 0);
    EXPECT_EQ(HowMany(U"abc", U'*'), 0);
    EXPECT_EQ(HowMany(U"a**b*", U'*'), 3);
    EXPECT_EQ(HowMany(U"é#é", U'é'), 2);
}

struct RunCase {
    const char* label;
    std::int64_t start, length;
    std::u32string expected;
};

class TextRunRules : public testing::TestWithParam<RunCase> {};

TEST_P(TextRunRules, OfHello) {
    const RunCase& c = GetParam();
    EXPECT_EQ(std::u32string(TextRun(U"hello", c.start, c.length)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, TextRunRules,
    testing::Values(RunCase{"Whole", 1, 5, U"hello"}, RunCase{"Middle", 2, 3, U"ell"},
                    RunCase{"StartZeroKeepsLength", 0, 3, U"hel"}, RunCase{"StartNegative", -4, 2, U"he"},
                    RunCase{"LastCharacter", 5, 1, U"o"}, RunCase{"StartPastEnd", 6, 1, U""},
                    RunCase{"ZeroLength", 2, 0, U""}, RunCase{"NegativeLength", 2, -1, U""},
                    RunCase{"StopsAtEnd", 4, 100, U"lo"}, RunCase{"HugeLength", 1, INT64_MAX, U"hello"},
                    RunCase{"HugeNegativeStart", INT64_MIN, 1, U"h"}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

TEST(GetPartOfLine, SplitAroundTheMarker) {
    // "zem*brit": P = 4, L = 8.
    EXPECT_EQ(GetPartOfLine3(U"zem*brit", U"*", 0), U"zem*");
    EXPECT_EQ(GetPartOfLine4(U"zem*brit", U"*", 9), U"*brit");
    EXPECT_EQ(GetPartOfLine3(U"zem*brit", U"*", 2), U"em");
    EXPECT_EQ(GetPartOfLine4(U"zem*brit", U"*", 6), U"*b");
    EXPECT_EQ(GetPartOfLine3(U"*ab", U"*", 0), U"*");
    EXPECT_EQ(GetPartOfLine4(U"ab*", U"*", 4), U"*");
}

TEST(GetPartOfLine, MissingMarkerIsTakenAsPositionZero) {
    EXPECT_EQ(GetPartOfLine3(U"abc", U"#", 0), U"");
    EXPECT_EQ(GetPartOfLine3(U"abc", U"#", -2), U"ab");  // run of 2 from position 1
    EXPECT_EQ(GetPartOfLine4(U"abc", U"%", 2), U"ab");   // run of 2 from position 0 -> 1
}

struct FormulaCase {
    const char* label;
    std::u32string formula;
    std::u32string extension;
    int wildcards;
    std::vector<std::string> names;  // all names, or the first and last when marked below
    bool firstAndLastOnly;
    std::size_t count;
};

class Formula : public testing::TestWithParam<FormulaCase> {};

TEST_P(Formula, Expands) {
    const FormulaCase& c = GetParam();
    const FormulaResult result = ExpandFormula(c.formula, c.extension);
    EXPECT_EQ(result.wildcards, c.wildcards);
    const auto names = Narrow(result.names);
    ASSERT_EQ(names.size(), c.count);
    if (c.firstAndLastOnly) {
        EXPECT_EQ(names.front(), c.names.front());
        EXPECT_EQ(names.back(), c.names.back());
    } else {
        EXPECT_EQ(names, c.names);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Formula,
    testing::Values(
        FormulaCase{"Default", U"zem*brit", U".com", 1, {"zemabrit.com", "zemzbrit.com"}, true, 26},
        FormulaCase{"Number",
                    U"ab#",
                    U".net",
                    1,
                    {"ab0.net", "ab1.net", "ab2.net", "ab3.net", "ab4.net", "ab5.net", "ab6.net", "ab7.net",
                     "ab8.net", "ab9.net"},
                    false,
                    10},
        FormulaCase{"Vowel", U"%x", U".org", 1, {"ax.org", "ex.org", "ix.org", "ox.org", "ux.org"}, false, 5},
        FormulaCase{"Consonant",
                    U"&",
                    U".com",
                    1,
                    {"b.com", "c.com", "d.com", "f.com", "g.com", "h.com", "j.com",
                     "k.com", "l.com", "m.com", "n.com", "p.com", "q.com", "r.com",
                     "s.com", "t.com", "v.com", "w.com", "x.com", "y.com", "z.com"},
                    false,
                    21},
        FormulaCase{"WildcardFirst", U"*ab", U".com", 1, {"aab.com", "zab.com"}, true, 26},
        FormulaCase{"WildcardLast", U"ab*", U".com", 1, {"aba.com", "abz.com"}, true, 26},
        FormulaCase{"CaseKept", U"Shop*Top", U".com", 1, {"ShopaTop.com", "ShopzTop.com"}, true, 26},
        FormulaCase{"DotNotTested", U"shop*.com", U".com", 1, {"shopa.com.com", "shopz.com.com"}, true, 26},
        FormulaCase{"NonAsciiAround", U"ü*ß", U".com", 1, {"üaß.com", "üzß.com"}, true, 26},
        FormulaCase{"NoWildcard", U"example", U".net", 0, {"example.net"}, false, 1},
        FormulaCase{"Empty", U"", U".com", 0, {".com"}, false, 1},
        FormulaCase{"SameTwice", U"a**", U".com", 2, {}, false, 0},
        FormulaCase{"TwoKinds", U"a*#", U".com", 2, {}, false, 0},
        FormulaCase{"VowelConsonant", U"%&", U".com", 2, {}, false, 0},
        FormulaCase{"AllFour", U"*%&#", U".com", 4, {}, false, 0}),
    [](const testing::TestParamInfo<FormulaCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kalvora
