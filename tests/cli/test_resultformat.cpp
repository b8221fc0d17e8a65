// The four output forms of kalvora-check, and --free-only in each.
#include "cli/resultformat.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvora::cli {
namespace {

CheckResult Result(std::string name, Verdict verdict, std::string reason, std::string source,
                   std::string via) {
    CheckResult r;
    r.name = name;
    r.ascii = name;
    r.verdict = verdict;
    r.reason = std::move(reason);
    r.source = std::move(source);
    r.via = std::move(via);
    r.checkedAt = "2026-12-16T04:42:44Z";
    r.line = R"({"name":")" + name + R"(","verdict":")" + std::string(VerdictText(verdict)) + R"("})";
    return r;
}

const CheckResult kFree = Result("kalvora.io", Verdict::Free, "available", "rdap.example", "rdap");
const CheckResult kTaken =
    Result("bücher.de", Verdict::Taken, "registered", "cache (rdap.denic.de)", "cache");
const CheckResult kUndecided = [] {
    CheckResult r = Result("x.com", Verdict::Undecided, "rate-limited, retry in 7 s", "", "rdap");
    r.retryAfter = 7;
    return r;
}();

TEST(ResultFormat, EachFormWritesItsLines) {
    const struct {
        const char* label;
        OutputForm form;
        bool freeOnly;
        const CheckResult& result;
        std::string text;
    } cases[] = {
        {"table_free", OutputForm::Table, false, kFree,
         "kalvora.io      free      rdap  available (rdap.example)\n"},
        // Columns count characters, not bytes: "bücher.de" is 9 wide.
        {"table_taken_idn", OutputForm::Table, false, kTaken,
         "bücher.de       taken     cache registered (cache (rdap.denic.de))\n"},
        {"table_undecided_no_source", OutputForm::Table, false, kUndecided,
         "x.com           undecided rdap  rate-limited, retry in 7 s\n"},
        {"plain", OutputForm::Plain, false, kTaken, "bücher.de\ttaken\n"},
        {"plain_free_only_names_alone", OutputForm::Plain, true, kFree, "kalvora.io\n"},
        {"plain_free_only_leaves_out", OutputForm::Plain, true, kTaken, ""},
        {"json_as_sent", OutputForm::Json, false, kFree, kFree.line + "\n"},
        {"json_free_only_leaves_out", OutputForm::Json, true, kUndecided, ""},
        {"csv_quotes_a_comma", OutputForm::Csv, false, kUndecided,
         "x.com,x.com,undecided,\"rate-limited, retry in 7 s\",,rdap,2026-12-16T04:42:44Z,7\r\n"},
        {"csv_free", OutputForm::Csv, true, kFree,
         "kalvora.io,kalvora.io,free,available,rdap.example,rdap,2026-12-16T04:42:44Z,\r\n"},
    };
    for (const auto& c : cases) {
        const FormatSettings settings{c.form, c.freeOnly, false, 16};
        EXPECT_EQ(FormatResult(settings, c.result), c.text) << c.label;
    }
}

TEST(ResultFormat, HeadersForTableAndCsvOnly) {
    EXPECT_EQ(FormatHeader({OutputForm::Table, false, false, 16}),
              "NAME            VERDICT   VIA   REASON\n");
    EXPECT_EQ(FormatHeader({OutputForm::Csv, false, false, 16}),
              "name,ascii,verdict,reason,source,via,checkedAt,retryAfter\r\n");
    EXPECT_EQ(FormatHeader({OutputForm::Plain, false, false, 16}), "");
    EXPECT_EQ(FormatHeader({OutputForm::Json, false, false, 16}), "");
}

TEST(ResultFormat, TableColorsTheVerdictAndNeverPassesControlCharacters) {
    CheckResult hostile = kUndecided;
    hostile.reason = "unexpected answer: \033[2J\r\n";
    const std::string row = FormatResult({OutputForm::Table, false, true, 16}, hostile);
    EXPECT_NE(row.find("\033[33mundecided\033[0m"), std::string::npos) << row;
    EXPECT_NE(row.find("unexpected answer: ?[2J??\n"), std::string::npos) << row;
    EXPECT_EQ(row.find("\033[2J"), std::string::npos);
}

TEST(ResultFormat, ReadsTheServicesObjects) {
    std::string error;
    const auto read = ReadCheckResult(
        R"({"name":"bücher.de","ascii":"xn--bcher-kva.de","verdict":"undecided","reason":"rate-limited",)"
        R"("source":"rdap.denic.de","via":"rdap","checkedAt":"2026-12-16T04:42:44Z","retryAfter":12})",
        error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->name, "bücher.de");
    EXPECT_EQ(read->ascii, "xn--bcher-kva.de");
    EXPECT_EQ(read->verdict, Verdict::Undecided);
    EXPECT_EQ(read->retryAfter, 12.0);
    for (const char* broken : {"", "[]", "{\"name\":\"a.com\"}", "{\"name\":\"a.com\",\"verdict\":\"maybe\"}",
                               "{\"verdict\":\"free\"}", "{\"name\":\"a.com\",\"verdict\":\"free\""}) {
        EXPECT_FALSE(ReadCheckResult(broken, error)) << broken;
    }
}

}  // namespace
}  // namespace kalvora::cli
