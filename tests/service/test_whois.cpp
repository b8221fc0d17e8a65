// Names of a TLD without RDAP, answered by its WHOIS server: the running service against a fake
// WHOIS server on loopback that serves recorded answers of whois.eu (tests/service/whois_fixtures).
#include "tests/service/fake_whois_server.h"
#include "tests/service/service_harness.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <functional>
#include <future>

namespace kalvora::test {
namespace {

using namespace std::chrono_literals;
using Mode = WhoisAnswer::Mode;

std::string SecondLine(const std::string& text) {
    const auto first = text.find('\n');
    return first == std::string::npos ? std::string() : FirstLine(text.substr(first + 1));
}

// The service with .eu pointed at `whois` (its canary, from the table's server whois.eu, is
// "whois.eu"), pacing out of the way.
std::unique_ptr<ServiceHarness> ServiceFor(const FakeWhoisServer& whois,
                                           std::chrono::milliseconds timeout = 1500ms) {
    return std::make_unique<ServiceHarness>([&](service::Config& config) {
        config.whoisServers = {"eu=127.0.0.1:" + std::to_string(whois.Port())};
        config.whoisRate = 1000;
        config.whoisBurst = 1000;
        config.registryTimeout = timeout;
    });
}

WhoisAnswer Whole(const std::string& fixture) {
    return {WhoisFixture(fixture), Mode::Whole, {}};
}

// whois.eu's recorded not-found answer, for `name` instead of the name it was recorded for.
std::string AvailableText(const std::string& name) {
    std::string text = WhoisFixture("eu_available.txt");
    const std::string recorded = "u34jedzcq";
    const std::string label = name.substr(0, name.find('.'));
    for (auto at = text.find(recorded); at != std::string::npos;
         at = text.find(recorded, at + label.size())) {
        text.replace(at, recorded.size(), label);
    }
    return text;
}

WhoisAnswer Available(const std::string& name) {
    return {AvailableText(name), Mode::Whole, {}};
}

// Every way a WHOIS server can answer or fail. Only its exact not-found text, in an answer that
// ended normally, after its canary was answered "registered", may give "0".
struct WhoisCase {
    const char* label;
    std::function<WhoisAnswer()> answer;  // for <label>.eu
    std::function<WhoisAnswer()> canary;  // for whois.eu; nothing scripted when null
    const char* expected;                 // first line of the availability answer
    const char* reasonPart;               // part of the second line
};

class WhoisOutcome : public ::testing::TestWithParam<WhoisCase> {};

TEST_P(WhoisOutcome, OnlyTheExactNotFoundAfterAPassingCanaryIsFree) {
    const WhoisCase& c = GetParam();
    FakeWhoisServer whois;
    const std::string name = std::string(c.label) + ".eu";
    whois.Script(name, c.answer());
    if (c.canary) {
        whois.Script("whois.eu", c.canary());
    }
    auto service = ServiceFor(whois, std::string(c.label) == "trickle" ? 800ms : 1500ms);

    const HttpAnswer answer = service->Check(name);

    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(FirstLine(answer.body), c.expected) << answer.body;
    EXPECT_NE(SecondLine(answer.body).find(c.reasonPart), std::string::npos) << answer.body;
    const auto queries = whois.Queries();
    EXPECT_NE(std::find(queries.begin(), queries.end(), name), queries.end())
        << "the name goes out as it is, followed by CR LF";
    EXPECT_EQ(service->registry().RequestCount(), 0u) << "no RDAP request for a TLD without RDAP";
}

INSTANTIATE_TEST_SUITE_P(
    Eu, WhoisOutcome,
    ::testing::Values(
        WhoisCase{"free", [] { return Available("free.eu"); }, [] { return Whole("eu_registered.txt"); }, "0",
                  "available"},
        WhoisCase{"taken", [] { return Whole("eu_registered.txt"); }, nullptr, "1", "registered"},
        WhoisCase{"canaryfree", [] { return Available("canaryfree.eu"); },
                  [] { return Available("whois.eu"); }, "?", "not found for whois.eu, which is registered"},
        WhoisCase{"canarylimited", [] { return Available("canarylimited.eu"); },
                  [] { return Whole("eu_throttled.txt"); }, "?", "canary whois.eu could not be checked"},
        WhoisCase{"canarysilent", [] { return Available("canarysilent.eu"); }, nullptr, "?",
                  "canary whois.eu could not be checked"},
        WhoisCase{"limited", [] { return Whole("eu_throttled.txt"); },
                  [] { return Whole("eu_registered.txt"); }, "?", "limit notice"},
        WhoisCase{"empty", [] { return WhoisAnswer{}; }, [] { return Whole("eu_registered.txt"); }, "?",
                  "sent nothing"},
        WhoisCase{"neither", [] { return Whole("cn_prohibited.txt"); },
                  [] { return Whole("eu_registered.txt"); }, "?", "matches none"},
        // The whole not-found text arrives, but the server aborts instead of closing.
        WhoisCase{"reset",
                  [] {
                      return WhoisAnswer{AvailableText("reset.eu"), Mode::Reset, {}};
                  },
                  [] { return Whole("eu_registered.txt"); }, "?", "broke off"},
        WhoisCase{"endless",
                  [] {
                      return WhoisAnswer{AvailableText("endless.eu"), Mode::Endless, {}};
                  },
                  [] { return Whole("eu_registered.txt"); }, "?", "too long"},
        // The not-found text, one byte every 2 ms: all of it would take 4 s, the deadline is 0.8 s.
        WhoisCase{"trickle",
                  [] {
                      return WhoisAnswer{AvailableText("trickle.eu"), Mode::Trickle, 2ms};
                  },
                  [] { return Whole("eu_registered.txt"); }, "?", "time-out"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Whois, UnreachableServerIsUndecided) {
    auto server = std::make_unique<FakeWhoisServer>();
    const std::uint16_t closedPort = server->Port();
    server.reset();
    ServiceHarness service([&](service::Config& config) {
        config.whoisServers = {"eu=127.0.0.1:" + std::to_string(closedPort)};
    });
    const HttpAnswer answer = service.Check("free.eu");
    EXPECT_EQ(FirstLine(answer.body), "?");
    EXPECT_NE(SecondLine(answer.body).find("connection refused"), std::string::npos) << answer.body;
}

TEST(Whois, ALimitNoticeRestsTheHost) {
    FakeWhoisServer whois;
    whois.Script("limited.eu", Whole("eu_throttled.txt"));
    auto service = ServiceFor(whois);

    EXPECT_NE(service->Check("limited.eu").body.find("limit notice"), std::string::npos);
    const HttpAnswer next = service->Check("other.eu");

    EXPECT_EQ(FirstLine(next.body), "?");
    EXPECT_NE(SecondLine(next.body).find("resting"), std::string::npos) << next.body;
    const auto queries = whois.Queries();
    EXPECT_EQ(std::count(queries.begin(), queries.end(), "other.eu"), 0) << "the rested host got a query";
}

TEST(Whois, TheCanaryIsAskedOnceAndFreeAnswersAreCached) {
    FakeWhoisServer whois;
    whois.Script("whois.eu", Whole("eu_registered.txt"));
    for (const char* name : {"one.eu", "two.eu"}) {
        whois.Script(name, Available(name));
    }
    auto service = ServiceFor(whois);

    EXPECT_EQ(FirstLine(service->Check("one.eu").body), "0");
    EXPECT_EQ(FirstLine(service->Check("two.eu").body), "0");
    const HttpAnswer again = service->Check("one.eu");

    EXPECT_EQ(FirstLine(again.body), "0");
    EXPECT_NE(again.body.find("cache"), std::string::npos) << again.body;
    // The canary goes out with the first name, ahead of it; the two go in parallel.
    auto queries = whois.Queries();
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries.back(), "two.eu");
    queries.pop_back();
    std::sort(queries.begin(), queries.end());
    EXPECT_EQ(queries, (std::vector<std::string>{"one.eu", "whois.eu"}));
}

// Ten names for one server at once at the default pace: the canary takes the first slot, as many
// names as fit in the hold are asked, and every other one is answered "?" at once with the time
// left; none waits longer than the app does.
TEST(Whois, PacingHoldsNoNameLongerThanTheHoldAndTheCanaryGoesFirst) {
    FakeWhoisServer whois;
    whois.Script("whois.eu", Whole("eu_registered.txt"));
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("free" + std::to_string(i) + ".eu");
        whois.Script(names.back(), Available(names.back()));
    }
    auto service = std::make_unique<ServiceHarness>([&](service::Config& config) {
        config.whoisServers = {"eu=127.0.0.1:" + std::to_string(whois.Port())};
        config.whoisRate = 0.2;
        config.whoisBurst = 3;
    });

    std::vector<std::future<HttpAnswer>> answers;
    for (const std::string& name : names) {
        answers.push_back(std::async(std::launch::async, [&service, name] { return service->Check(name); }));
    }
    int free = 0;
    int refused = 0;
    for (auto& future : answers) {
        const HttpAnswer answer = future.get();
        if (FirstLine(answer.body) == "0") {
            ++free;
            continue;
        }
        ++refused;
        EXPECT_EQ(FirstLine(answer.body), "?") << answer.body;
        EXPECT_NE(SecondLine(answer.body).find("our own pacing"), std::string::npos) << answer.body;
        EXPECT_NE(SecondLine(answer.body).find("retry in"), std::string::npos) << answer.body;
    }
    // Three slots of the burst (the canary, two names) and one 5 s later; more only if the requests
    // arrived spread out over seconds.
    EXPECT_GE(free, 3);
    EXPECT_GE(refused, 1);
    const auto queries = whois.Queries();
    EXPECT_EQ(std::count(queries.begin(), queries.end(), "whois.eu"), 1);
    EXPECT_EQ(queries.size(), static_cast<std::size_t>(free + 1)) << "a refused name was asked anyway";
}

TEST(Whois, StatusShowsTheServerItsCanaryAndItsRest) {
    FakeWhoisServer whois;
    whois.Script("whois.eu", Whole("eu_registered.txt"));
    whois.Script("free.eu", Available("free.eu"));
    whois.Script("limited.eu", Whole("eu_throttled.txt"));
    auto service = ServiceFor(whois);
    ASSERT_EQ(FirstLine(service->Check("free.eu").body), "0");
    ASSERT_EQ(FirstLine(service->Check("limited.eu").body), "?");

    const HttpAnswer status = service->Get("/status");

    ASSERT_EQ(status.status, 200);
    const boost::json::value json = boost::json::parse(status.body);
    const auto& servers = json.at("whois").at("servers").as_array();
    ASSERT_EQ(servers.size(), 1u);
    const auto& server = servers.at(0).as_object();
    EXPECT_EQ(server.at("host").as_string(), "127.0.0.1");
    EXPECT_EQ(server.at("port").to_number<int>(), whois.Port());
    EXPECT_EQ(server.at("tlds").as_array(), boost::json::array{"eu"});
    EXPECT_EQ(server.at("canary").at("name").as_string(), "whois.eu");
    EXPECT_EQ(server.at("canary").at("state").as_string(), "passed");
    EXPECT_TRUE(server.at("paused").as_bool());
    EXPECT_GT(server.at("pausedForSeconds").to_number<int>(), 500);
    EXPECT_EQ(server.at("lastOutcome").as_string(), "limit notice");
}

// A server that words "not found" anew: "?" saying so, a count and the shape of the answer (never
// its text) in /status, and one log line for the two answers.
TEST(Whois, AnUnrecognisedWordingIsCountedShownAndLoggedOnce) {
    FakeWhoisServer whois;
    whois.Script("whois.eu", Whole("eu_registered.txt"));
    whois.Script("new1.eu", {"Domain: new1.eu\r\nStatus: NOT REGISTERED, GO AHEAD\r\n", Mode::Whole, {}});
    whois.Script("new2.eu", {"Domain: new2.eu\r\nStatus: NOT REGISTERED, GO AHEAD\r\n", Mode::Whole, {}});
    auto service = ServiceFor(whois);

    testing::internal::CaptureStderr();
    const HttpAnswer first = service->Check("new1.eu");
    const HttpAnswer second = service->Check("new2.eu");
    const HttpAnswer status = service->Get("/status");
    service.reset();
    const std::string log = testing::internal::GetCapturedStderr();

    for (const HttpAnswer* answer : {&first, &second}) {
        EXPECT_EQ(FirstLine(answer->body), "?") << answer->body;
        EXPECT_NE(SecondLine(answer->body).find("wording was not recognised"), std::string::npos)
            << answer->body;
    }
    const boost::json::value json = boost::json::parse(status.body);
    const auto& server = json.at("whois").at("servers").at(0);
    EXPECT_EQ(server.at("unrecognised").at("count").to_number<int>(), 2);
    EXPECT_FALSE(server.at("unrecognised").at("last").as_string().empty());
    const std::string shape(server.at("unrecognised").at("shape").as_string());
    EXPECT_NE(shape.find("2 lines"), std::string::npos) << shape;
    EXPECT_EQ(status.body.find("GO AHEAD"), std::string::npos) << "the answer's text leaked into /status";
    std::size_t lines = 0;
    for (std::size_t at = log.find("none of its texts matches"); at != std::string::npos;
         at = log.find("none of its texts matches", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_EQ(log.find("GO AHEAD"), std::string::npos) << "the answer's text leaked into the log";
}

TEST(Whois, WithoutAnOverrideNoTldGoesToWhois) {
    ServiceHarness service;  // WHOIS on, but the harness lets no built-in server be asked
    const HttpAnswer answer = service.Check("example.eu");
    EXPECT_EQ(FirstLine(answer.body), "?");
    EXPECT_NE(SecondLine(answer.body).find("no RDAP server for .eu"), std::string::npos);
}

TEST(Whois, ThePageShowsTheRawTextEscaped) {
    FakeWhoisServer whois;
    std::string text = WhoisFixture("eu_registered.txt");
    text.insert(text.find("Name servers:"), "Note:\t<script>alert(1)</script> caf\xC3\xA9 \xFF\r\n");
    whois.Script("google.eu", {text, Mode::Whole, {}});
    auto service = ServiceFor(whois);

    const HttpAnswer page = service->Get("/services/whois?domain=google.eu");

    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<pre class=\"whois\">"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("MarkMonitor Inc."), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt; caf\xC3\xA9 \xEF\xBF\xBD"),
              std::string::npos);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
}

}  // namespace
}  // namespace kalvora::test
