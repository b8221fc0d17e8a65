// Well-formed UTF-8 and the sequences that are not.
#include "model/utf8.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

TEST(Utf8, TellsWellFormedFromBrokenText) {
    const struct {
        const char* label;
        std::string_view text;
        bool valid;
    } cases[] = {
        {"empty", ""sv, true},
        {"ascii_longer_than_a_word", "abcdefghijklmnopqrstuvwxyz"sv, true},
        {"two_three_four_bytes", "ü日😀"sv, true},
        {"non_ascii_after_eight_ascii", "abcdefgh\xC3\xBC"sv, true},
        {"largest_code_point", "\xF4\x8F\xBF\xBF"sv, true},
        {"stray_continuation", "ab\x80"sv, false},
        {"overlong_two_bytes", "\xC0\xAF"sv, false},
        {"overlong_three_bytes", "\xE0\x80\xAF"sv, false},
        {"surrogate", "\xED\xA0\x80"sv, false},
        {"above_u10ffff", "\xF4\x90\x80\x80"sv, false},
        {"cut_short_at_end", "abcdefghij\xE2\x82"sv, false},
        {"lead_without_follower_mid_text", "\xC3("sv, false},
        {"latin1",
         "b\xFC"
         "cher"sv,
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kalvora::IsValidUtf8(c.text), c.valid) << c.label;
    }
}

TEST(Utf8, DecodesToCodePointsAndBack) {
    const struct {
        const char* label;
        std::string_view text;
        std::u32string codePoints;
    } cases[] = {
        {"ascii", "kal%"sv, U"kal%"},
        {"two_three_four_bytes", "ü日😀"sv, U"\u00FC\u65E5\U0001F600"},
        {"largest_code_point", "\xF4\x8F\xBF\xBF"sv, U"\U0010FFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kalvora::DecodeUtf8(c.text), c.codePoints) << c.label;
        EXPECT_EQ(kalvora::EncodeUtf8(c.codePoints), c.text) << c.label;
    }
    // A byte that begins no sequence stands as U+FFFD; the text around it is kept.
    EXPECT_EQ(kalvora::DecodeUtf8("b\xFC"
                                  "cher"sv),
              U"b\uFFFDcher");
    EXPECT_EQ(kalvora::DecodeUtf8("a\xE2\x82"sv), U"a\uFFFD\uFFFD");
}

}  // namespace
