// Fair shares per client on the running service, with the fake RDAP registry (and NSD for DNS) on
// loopback. The test is a trusted proxy, so the X-Forwarded-For it sends names the client.
#include "tests/service/api_client.h"
#include "tests/service/openapi_check.h"
#include "tests/service/service_harness.h"
#include "tests/service/service_with_nsd.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kalvora::test {
namespace {

using namespace std::chrono_literals;

const std::string kZone = NsdServer::Zone("test", "delegated.test. IN NS ns1.example.net.\n");

Headers From(const std::string& client) {
    return {{"X-Forwarded-For", client}};
}

ApiAnswer CheckAs(std::uint16_t port, const std::string& client, const std::string& name) {
    return ApiRequest(port, "GET", "/whois/c.php?url=" + name + "&r=1", {}, {}, From(client));
}

// The answer, after checking it against the OpenAPI document.
ApiAnswer Api(std::uint16_t port, const std::string& client, std::string_view method, std::string_view target,
              std::string_view body = {}) {
    ApiAnswer answer =
        ApiRequest(port, method, target, body.empty() ? "" : "application/json", body, From(client));
    EXPECT_EQ(OpenApiAnswerProblems(method, target, answer), "") << target << " -> " << answer.body;
    return answer;
}

boost::json::object Object(std::string_view line) {
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(line, ec);
    return !ec && value.is_object() ? value.as_object() : boost::json::object();
}

std::string Text(const boost::json::value& value) {
    return value.is_string() ? std::string(value.as_string()) : std::string();
}

std::size_t AskedFor(const FixtureServer& registry, const std::string& name) {
    std::size_t count = 0;
    for (const RecordedRequest& request : registry.Requests()) {
        count += request.path == ServiceHarness::RegistryPath(name) ? 1 : 0;
    }
    return count;
}

const std::string kSpent =
    "rate-limited: this client's share of registry requests is used up, retry in 100 s";

// One token, refilled in 100 s: the second registry-bound check of a client is refused, in each
// protocol's own form, without reaching the registry; cached and DNS answers still come.
class SpentBudget : public ServiceWithNsd {
protected:
    void SetUp() override {
        StartWithZones({{"test", kZone}}, [](service::Config& config) {
            config.clientRate = 0.01;
            config.clientBurst = 1;
            config.trustedProxies = {"127.0.0.1"};
        });
        if (IsSkipped()) {
            return;
        }
        ASSERT_EQ(FirstLine(CheckAs(port(), kGreedy, "first.test").body), "0");
    }
    std::uint16_t port() const { return service_->port(); }

