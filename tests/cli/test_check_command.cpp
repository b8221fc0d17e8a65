// kalvora-check as a user runs it, against the real service on loopback with a fake registry behind
// it: output forms, exit statuses, names from arguments or standard input (streamed), --tlds and its
// presets, --formula, a service that cannot be reached, and a reader that goes away.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/parse.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/tldset.h"
#include "tests/service/service_harness.h"
#include "tests/support/child_process.h"

namespace kalvora::test {
namespace {

using Lines = std::vector<std::string>;

Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The ascii names of an NDJSON output, each line checked to be an answer object with a verdict.
std::set<std::string> AnsweredNames(const std::string& ndjson) {
    std::set<std::string> names;
    for (const std::string& line : SplitLines(ndjson)) {
        const boost::json::object answer = boost::json::parse(line).as_object();
        const std::string verdict(answer.at("verdict").as_string());
        EXPECT_TRUE(verdict == "free" || verdict == "taken" || verdict == "undecided") << line;
        names.insert(std::string(answer.at("ascii").as_string()));
    }
    return names;
}

std::uint16_t ClosedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

class CheckCommand : public testing::Test {
protected:
    CheckCommand() {
        // Names under .test and .de go to the fake registry: unscripted ones are not found there
        // (free), these are registered or answered with an error.
        Reply registered;
        registered.body = ServiceHarness::DomainJson("taken.test");
        registered.headers = {{"Content-Type", "application/rdap+json"}};
        service_.registry().Script(ServiceHarness::RegistryPath("taken.test"), registered);
        service_.registry().Script(ServiceHarness::RegistryPath("broken.test"), Reply::Status(500));
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(service_.port()); }

    ChildEnd Run(std::vector<std::string> args, std::string_view input = {}) {
        args.insert(args.begin(), {"--service", Url()});
        return RunChild(KALVORA_CHECK_BINARY, args, input);
    }

