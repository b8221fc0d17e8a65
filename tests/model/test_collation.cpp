// The one notion of "the user's locale" that both sorts (names and words) use.
#include "model/collation.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct LocaleCase {
    const char* name;
    const char* lcAll;
    const char* lcCollate;
    const char* lang;
    const char* expected;
};

class UserCollationLocaleTest : public testing::TestWithParam<LocaleCase> {
protected:
    static void Set(const char* var, const char* value) {
        if (value == nullptr) {
            ::unsetenv(var);
        } else {
            ::setenv(var, value, 1);
        }
    }
    void TearDown() override {
        for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
            ::unsetenv(var);
        }
    }
};

TEST_P(UserCollationLocaleTest, FirstSetVariableWithoutCodesetOrModifier) {
    const LocaleCase& c = GetParam();
    Set("LC_ALL", c.lcAll);
    Set("LC_COLLATE", c.lcCollate);
    Set("LANG", c.lang);
    EXPECT_EQ(kalvora::UserCollationLocale(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, UserCollationLocaleTest,
    testing::Values(LocaleCase{"LangOnly", nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
                    LocaleCase{"CollateBeforeLang", nullptr, "sv_SE.UTF-8", "de_DE.UTF-8", "sv_SE"},
                    LocaleCase{"AllBeforeCollate", "fr_FR@euro", "sv_SE.UTF-8", "de_DE", "fr_FR"},
                    LocaleCase{"EmptyIsUnset", "", nullptr, "da_DK.ISO-8859-1", "da_DK"},
                    LocaleCase{"CIsRoot", "C", nullptr, "de_DE", ""},
                    LocaleCase{"CUtf8IsRoot", "C.UTF-8", nullptr, nullptr, ""},
                    LocaleCase{"PosixIsRoot", nullptr, "POSIX", nullptr, ""},
                    LocaleCase{"NothingIsRoot", nullptr, nullptr, nullptr, ""}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

// Root and en_US order names the same way, so a C locale sorts as it always did.
TEST(NameCollator, RootOrderIsTheEnglishOrder) {
    const kalvora::NameCollator root("root");
    const kalvora::NameCollator english("en_US");
    for (const auto& [a, b] : {std::pair{"B.com", "a.com"}, std::pair{"co-op.com", "coop.com"},
                               std::pair{"b.com", "B.com"}, std::pair{"é.com", "f.com"}}) {
        EXPECT_EQ(root.Compare(a, b) < 0, english.Compare(a, b) < 0) << a << " " << b;
    }
}

// Pairs in the order of Windows' default sort, the first before the second. The ASCII punctuation
// signs each before the next in Windows' sequence (from its sorting weight table), from the space
// to the digits; then letters, digits and case, which keep the order they always had.
struct OrderedPair {
    const char* first;
    const char* second;
};

const OrderedPair kWindowsOrder[] = {
    {"a b", "a!b"},      {"a!b", "a\"b"},      {"a\"b", "a#b"},       {"a#b", "a$b"},     {"a$b", "a%b"},
    {"a%b", "a&b"},      {"a&b", "a(b"},       {"a(b", "a)b"},        {"a)b", "a*b"},     {"a*b", "a,b"},
    {"a,b", "a.b"},      {"a.b", "a/b"},       {"a/b", "a:b"},        {"a:b", "a;b"},     {"a;b", "a?b"},
    {"a?b", "a@b"},      {"a@b", "a[b"},       {"a[b", "a\\b"},       {"a\\b", "a]b"},    {"a]b", "a^b"},
    {"a^b", "a_b"},      {"a_b", "a`b"},       {"a`b", "a{b"},        {"a{b", "a|b"},     {"a|b", "a}b"},
    {"a}b", "a~b"},      {"a~b", "a+b"},       {"a+b", "a<b"},        {"a<b", "a=b"},     {"a=b", "a>b"},
    {"a>b", "a0b"},      {"a9b", "aab"},       {"\"x\".com", ".com"}, {"x.com", "x:com"}, {"a.com", "A.com"},
    {"A.com", "ab.com"}, {"a1.com", "a2.com"}, {"9.com", "a.com"},    {"e.com", "é.com"}, {"é.com", "f.com"},
    {"B.com", "c.com"},  {"z.com", "zz.com"},
};

TEST(NameCollator, OrdersAsWindowsDefaultSort) {
    for (const char* locale : {"root", "en_US", "de_DE"}) {
        const kalvora::NameCollator collator(locale);
        for (const OrderedPair& pair : kWindowsOrder) {
            EXPECT_LT(collator.Compare(pair.first, pair.second), 0)
                << locale << ": " << pair.first << " before " << pair.second;
            EXPECT_GT(collator.Compare(pair.second, pair.first), 0)
                << locale << ": " << pair.second << " after " << pair.first;
        }
    }
}

}  // namespace