    static constexpr const char* kGreedy = "203.0.113.5";
};

TEST_F(SpentBudget, RegistryBoundChecksAreRefusedInEachProtocolsForm) {
    const ApiAnswer text = CheckAs(port(), kGreedy, "second.test");
    EXPECT_EQ(text.body, "?\n" + kSpent + "\n");

    const ApiAnswer one = Api(port(), kGreedy, "GET", "/v1/domains/third.test");
    EXPECT_EQ(one.status, 429);
    EXPECT_EQ(one.retryAfter, "100");
    EXPECT_EQ(Text(Object(one.body)["detail"]), kSpent);

    // The batch has answered 200 before any name is decided: a refused name is undecided in it.
    const ApiAnswer batch = Api(port(), kGreedy, "POST", "/v1/check", R"(["first.test", "fourth.test"])");
    ASSERT_EQ(batch.status, 200);
    std::map<std::string, boost::json::object> answers;
    for (const std::string& line : Lines(batch.body)) {
        auto object = Object(line);
        answers[Text(object["ascii"])] = object;
    }
    EXPECT_EQ(answers["first.test"]["verdict"], "free");
    EXPECT_EQ(answers["first.test"]["via"], "cache");
    EXPECT_EQ(answers["fourth.test"]["verdict"], "undecided");
    EXPECT_EQ(Text(answers["fourth.test"]["reason"]), kSpent);
    EXPECT_EQ(answers["fourth.test"]["retryAfter"], 100);

    // The whois page asks the registry too.
    const ApiAnswer page =
        ApiRequest(port(), "GET", "/services/whois?domain=fifth.test", {}, {}, From(kGreedy));
    EXPECT_NE(page.body.find("share of registry requests is used up"), std::string::npos) << page.body;

    for (const char* refused : {"second.test", "third.test", "fourth.test", "fifth.test"}) {
        EXPECT_EQ(AskedFor(service_->registry(), refused), 0u) << refused;
    }
    EXPECT_EQ(service_->service().ClientBudgetRefusals(), 4u);
    const auto status = boost::json::parse(service_->Get("/status").body);
    EXPECT_EQ(status.at("clients").at("budget_refusals"), 4);
}

TEST_F(SpentBudget, CachedAndDnsAnswersAreNeverRefused) {
    const std::string cached = CheckAs(port(), kGreedy, "first.test").body;
    EXPECT_EQ(FirstLine(cached), "0");
    EXPECT_NE(cached.find("\ncache ("), std::string::npos) << cached;
    EXPECT_EQ(FirstLine(CheckAs(port(), kGreedy, "delegated.test").body), "1");
    EXPECT_EQ(service_->service().ClientBudgetRefusals(), 0u);
}

TEST_F(SpentBudget, OtherClientsKeepTheirOwn) {
    ASSERT_EQ(FirstLine(CheckAs(port(), kGreedy, "second.test").body), "?");
    // Another address, a loopback client (no budget), and one without a usable header: the
    // proxy's own budget, untouched so far.
    EXPECT_EQ(FirstLine(CheckAs(port(), "203.0.113.6", "second.test").body), "0");
    EXPECT_EQ(FirstLine(CheckAs(port(), "127.0.0.1", "third.test").body), "0");
    EXPECT_EQ(FirstLine(service_->Check("fourth.test").body), "0");
    EXPECT_EQ(FirstLine(service_->Check("fifth.test").body), "?");
}

// A registry that takes 20 requests a second and a client budget of 10 at once, then 2 a second:
// a greedy client's 1,000 names cannot fill the registry's queue, so a polite client's five
// names, asked while the greedy batch is under way, are all decided. Without budgets the greedy
// names would hold the registry's slots for the next 5 s and the polite ones would be answered
// "rate-limited".
TEST(FairShares, APoliteClientIsDecidedWhileAGreedyOneAsksAThousandNames) {
    ServiceHarness service([](service::Config& config) {
        config.rate = 20;
        config.burst = 20;
        config.clientRate = 2;
        config.clientBurst = 10;
        config.trustedProxies = {"127.0.0.1"};
    });
    std::string greedyNames = "[";
    for (int i = 0; i < 1000; ++i) {
        greedyNames += (i == 0 ? "\"g" : ",\"g") + std::to_string(i) + ".test\"";
    }
    greedyNames += "]";
    const auto start = std::chrono::steady_clock::now();
    StreamedCheck greedy(service.port(), "application/json", greedyNames, From("198.51.100.66"));
    ASSERT_EQ(greedy.status(), 200);
    std::optional<std::string> line = greedy.NextLine(10s);
    ASSERT_TRUE(line);

    std::vector<std::future<ApiAnswer>> polite;
    for (int i = 0; i < 5; ++i) {
        polite.push_back(std::async(std::launch::async, [&service, i] {
            return CheckAs(service.port(), "198.51.100.77", "p" + std::to_string(i) + ".test");
        }));
    }
    for (auto& answer : polite) {
        const std::string body = answer.get().body;
        EXPECT_EQ(FirstLine(body), "0") << body;
    }

    int refused = 0;
    int lines = 0;
    for (; line; line = greedy.NextLine(30s)) {
        ++lines;
        refused += Text(Object(*line)["reason"]).starts_with("rate-limited: this client's") ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(lines, 1000);
    std::size_t greedyAsked = 0;
    for (const RecordedRequest& request : service.registry().Requests()) {
        greedyAsked += request.path.starts_with("/rdap/domain/g") ? 1 : 0;
    }
    // Its burst and its rate over the run, and one for the rounding of the clock.
    EXPECT_LE(greedyAsked, static_cast<std::size_t>(10 + 2 * seconds + 1));
    EXPECT_EQ(static_cast<std::size_t>(refused) + greedyAsked, 1000u);
}

// Two clients ask about one name while the DNS step is under way (its server never answers, so it
// takes at least 400 ms): the first has no budget left, the second has. The registry is asked once,
// on the second client's budget, and only the first is refused.
TEST(FairShares, ALookUpSharedByTwoClientsIsPaidByTheOneWithBudget) {
    boost::asio::io_context io;
    boost::asio::ip::udp::socket silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    ServiceHarness service([&silent](service::Config& config) {
        config.dnsEnabled = true;
        config.dnsServerHost = "127.0.0.1";
        config.dnsServerPort = silent.local_endpoint().port();
        config.clientRate = 0.01;
        config.clientBurst = 1;
        config.trustedProxies = {"127.0.0.1"};
    });
    const std::string spent = "198.51.100.10";
    ASSERT_EQ(FirstLine(CheckAs(service.port(), spent, "first.test").body), "0");
    auto refused =
        std::async(std::launch::async, [&] { return CheckAs(service.port(), spent, "shared.test"); });
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(FirstLine(CheckAs(service.port(), "198.51.100.11", "shared.test").body), "0");
    const std::string first = refused.get().body;
    // Had the second client come first, the first would share its answer instead.
    EXPECT_TRUE(first == "?\n" + kSpent + "\n" || FirstLine(first) == "0") << first;
    EXPECT_EQ(AskedFor(service.registry(), "shared.test"), 1u);
}

// With the default budget, a remote user's "Check All" over every two-letter name (676) is never
// refused, even when every name needs the registry and they come faster than the app asks (one at
// a time): here eight at a time.
TEST(FairShares, TheDefaultsLetAWholeCheckAllThrough) {
    ServiceHarness service([](service::Config& config) { config.budgetLoopback = true; });
    std::vector<std::future<int>> askers;
    for (int asker = 0; asker < 8; ++asker) {
        askers.push_back(std::async(std::launch::async, [&service, asker] {
            int decided = 0;
            for (int i = asker; i < 26 * 26; i += 8) {
                const std::string name{static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26)};
                decided += FirstLine(service.Check(name + ".test").body) == "0" ? 1 : 0;
            }
            return decided;
        }));
    }
    int decided = 0;
    for (auto& asker : askers) {
        decided += asker.get();
    }
    EXPECT_EQ(decided, 676);
    EXPECT_EQ(service.service().ClientBudgetRefusals(), 0u);
}

}  // namespace
}  // namespace kalvora::test
