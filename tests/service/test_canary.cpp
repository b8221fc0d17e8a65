// A registry server's "not found" counts only after it found its canary (nic.guarded for the
// harness's "guarded" server). No failure of the canary may turn into "0".
#include "service/rdap/canary_guard.h"
#include "service/rdap/curl_worker.h"
#include "service/rdap/registry_client.h"
#include "tests/service/service_harness.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <thread>

namespace kalvora::test {
namespace {

using namespace std::chrono_literals;

const std::string kCanaryPath = "/guarded/domain/nic.guarded";

std::string SecondLine(const std::string& text) {
    const auto first = text.find('\n');
    return first == std::string::npos ? std::string() : FirstLine(text.substr(first + 1));
}

// Polls /status (bounded: 5 s) until the guarded server's canary is in `state`.
bool WaitForCanaryState(ServiceHarness& service, const std::string& state) {
    for (int i = 0; i < 100; ++i) {
        const auto status = boost::json::parse(service.Get("/status").body).as_object();
        for (const auto& host : status.at("registries").as_array()) {
            for (const auto& canary : host.at("canaries").as_array()) {
                if (canary.at("state").as_string() == state && !canary.at("asking").as_bool()) {
                    return true;
                }
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

struct CanaryCase {
    const char* label;
    std::function<Reply()> canary;
    int nameStatus;        // the registry's answer for the name asked: 404 or 200
    const char* expected;  // first line
    const char* reason;    // part of the second line
};

class CanaryOutcome : public ::testing::TestWithParam<CanaryCase> {};

TEST_P(CanaryOutcome, DecidesWhetherNotFoundMeansFree) {
    const CanaryCase& c = GetParam();
    ServiceHarness service([](service::Config& config) { config.registryTimeout = 800ms; });
    service.registry().Script(kCanaryPath, c.canary());
    std::string name = std::string(c.label) + ".guarded";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    service.registry().Script(
        "/guarded/domain/" + name,
        Reply::Status(c.nameStatus, c.nameStatus == 200 ? ServiceHarness::DomainJson(name) : ""));

    const HttpAnswer answer = service.Check(name);

    EXPECT_EQ(FirstLine(answer.body), c.expected) << answer.body;
    EXPECT_NE(SecondLine(answer.body).find(c.reason), std::string::npos) << answer.body;
}

INSTANTIATE_TEST_SUITE_P(
    Canary, CanaryOutcome,
    ::testing::Values(
        CanaryCase{"passes", [] { return Reply::Status(200, ServiceHarness::DomainJson("nic.guarded")); },
                   404, "0", "available"},
        CanaryCase{"passesTaken",
                   [] { return Reply::Status(200, ServiceHarness::DomainJson("nic.guarded")); }, 200, "1",
                   "registered"},
        CanaryCase{"notFound", [] { return Reply::Status(404); }, 404, "?",
                   "registry said not found for nic.guarded, which is registered"},
        CanaryCase{"notFoundTaken", [] { return Reply::Status(404); }, 200, "1", "registered"},
        CanaryCase{"otherName",
                   [] { return Reply::Status(200, ServiceHarness::DomainJson("other.guarded")); }, 404, "?",
                   "nic.guarded, which is registered"},
        CanaryCase{"noName",
                   [] { return Reply::Status(200, R"({"objectClassName":"domain","handle":"X"})"); }, 404,
                   "?", "nic.guarded"},
        CanaryCase{"serverError", [] { return Reply::Status(500); }, 404, "?", "nic.guarded"},
        // Retry-After 1: the name's own request is then sent and answered whether it went out
        // before the canary's 429 or waits behind its pause, so the reason always names the canary.
        CanaryCase{"rateLimited",
                   [] {
                       Reply r = Reply::Status(429);
                       r.headers = {{"Retry-After", "1"}};
                       return r;
                   },
                   404, "?", "nic.guarded"},
        CanaryCase{"closed", Reply::Closed, 404, "?", "nic.guarded"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Canary, AskedOnceAndAgainAfterItsTime) {
    ServiceHarness service;
    service.registry().Script(kCanaryPath, Reply::Status(200, ServiceHarness::DomainJson("nic.guarded")));
    for (const char* name : {"a.guarded", "b.guarded", "c.guarded"}) {
        EXPECT_EQ(FirstLine(service.Check(name).body), "0") << name;
    }
    std::size_t canaryRequests = 0;
    for (const auto& request : service.registry().Requests()) {
        canaryRequests += request.path == kCanaryPath ? 1 : 0;
    }
    EXPECT_EQ(canaryRequests, 1u);
}

TEST(Canary, ALaterPassingCanaryMakesNotFoundFreeAgain) {
    // Asked again at every use, so the second check sees the registry's mended server.
    ServiceHarness service([](service::Config& config) { config.canaryRecheck = 0s; });
    service.registry().Script(kCanaryPath, Reply::Status(404));
    EXPECT_EQ(FirstLine(service.Check("first.guarded").body), "?");
    service.registry().Script(kCanaryPath, Reply::Status(200, ServiceHarness::DomainJson("nic.guarded")));
    EXPECT_EQ(FirstLine(service.Check("second.guarded").body), "0");
    service.registry().Script(kCanaryPath, Reply::Status(500));
    // A passed canary stays good until its re-check has concluded; once the failed re-check is
    // in, not-found is no longer free.
    service.Check("third.guarded");
    ASSERT_TRUE(WaitForCanaryState(service, "failed"));
    EXPECT_EQ(FirstLine(service.Check("fourth.guarded").body), "?");
}

// The guard with a registry client of its own, so the two schedules can differ: a failed canary
// is asked again after `retryFailed`, a passed one only after `recheck`.
struct ScheduleCase {
    const char* label;
    int firstCanary;     // status of the canary's first answer
    int secondCanary;    // and of any later one
    const char* second;  // state of the second name's verdict: "free" or "unknown"
    std::size_t canaryRequests;
};

class CanarySchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(CanarySchedule, FailedCanariesAreRetriedSoonPassedOnesLate) {
    const ScheduleCase& c = GetParam();
    FixtureServer registry;
    auto server = std::make_shared<service::rdap::RdapServer>();
    server->base = registry.Url("/guarded/");
    server->tlds = {"guarded"};
    server->canary = service::Canary{"nic.guarded", "gTLD registry name"};
    service::rdap::CurlWorker worker(service::rdap::FetchOptions{3000ms, 1000ms, 1 << 20, true, "test"});
    service::rdap::RegistryClient client(worker, service::rdap::PacingOptions{1000.0, 1000.0});
    service::rdap::CanaryGuard guard(client, service::CanarySchedule{std::chrono::hours(1), 0s}, {});
    auto canaryReply = [](int status) {
        return status == 200 ? Reply::Status(200, ServiceHarness::DomainJson("nic.guarded"))
                             : Reply::Status(status);
    };
    // As the checker asks: the canary when due, then the name, whose "free" the guard vets.
    auto check = [&](const std::string& name) {
        std::promise<service::Verdict> vetted;
        guard.Prepare(server);
        client.Lookup(name, service::rdap::DomainUrl(server->base, name), [&](service::Verdict verdict) {
            guard.Vet(server, std::move(verdict),
                      [&](service::Verdict v) { vetted.set_value(std::move(v)); });
        });
        return vetted.get_future().get();
    };
    registry.Script(kCanaryPath, canaryReply(c.firstCanary));
    const service::Verdict first = check("first.guarded");
    EXPECT_EQ(first.state,
              c.firstCanary == 200 ? service::Availability::Free : service::Availability::Unknown)
        << first.reason;
    registry.Script(kCanaryPath, canaryReply(c.secondCanary));

    const service::Verdict second = check("second.guarded");

    const auto expected =
        std::string(c.second) == "free" ? service::Availability::Free : service::Availability::Unknown;
    EXPECT_EQ(second.state, expected) << second.reason;
    // A re-check that the name did not wait for may still be under way: counted once it is over.
    for (int i = 0; i < 200 && guard.Status().at(0).at("asking").as_bool(); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    std::size_t canaryRequests = 0;
    for (const auto& request : registry.Requests()) {
        canaryRequests += request.path == kCanaryPath ? 1 : 0;
    }
    EXPECT_EQ(canaryRequests, c.canaryRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, CanarySchedule,
    ::testing::Values(ScheduleCase{"failedIsRetriedOnTheShortSchedule", 404, 200, "free", 2},
                      ScheduleCase{"passedWaitsForTheLongSchedule", 200, 404, "free", 1},
                      ScheduleCase{"failedStaysFailedWhileTheRetryFails", 404, 500, "unknown", 2}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Canary, StatusShowsEachServersCanaryAndLastAnswer) {
    ServiceHarness service;
    service.registry().Script(kCanaryPath, Reply::Status(404));
    service.Check("x.guarded");
    const auto status = boost::json::parse(service.Get("/status").body).as_object();
    const auto& hosts = status.at("registries").as_array();
    ASSERT_EQ(hosts.size(), 1u);
    const auto& host = hosts[0].as_object();
    EXPECT_EQ(host.at("host").as_string(), service.registry().HostPort());
    EXPECT_EQ(host.at("last_status").as_string(), "404");
    EXPECT_FALSE(host.at("paused").as_bool());
    const auto& canary = host.at("canaries").as_array().at(0).as_object();
    EXPECT_EQ(canary.at("canary").as_string(), "nic.guarded");
    EXPECT_EQ(canary.at("rule").as_string(), "gTLD registry name");
    EXPECT_EQ(canary.at("state").as_string(), "failed");
    EXPECT_EQ(canary.at("detail").as_string(), "not found");
}

}  // namespace
}  // namespace kalvora::test