    ServiceHarness service_;
};

TEST_F(CheckCommand, OutputForms) {
    const struct {
        const char* label;
        std::vector<std::string> args;
        Lines lines;  // sorted; "*" at the end of an expected line matches any rest
    } cases[] = {
        {"plain_when_not_a_terminal", {"free.test", "taken.test"}, {"free.test\tfree", "taken.test\ttaken"}},
        // Each case asks names of its own: an answer given before comes from the cache.
        {"plain_free_only_names_alone", {"--free-only", "free2.test", "taken.test"}, {"free2.test"}},
        {"table",
         {"--table", "table.test"},
         {"NAME *", "table.test      free      rdap  available (127.0.0.1*"}},
        {"csv",
         {"--csv", "csv.test"},
         {"csv.test,csv.test,free,available,127.0.0.1*",
          "name,ascii,verdict,reason,source,via,checkedAt,retryAfter\r"}},
        {"idn_answered_in_unicode", {"bücher.de"}, {"bücher.de\tfree"}},
    };
    for (const auto& c : cases) {
        const ChildEnd end = Run(c.args);
        EXPECT_EQ(end.exitCode, 0) << c.label << ": " << end.err;
        const Lines lines = Sorted(SplitLines(end.out));
        ASSERT_EQ(lines.size(), c.lines.size()) << c.label << ":\n" << end.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& expected = c.lines[i];
            if (expected.ends_with('*')) {
                EXPECT_TRUE(lines[i].starts_with(expected.substr(0, expected.size() - 1)))
                    << c.label << ": " << lines[i];
            } else {
                EXPECT_EQ(lines[i], expected) << c.label;
            }
        }
    }
    // NDJSON: every line one of the service's answer objects, as it sent them.
    const ChildEnd json = Run({"--json", "free.test", "taken.test", "xn--bcher-kva.de"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(AnsweredNames(json.out),
              (std::set<std::string>{"free.test", "taken.test", "xn--bcher-kva.de"}));
}

TEST_F(CheckCommand, ExitStatusTellsScriptsHowTheRunEnded) {
    const struct {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        const char* stderrHas;  // "" when nothing may be written there
    } cases[] = {
        {"all_decided", {"free.test", "taken.test"}, 0, ""},
        {"one_undecided", {"free.test", "broken.test"}, 1, ""},
        {"invalid_name_left_out_the_rest_answered",
         {"free.test", "no_such.test", "taken.test"},
         1,
         "no_such.test: invalid name"},
        {"usage_error", {"--colour"}, 2, "unknown option --colour"},
        {"base_name_with_a_dot_under_tlds", {"--tlds", "test", "a.b"}, 2, "a.b: not a base name"},
        {"formula_with_two_wildcards", {"--formula", "a%#"}, 2, "one wildcard at most"},
    };
    for (const auto& c : cases) {
        const ChildEnd end = Run(c.args);
        EXPECT_EQ(end.exitCode, c.exitCode) << c.label << ": " << end.err;
        if (std::string_view(c.stderrHas).empty()) {
            EXPECT_EQ(end.err, "") << c.label;
        } else {
            EXPECT_NE(end.err.find(c.stderrHas), std::string::npos) << c.label << ": " << end.err;
        }
    }
    const ChildEnd invalid = Run({"free.test", "no_such.test", "taken.test"});
    EXPECT_EQ(Sorted(SplitLines(invalid.out)), (Lines{"free.test\tfree", "taken.test\ttaken"}));
}

TEST_F(CheckCommand, UnreachableServiceExitsThree) {
    const ChildEnd end = RunChild(KALVORA_CHECK_BINARY,
                                  {"--service", "127.0.0.1:" + std::to_string(ClosedPort()), "free.test"});
    EXPECT_EQ(end.exitCode, 3);
    EXPECT_EQ(end.out, "");
    EXPECT_NE(end.err.find("cannot reach the service at http://127.0.0.1:"), std::string::npos) << end.err;
    // Something else answering on the address is no service either.
    FixtureServer other;
    const ChildEnd notService = RunChild(KALVORA_CHECK_BINARY, {"--service", other.Url(), "free.test"});
    EXPECT_EQ(notService.exitCode, 3) << notService.err;
}

TEST_F(CheckCommand, StdinGivesWhatArgumentsGive) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--tlds", "test,de"}}) {
        std::vector<std::string> withNames = options;
        withNames.insert(withNames.end(), {"free", "taken"});
        const bool tlds = !options.empty();
        const ChildEnd fromArgs = Run(tlds ? withNames : std::vector<std::string>{"free.test", "taken.test"});
        const ChildEnd fromStdin = Run(options, tlds ? "free\r\n\n  taken\n" : "free.test\r\n\n  taken.test");
        EXPECT_EQ(fromStdin.exitCode, fromArgs.exitCode) << fromStdin.err;
        EXPECT_EQ(Sorted(SplitLines(fromStdin.out)), Sorted(SplitLines(fromArgs.out)));
        EXPECT_EQ(SplitLines(fromStdin.out).size(), tlds ? 4u : 2u) << fromStdin.out;
    }
}

// Each answer is written as it arrives, into a pipe too: the first is out before the last name is sent.
TEST_F(CheckCommand, StreamsAnswersWhileNamesAreStillComing) {
    ChildProcess child(KALVORA_CHECK_BINARY, {"--service", Url()});
    child.WriteStdin("free.test\n");
    EXPECT_EQ(child.ReadStdoutLines(1), "free.test\tfree\n");
    child.WriteStdin("taken.test\n");
    EXPECT_EQ(child.ReadStdoutLines(2), "free.test\tfree\ntaken.test\ttaken\n");
    const ChildEnd end = child.Finish();
    EXPECT_EQ(end.exitCode, 0) << end.err;
}

TEST_F(CheckCommand, TldsAndFormula) {
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::set<std::string> names;
    } cases[] = {
        {"list_with_dots_and_case",
         {"--tlds", ".TEST, de", "kal", "zem"},
         {"kal.test", "kal.de", "zem.test", "zem.de"}},
        {"idn_tld_as_u_label", {"--tlds", "рф", "kal"}, {"kal.xn--p1ai"}},
        {"formula_under_tlds",
         {"--formula", "k#", "--tlds", "test"},
         {"k0.test", "k1.test", "k2.test", "k3.test", "k4.test", "k5.test", "k6.test", "k7.test", "k8.test",
          "k9.test"}},
        {"formula_with_its_tld",
         {"--formula", "kal%.test"},
         {"kala.test", "kale.test", "kali.test", "kalo.test", "kalu.test"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.emplace_back("--json");
        const ChildEnd end = Run(args);
        EXPECT_EQ(end.exitCode, 0) << c.label << ": " << end.err;
        EXPECT_EQ(AnsweredNames(end.out), c.names) << c.label;
    }
}

// Done when: every TLD of the preset gets a verdict, whether the service can decide it or not.
TEST_F(CheckCommand, PresetGivesAVerdictForEveryTld) {
    std::string error;
    const auto listed = ParseTldList(service_.Get("/v1/tlds").body, error);
    const std::vector<TldInfo>& list = listed && !listed->empty() ? *listed : BuiltInTldList();
    for (const auto& [preset, key] :
         {std::pair{TldPreset::Popular, "popular"}, std::pair{TldPreset::Generic, "generic"}}) {
        std::set<std::string> expected;
        for (const std::string& tld : PresetTlds(preset, list)) {
            expected.insert("kalvora." + tld);
        }
        ASSERT_FALSE(expected.empty()) << key;
        const ChildEnd end = Run({"--json", "--tlds", key, "kalvora"});
        EXPECT_TRUE(end.exitCode == 0 || end.exitCode == 1) << key << ": " << end.err;
        EXPECT_EQ(AnsweredNames(end.out), expected) << key;
        EXPECT_EQ(SplitLines(end.out).size(), expected.size()) << key;
    }
}

// `| head -1`: once the reader is gone the program ends at once and quietly, as a program killed by
// SIGPIPE does, and the service goes on serving.
TEST_F(CheckCommand, ClosedStdoutEndsItCleanly) {
    const ChildEnd end =
        RunChild("/bin/bash", {"-c",
                               "\"$0\" --service \"$1\" --json --pairs --tlds test,de | head -1; "
                               "echo \"status ${PIPESTATUS[0]}\" >&2",
                               KALVORA_CHECK_BINARY, Url()});
    ASSERT_EQ(SplitLines(end.out).size(), 1u) << end.out;
    EXPECT_EQ(AnsweredNames(end.out).size(), 1u);
    EXPECT_TRUE(end.err == "status 141\n" || end.err == "status 0\n") << end.err;
    EXPECT_EQ(service_.Get("/healthz").body, "ok\n");
}

// A service whose client budget runs out answers the rest undecided with retryAfter; the program
// asks those again when told and ends with every name decided.
TEST(CheckCommandBudget, NamesPastTheClientsBudgetAreAskedAgainWhenTheServiceSays) {
    ServiceHarness service([](service::Config& config) {
        config.clientRate = 2;
        config.clientBurst = 2;
        config.budgetLoopback = true;  // the program asks from loopback
    });
    const ChildEnd end =
        RunChild(KALVORA_CHECK_BINARY, {"--service", "127.0.0.1:" + std::to_string(service.port()), "b1.test",
                                        "b2.test", "b3.test", "b4.test", "b5.test"});
    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_EQ(Sorted(SplitLines(end.out)),
              (Lines{"b1.test\tfree", "b2.test\tfree", "b3.test\tfree", "b4.test\tfree", "b5.test\tfree"}));
    EXPECT_GE(service.service().ClientBudgetRefusals(), 3u);
    EXPECT_EQ(service.registry().RequestCount(), 5u);
}

}  // namespace
}  // namespace kalvora::test
