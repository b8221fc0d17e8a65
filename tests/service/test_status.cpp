// GET /status: what the service runs on, as JSON.
#include "tests/service/daemon.h"
#include "tests/service/service_harness.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <chrono>
#include <thread>

namespace kalvora::test {
namespace {

boost::json::object StatusOf(ServiceHarness& service) {
    const HttpAnswer answer = service.Get("/status");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json");
    boost::system::error_code ec;
    auto root = boost::json::parse(answer.body, ec);
    EXPECT_FALSE(ec) << answer.body;
    return root.is_object() ? root.as_object() : boost::json::object();
}

TEST(Status, ReportsTheBootstrapInUse) {
    ServiceHarness service;
    const auto status = StatusOf(service);
    const auto& bootstrap = status.at("bootstrap").as_object();
    EXPECT_EQ(bootstrap.at("tlds").to_number<int>(), 6);
    EXPECT_EQ(bootstrap.at("extra_tlds").to_number<int>(), 0);  // a pinned file gets no extras
    // The file's name only: its folder may be under the user's home folder.
    EXPECT_EQ(bootstrap.at("source").as_string(), "file dns.json");
    EXPECT_TRUE(bootstrap.at("internal_entries").as_array().empty());
    EXPECT_FALSE(bootstrap.at("refresh").at("enabled").as_bool());
    EXPECT_TRUE(bootstrap.at("refresh").at("last").is_null());
    EXPECT_TRUE(status.at("registries").as_array().empty());
    EXPECT_FALSE(status.contains("redis")) << "an instance without --redis runs alone";
}

TEST(Status, ARedisThatIsNotThereLeavesTheInstanceAlone) {
    ServiceHarness service([](service::Config& config) {
        config.redisHost = "127.0.0.1";
        config.redisPort = FreeLoopbackPort();  // nothing listens there
    });
    service.registry().Script(ServiceHarness::RegistryPath("alone.test"),
                              Reply::Text(ServiceHarness::DomainJson("alone.test")));
    EXPECT_EQ(FirstLine(service.Check("alone.test").body), "1");
    EXPECT_EQ(FirstLine(service.Check("alone.test").body), "1");
    EXPECT_EQ(service.registry().RequestCount(), 1u) << "its own cache answers the second time";
    const auto status = StatusOf(service);
    const auto& redis = status.at("redis").as_object();
    EXPECT_EQ(redis.at("state").as_string(), "alone");
    EXPECT_EQ(redis.at("egress_id").as_string(), "shared");
    EXPECT_FALSE(redis.at("last_error").as_string().empty());
    EXPECT_GE(redis.at("unavailable_answers").to_number<int>(), 1);
}

TEST(Status, ShowsARegistryPausedByRetryAfter) {
    ServiceHarness service;
    service.registry().Script(ServiceHarness::RegistryPath("busy.test"),
                              Reply::Status(429, {}, {{"Retry-After", "120"}}));
    EXPECT_EQ(FirstLine(service.Check("busy.test").body), "?");
    const auto status = StatusOf(service);
    const auto& host = status.at("registries").as_array().at(0).as_object();
    EXPECT_EQ(host.at("host").as_string(), service.registry().HostPort());
    EXPECT_EQ(host.at("last_status").as_string(), "429");
    EXPECT_TRUE(host.at("paused").as_bool());
    EXPECT_FALSE(host.at("paused_until").as_string().empty());
    EXPECT_TRUE(host.at("canaries").as_array().empty());  // "test" is no gTLD: no canary
}

TEST(Status, CountsTheCacheWrites) {
    ServiceHarness service;
    service.registry().Script(ServiceHarness::RegistryPath("kept.test"),
                              Reply::Text(ServiceHarness::DomainJson("kept.test")));
    EXPECT_EQ(FirstLine(service.Check("kept.test").body), "1");
    // The row reaches the file through the writer's queue, a moment after the answer.
    boost::json::object cache;
    for (int i = 0; i < 100; ++i) {
        cache = StatusOf(service).at("cache").as_object();
        if (cache.at("writes").to_number<int>() == 1) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(cache.at("entries").to_number<int>(), 1);
    EXPECT_EQ(cache.at("writes").to_number<int>(), 1);
    EXPECT_EQ(cache.at("failed_writes").to_number<int>(), 0);
    EXPECT_EQ(cache.at("dropped_writes").to_number<int>(), 0);
    EXPECT_EQ(cache.at("queued_writes").to_number<int>(), 0);
}

}  // namespace
}  // namespace kalvora::test
