// Cutting service answers into lines and what the lines mean (reading the file:
// tests/base/test_read_file.cpp).
#include "model/answer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_view_literals;

struct Case {
    const char* name;
    std::string_view bytes;
    Lines lines;
};

const Case kCases[] = {
    {"empty", ""sv, {}},
    {"nul_first",
     "\0"
     "1\n"sv,
     {}},
    {"single_no_end", "1"sv, {"1"}},
    {"crlf_then_more", "0\r\nfoo\r\nbar"sv, {"0", "foo", "bar"}},
    {"lone_lf", "0\nx\n"sv, {"0", "x"}},
    {"lone_cr", "0\rx\r"sv, {"0", "x"}},
    {"lf_cr_is_two_ends", "a\n\rb"sv, {"a", "", "b"}},
    {"cr_cr_lf", "a\r\r\nb"sv, {"a", "", "b"}},
    {"only_line_end", "\r\n"sv, {""}},
    {"two_line_ends", "\n\n"sv, {"", ""}},
    {"nul_ends_text", "1\0\n0\n"sv, {"1"}},
    {"nul_mid_line", "ab\0cd"sv, {"ab"}},
    {"no_trimming", " 0 \t\r\n"sv, {" 0 \t"}},
    {"bom_kept",
     "\xEF\xBB\xBF"
     "0\n"sv,
     {"\xEF\xBB\xBF"
      "0"}},
    {"non_ascii_bytes_kept", "\xFF\x80\n"sv, {"\xFF\x80"}},
};

TEST(ReadAnswerLines, CutsAtEveryKindOfLineEnd) {
    for (const Case& c : kCases) {
        EXPECT_EQ(kalvora::ReadAnswerLines(c.bytes), c.lines) << c.name;
    }
}

// The first line alone decides, byte for byte; lines 2 and 3 travel along as reason and source.
TEST(ReadAvailabilityAnswer, FirstLineDecidesReasonAndSourceFollow) {
    using kalvora::Availability;
    const struct {
        const char* name;
        Lines lines;
        Availability verdict;
        std::string reason;
        std::string source;
    } cases[] = {
        {"no line", {}, Availability::NoResult, "", ""},
        {"free with reason and source",
         {"0", "available", "rdap.example"},
         Availability::Free,
         "available",
         "rdap.example"},
        {"taken from the cache",
         {"1", "registered", "cache (rdap.example)"},
         Availability::Taken,
         "registered",
         "cache (rdap.example)"},
        {"verdict only", {"1"}, Availability::Taken, "", ""},
        {"undecided",
         {"?", "rate-limited, retry in 40 s", "rdap.example"},
         Availability::Undecided,
         "rate-limited, retry in 40 s",
         "rdap.example"},
        {"empty first line", {"", "0"}, Availability::Undecided, "0", ""},
        {"blank after 0", {"0 "}, Availability::Undecided, "", ""},
        {"two zeros", {"00"}, Availability::Undecided, "", ""},
        {"byte-order mark",
         {"\xEF\xBB\xBF"
          "0"},
         Availability::Undecided,
         "",
         ""},
        {"error page", {"<html>error</html>"}, Availability::Undecided, "", ""},
        {"further lines ignored",
         {"0", "available", "rdap.example", "1"},
         Availability::Free,
         "available",
         "rdap.example"},
    };
    for (const auto& c : cases) {
        const kalvora::AvailabilityAnswer answer = kalvora::ReadAvailabilityAnswer(c.lines);
        EXPECT_EQ(answer.verdict, c.verdict) << c.name;
        EXPECT_EQ(answer.reason, c.reason) << c.name;
        EXPECT_EQ(answer.source, c.source) << c.name;
    }
}

// Only a decided verdict changes a row; "undecided" and no result leave it for the next run.
TEST(StatusFromAnswer, OnlyFreeAndTakenChangeTheRow) {
    using kalvora::Availability;
    using kalvora::DomainStatus;
    const struct {
        Availability verdict;
        std::optional<DomainStatus> status;
    } cases[] = {{Availability::Free, DomainStatus::Free},
                 {Availability::Taken, DomainStatus::Taken},
                 {Availability::Undecided, std::nullopt},
                 {Availability::NoResult, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(kalvora::StatusFromAnswer(c.verdict), c.status) << static_cast<int>(c.verdict);
    }
}

TEST(ReadVersionAnswer, OnlyTheExactSameVersionIsSame) {
    using kalvora::VersionAnswer;
    EXPECT_EQ(kalvora::ReadVersionAnswer({}, "1.00"), VersionAnswer::Unknown);
    EXPECT_EQ(kalvora::ReadVersionAnswer({"1.00", "2.00"}, "1.00"), VersionAnswer::Same);
    for (const char* other : {"1.01", "0.99", "", "1.00 ", "1.0"}) {
        EXPECT_EQ(kalvora::ReadVersionAnswer({other}, "1.00"), VersionAnswer::Other) << other;
    }
}

}  // namespace
