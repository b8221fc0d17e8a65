// The command line of kalvora-check: what each option sets, and the mistakes that are usage errors.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvora::cli {
namespace {

std::variant<Options, UsageError> Read(std::vector<const char*> args) {
    args.insert(args.begin(), "kalvora-check");
    return ReadOptions(static_cast<int>(args.size()), args.data(), "127.0.0.1:8642");
}

TEST(CliOptions, ReadsEveryOption) {
    const auto read =
        Read({"kalvora", "-t", "com,io", "--formula=kal%", "-f", "a#", "--pairs", "--pairs-prefix", "x",
              "--pairs-suffix=y", "--service", "localhost:9000/", "--csv", "--free-only", "--", "--odd"});
    ASSERT_TRUE(std::holds_alternative<Options>(read)) << std::get<UsageError>(read).message;
    const Options& o = std::get<Options>(read);
    EXPECT_EQ(o.names, (std::vector<std::string>{"kalvora", "--odd"}));
    EXPECT_EQ(o.tlds, "com,io");
    EXPECT_EQ(o.formulas, (std::vector<std::string>{"kal%", "a#"}));
    EXPECT_TRUE(o.pairs);
    EXPECT_EQ(o.pairPrefixes, std::vector<std::string>{"x"});
    EXPECT_EQ(o.pairSuffixes, std::vector<std::string>{"y"});
    EXPECT_EQ(o.serviceUrl, "http://localhost:9000");
    EXPECT_EQ(o.form, OutputForm::Csv);
    EXPECT_TRUE(o.freeOnly);
    EXPECT_FALSE(o.NamesFromStdin());
}

TEST(CliOptions, DefaultsReadStdinAskTheAppsServiceAndLeaveTheFormToTheTerminal) {
    const Options o = std::get<Options>(Read({}));
    EXPECT_TRUE(o.NamesFromStdin());
    EXPECT_EQ(o.serviceUrl, "http://127.0.0.1:8642");
    EXPECT_FALSE(o.form.has_value());
    // A generator alone is enough: standard input is not read then.
    EXPECT_FALSE(std::get<Options>(Read({"--pairs"})).NamesFromStdin());
}

TEST(CliOptions, UsageErrors) {
    const struct {
        const char* label;
        std::vector<const char*> args;
        const char* says;
    } cases[] = {
        {"unknown_option", {"--fast"}, "unknown option --fast"},
        {"unknown_with_value", {"--colour=red"}, "unknown option --colour"},
        {"value_missing_at_end", {"kalvora", "--tlds"}, "--tlds needs a value"},
        {"empty_value", {"--formula="}, "--formula needs a value"},
        {"two_forms", {"--json", "--csv"}, "choose one of"},
        {"tlds_twice", {"--tlds", "com", "--tlds", "io"}, "--tlds given twice"},
        {"service_other_scheme", {"--service", "ftp://host"}, "--service wants"},
        {"service_no_host", {"--service", "http:///"}, "--service wants"},
    };
    for (const auto& c : cases) {
        const auto read = Read(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(read)) << c.label;
        EXPECT_NE(std::get<UsageError>(read).message.find(c.says), std::string::npos)
            << c.label << ": " << std::get<UsageError>(read).message;
    }
}

TEST(CliOptions, ServiceAddresses) {
    const struct {
        const char* given;
        std::optional<std::string> url;
    } cases[] = {
        {"127.0.0.1:8642", "http://127.0.0.1:8642"},
        {"http://[::1]:8642/", "http://[::1]:8642"},
        {"https://check.example", "https://check.example"},
        {"ftp://check.example", std::nullopt},
        {"", std::nullopt},
        {"host name", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {"127.0.0.1:86x", std::nullopt},
        {"[::1]", "http://[::1]"},
        {"[::1", std::nullopt},
        {":8642", std::nullopt},
        {"https://proxy.example/kalvora/", "https://proxy.example/kalvora"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceBaseUrl(c.given), c.url) << c.given;
    }
}

}  // namespace
}  // namespace kalvora::cli
