// The running service against a fake RDAP registry on loopback.
#include "tests/service/service_harness.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/parse.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <regex>
#include <thread>
#include <vector>

namespace kalvora::test {
namespace {

using namespace std::chrono_literals;

std::string SecondLine(const std::string& text) {
    const auto first = text.find('\n');
    return first == std::string::npos ? std::string() : FirstLine(text.substr(first + 1));
}

// Every way a registry can answer or fail, for one name each. Only the registry's own 404 may
// give "0"; only a domain object for exactly that name may give "1".
struct RegistryCase {
    const char* label;
    std::function<Reply(const FixtureServer& canary)> reply;
    const char* expected;    // first line of the answer
    const char* reasonPart;  // part of the second line
};

class RegistryOutcome : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(RegistryOutcome, OnlyTheRegistrysOwnAnswersDecide) {
    const RegistryCase& c = GetParam();
    FixtureServer canary;
    ServiceHarness service([](service::Config& config) { config.registryTimeout = 800ms; });
    const std::string name = std::string(c.label) + ".test";
    service.registry().Script(ServiceHarness::RegistryPath(name), c.reply(canary));

    const HttpAnswer answer = service.Check(name);

    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(FirstLine(answer.body), c.expected) << answer.body;
    EXPECT_NE(SecondLine(answer.body).find(c.reasonPart), std::string::npos) << answer.body;
    EXPECT_EQ(service.registry().RequestCount(), 1u);
    EXPECT_EQ(canary.RequestCount(), 0u) << "a redirect reached a loopback address";
}

Reply Endless() {
    Reply r;
    r.endless = true;
    r.body = std::string(64 * 1024, 'x');
    r.chunkSize = r.body.size();
    return r;
}

Reply Stalled() {
    Reply r = Reply::Status(200, ServiceHarness::DomainJson("stalled.test"));
    r.delay = 5s;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryOutcome,
    ::testing::Values(
        RegistryCase{"taken",
                     [](auto&) { return Reply::Status(200, ServiceHarness::DomainJson("taken.test")); }, "1",
                     "registered"},
        RegistryCase{"free", [](auto&) { return Reply::Status(404, R"({"errorCode":404})"); }, "0",
                     "available"},
        RegistryCase{"ratelimited",
                     [](auto&) {
                         return Reply::Status(429, "", {{"Retry-After", "30"}});
                     },
                     "?", "rate-limited"},
        RegistryCase{"servererror", [](auto&) { return Reply::Status(500, "oops"); }, "?", "status 500"},
        RegistryCase{"unavailable",
                     [](auto&) {
                         return Reply::Status(503, "", {{"Retry-After", "5"}});
                     },
                     "?", "status 503"},
        RegistryCase{"gone", [](auto&) { return Reply::Status(410); }, "?", "status 410"},
        RegistryCase{"stalled", [](auto&) { return Stalled(); }, "?", "time-out"},
        RegistryCase{"closed", [](auto&) { return Reply::Closed(); }, "?", "unreachable"},
        RegistryCase{"garbage",
                     [](auto&) { return Reply::Status(200, "{\"objectClassName\": \"domain\", "); }, "?",
                     "not a JSON object"},
        RegistryCase{"empty", [](auto&) { return Reply::Status(200); }, "?", "not a JSON object"},
        RegistryCase{"entity", [](auto&) { return Reply::Status(200, R"({"objectClassName":"entity"})"); },
                     "?", "not a domain object"},
        RegistryCase{"othername",
                     [](auto&) { return Reply::Status(200, ServiceHarness::DomainJson("other.test")); }, "?",
                     "another name"},
        RegistryCase{"huge", [](auto&) { return Endless(); }, "?", "too large"},
        RegistryCase{"tohttp",
                     [](auto& canary) { return Reply::Redirect(canary.Url("/rdap/domain/tohttp.test")); },
                     "?", "scheme other than https"},
        RegistryCase{"tohttps",
                     [](auto& canary) {
                         return Reply::Redirect("https://127.0.0.1:" + std::to_string(canary.Port()) + "/x",
                                                301);
                     },
                     "?", "loopback"},
        RegistryCase{"tolocalhost",
                     [](auto& canary) {
                         return Reply::Redirect("https://localhost:" + std::to_string(canary.Port()) + "/x",
                                                307);
                     },
                     "?", "loopback"},
        // "127.1" is no IP literal in a URL, yet resolves to 127.0.0.1: caught at connect time.
        RegistryCase{"toshortloopback",
                     [](auto& canary) {
                         return Reply::Redirect("https://127.1:" + std::to_string(canary.Port()) + "/x", 308);
                     },
                     "?", "loopback"},
        RegistryCase{"toprivate", [](auto&) { return Reply::Redirect("https://10.20.30.40/x", 302); }, "?",
                     "private"},
        RegistryCase{"tolinklocal", [](auto&) { return Reply::Redirect("https://[fe80::1]/x", 302); }, "?",
                     "link-local"},
        RegistryCase{"nolocation", [](auto&) { return Reply::Status(302); }, "?", "without a target"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Service, UnreachableRegistryIsUndecided) {
    ServiceHarness service;
    const HttpAnswer answer = service.Check("example.down");
    EXPECT_EQ(FirstLine(answer.body), "?");
    EXPECT_NE(SecondLine(answer.body).find("unreachable"), std::string::npos) << answer.body;
}

TEST(Service, BaseUrlWithoutTrailingSlashGetsOne) {
    ServiceHarness service;
    service.registry().Script("/bare/domain/example.noslash",
                              Reply::Status(200, ServiceHarness::DomainJson("example.noslash")));
    EXPECT_EQ(FirstLine(service.Check("example.noslash").body), "1");
    // The server's canary (nic.noslash) is asked at its first use, beside the name itself.
    std::vector<std::string> paths;
    for (const auto& request : service.registry().Requests()) {
        paths.push_back(request.path);
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/bare/domain/example.noslash", "/bare/domain/nic.noslash"}));
}

// A bootstrap that names internal hosts gets no request to any of them, the first one included;
// "127.1" is no address literal, so only the check at connect time can catch it. The tests'
// flag still lets the loopback registry named by its address through.
TEST(Service, NoRegistryRequestGoesToAnInternalAddress) {
    FixtureServer registry;
    const std::string port = std::to_string(registry.Port());
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kalvora-internal-test-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    const std::string bootstrap = R"({"publication":"2026-01-30T00:00:01Z","services":[)"
                                  R"([["named"],["https://127.1:)" +
                                  port +
                                  R"(/rdap/"]],)"
                                  R"([["lan"],["https://10.0.0.1/rdap/"]],)"
                                  R"([["lh"],["https://localhost:)" +
                                  port +
                                  R"(/rdap/"]],)"
                                  R"([["test"],[")" +
                                  registry.Url("/rdap/") + R"("]]]})";
    std::ofstream(folder / "dns.json") << bootstrap;
    ServiceHarness service(
        [&](service::Config& config) { config.bootstrapPath = (folder / "dns.json").string(); });
    struct Row {
        const char* name;
        const char* expected;  // the second line of the answer
    };
    for (const Row& row : {
             Row{"a.named", "registry unreachable: a loopback, private or link-local address is not used"},
             Row{"a.lan",
                 "the registry of .lan is listed at https://10.0.0.1/rdap/: a loopback, private or "
                 "link-local address is not used"},
             Row{"a.lh",
                 "the registry of .lh is listed at https://localhost:PORT/rdap/: a loopback, private "
                 "or link-local address is not used"},
             Row{"a.test", "available"},
         }) {
        SCOPED_TRACE(row.name);
        const std::string answer = service.Check(row.name).body;
        EXPECT_EQ(FirstLine(answer), std::string(row.name) == "a.test" ? "0" : "?");
        EXPECT_EQ(SecondLine(answer), std::regex_replace(row.expected, std::regex("PORT"), port));
    }
    ASSERT_EQ(registry.RequestCount(), 1u);
    EXPECT_EQ(registry.Requests()[0].path, "/rdap/domain/a.test");
    const auto status = boost::json::parse(service.Get("/status").body).at("bootstrap");
    EXPECT_EQ(status.at("internal_entry_count").to_number<int>(), 2);
    EXPECT_EQ(status.at("internal_entries").at(0).at("url").as_string(), "https://10.0.0.1/rdap/");
    EXPECT_EQ(status.at("source").as_string(), "file dns.json");  // no folder: it may name the user
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Names as the app sends them (percent-encoded). Refused names never reach the registry.
TEST(Service, NamesAreNormalisedOrRefusedBeforeAnyRegistryRequest) {
    struct Row {
        std::string query;  // the encoded value of "url"
        std::string asked;  // the registry path expected, or "" when refused
    };
    const std::string label63(63, 'a');
    const std::string longName =
        label63 + "." + label63 + "." + label63 + "." + std::string(57, 'b') + ".test";
    ASSERT_EQ(longName.size(), 254u);
    const std::vector<Row> rows{
        {"Example.TEST", "/rdap/domain/example.test"},
        {"b%C3%BCcher.de", "/rdap/domain/xn--bcher-kva.de"},
        {"%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.%D1%80%D1%84", "/rdap/domain/xn--e1afmkfd.xn--p1ai"},
        {label63 + ".test", "/rdap/domain/" + label63 + ".test"},
        {label63 + "a.test", ""},
        {longName, ""},
        {"a..test", ""},
        {".test", ""},
        {"a.test.", "/rdap/domain/a.test"},  // the root dot written out
        {"a.test..", ""},
        {"test", ""},
        {"", ""},
        {"a%0D%0Ab.test", ""},
        {"ab.test%0D%0AHost:%20evil", ""},
        {"a%00b.test", ""},
        {"a%20b.test", ""},
        {"a%26b.test", ""},
        {"a%2fb.test", ""},
        {"a%2Fb.test", ""},
        {"_x.test", ""},
        {"-ab.test", ""},
        {"xn--a.test", ""},
        {"example.unknowntld", ""},
        {"%3Cscript%3E.test", ""},
    };
    ServiceHarness service;
    for (const Row& row : rows) {
        SCOPED_TRACE("url=" + row.query);
        service.registry().ClearRequests();
        const HttpAnswer answer = service.Check(row.query);
        EXPECT_EQ(answer.status, 200);
        if (row.asked.empty()) {
            EXPECT_EQ(FirstLine(answer.body), "?");
            EXPECT_FALSE(SecondLine(answer.body).empty());
            EXPECT_EQ(service.registry().RequestCount(), 0u);
        } else {
            EXPECT_EQ(FirstLine(answer.body), "0");  // the fake registry has no such name: 404
            ASSERT_EQ(service.registry().RequestCount(), 1u);
            EXPECT_EQ(service.registry().Requests()[0].path, row.asked);
        }
    }
    service.registry().ClearRequests();
    EXPECT_EQ(FirstLine(service.Get("/whois/c.php?r=5").body), "?");
    EXPECT_EQ(service.registry().RequestCount(), 0u);
}

// Arrival times of the registry's requests.
struct Arrivals {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
    void Add() {
        std::lock_guard lock(mutex);
        times.push_back(std::chrono::steady_clock::now());
    }
};

TEST(Service, RetryAfterHoldsBackTheNextRequestToThatRegistry) {
    ServiceHarness service;
    Arrivals arrivals;
    service.registry().Script(ServiceHarness::RegistryPath("first.test"), [&](const RecordedRequest&) {
        arrivals.Add();
        return Reply::Status(429, "", {{"Retry-After", "1"}});
    });
    service.registry().Script(ServiceHarness::RegistryPath("second.test"), [&](const RecordedRequest&) {
        arrivals.Add();
        return Reply::Status(200, ServiceHarness::DomainJson("second.test"));
    });
    EXPECT_EQ(FirstLine(service.Check("first.test").body), "?");
    EXPECT_EQ(FirstLine(service.Check("second.test").body), "1");
    ASSERT_EQ(arrivals.times.size(), 2u);
    EXPECT_GE(arrivals.times[1] - arrivals.times[0], 950ms);
}

TEST(Service, LongRetryAfterAnswersUndecidedAtOnceWithTheTimeLeft) {
    ServiceHarness service;
    service.registry().Script(ServiceHarness::RegistryPath("first.test"),
                              Reply::Status(429, "", {{"Retry-After", "15"}}));
    EXPECT_EQ(FirstLine(service.Check("first.test").body), "?");
    const auto asked = std::chrono::steady_clock::now();
    const HttpAnswer second = service.Check("second.test");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, service::kLongestHold) << "not held for the pause";
    EXPECT_EQ(FirstLine(second.body), "?");
    EXPECT_TRUE(std::regex_search(
        SecondLine(second.body),
        std::regex("^rate-limited: 127\\.0\\.0\\.1:\\d+ asked us to wait, retry in 1[345] s$")))
        << second.body;
    EXPECT_EQ(service.registry().RequestCount(), 1u);
}

// 40 names for one registry at once under the default pacing (1 a second, 3 at once): those whose
// slot comes within the longest hold are asked in turn, the rest are answered "?" at once, naming
// our own pacing; nobody is held past the longest hold.
TEST(Service, PacingBacklogAnswersAtOnceWhatCannotGoSoon) {
    ServiceHarness service([](service::Config& config) {
        config.rate = 1;
        config.burst = 3;
    });
    constexpr int kNames = 40;
    struct Answer {
        std::string body;
        std::chrono::steady_clock::duration took{};
    };
    std::vector<Answer> answers(kNames);
    std::vector<std::thread> clients;
    for (int i = 0; i < kNames; ++i) {
        clients.emplace_back([&service, &answers, i] {
            const auto start = std::chrono::steady_clock::now();
            answers[i].body = service.Check("n" + std::to_string(i) + ".test").body;
            answers[i].took = std::chrono::steady_clock::now() - start;
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    std::size_t decided = 0;
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.body);
        EXPECT_LT(answer.took, service::kLongestHold + 3s);
        if (FirstLine(answer.body) == "0") {
            ++decided;
            continue;
        }
        ASSERT_EQ(FirstLine(answer.body), "?");
        EXPECT_TRUE(
            std::regex_search(SecondLine(answer.body),
                              std::regex("^rate-limited: our own pacing of requests to 127\\.0\\.0\\.1:\\d+, "
                                         "retry in \\d+ s$")));
        EXPECT_LT(answer.took, service::kLongestHold) << "answered at once, not at the end of a wait";
    }
    EXPECT_EQ(decided, service.registry().RequestCount());
    // The burst and one a second for the longest hold; a slow start may cost one.
    EXPECT_GE(decided, 6u);
    EXPECT_LE(decided, 10u);
}

TEST(Service, TokenBucketPacesOneRegistry) {
    ServiceHarness service([](service::Config& config) {
        config.rate = 4;
        config.burst = 1;
    });
    Arrivals arrivals;
    for (const char* name : {"a.test", "b.test", "c.test"}) {
        service.registry().Script(ServiceHarness::RegistryPath(name), [&](const RecordedRequest&) {
            arrivals.Add();
            return Reply::Status(404);
        });
        EXPECT_EQ(FirstLine(service.Check(name).body), "0");
    }
    ASSERT_EQ(arrivals.times.size(), 3u);
    EXPECT_GE(arrivals.times[2] - arrivals.times[0], 450ms);  // two more tokens at 4 per second
}

TEST(Service, CacheAnswersRepeatsButNeverKeepsUndecided) {
    ServiceHarness service;
    service.registry().Script(ServiceHarness::RegistryPath("taken.test"),
                              Reply::Status(200, ServiceHarness::DomainJson("taken.test")));
    service.registry().Script(ServiceHarness::RegistryPath("broken.test"), Reply::Status(500));
    for (const auto& [name, code, requests] : std::vector<std::tuple<std::string, std::string, std::size_t>>{
             {"taken.test", "1", 1}, {"free.test", "0", 1}, {"broken.test", "?", 2}}) {
        SCOPED_TRACE(name);
        service.registry().ClearRequests();
        EXPECT_EQ(FirstLine(service.Check(name).body), code);
        const HttpAnswer again = service.Check(name);
        EXPECT_EQ(FirstLine(again.body), code);
        EXPECT_EQ(service.registry().RequestCount(), requests);
        if (requests == 1) {
            EXPECT_NE(again.body.find("\ncache ("), std::string::npos) << again.body;
        }
    }
}

TEST(Service, ConcurrentChecksOfOneNameShareOneRequest) {
    ServiceHarness service;
    Reply slow = Reply::Status(200, ServiceHarness::DomainJson("shared.test"));
    slow.delay = 300ms;
    service.registry().Script(ServiceHarness::RegistryPath("shared.test"), slow);
    std::vector<std::string> answers(4);
    std::vector<std::thread> clients;
    for (auto& answer : answers) {
        clients.emplace_back([&service, &answer] { answer = FirstLine(service.Check("shared.test").body); });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(answers, std::vector<std::string>(4, "1"));
    EXPECT_EQ(service.registry().RequestCount(), 1u);
}

TEST(Service, WhoisPageEscapesRegistryAndQueryValues) {
    ServiceHarness service;
    const std::string hostile = "<script>alert(1)</script>\"onmouseover=alert(2) x='y'";
    service.registry().Script(
        ServiceHarness::RegistryPath("hostile.test"),
        Reply::Status(200, ServiceHarness::DomainJson("hostile.test", hostile, "javascript:alert(3)")));

    const HttpAnswer page = service.Get("/services/whois?domain=hostile.test");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.contentType.find("text/html"), std::string::npos);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    EXPECT_EQ(page.body.find("\"onmouseover="), std::string::npos);
    EXPECT_EQ(page.body.find("javascript:"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;onmouseover=alert(2) x=&#39;y&#39;"),
              std::string::npos);
    for (const char* field :
         {"1995-08-14T04:00:00Z", "2030-08-13T04:00:00Z", "2024-08-14T07:01:34Z",
          "client transfer prohibited", "A.IANA-SERVERS.NET", "https://rdap.example/domain/"}) {
        EXPECT_NE(page.body.find(field), std::string::npos) << field;
    }

    const HttpAnswer refused = service.Get("/services/whois?domain=%3Cscript%3Ex%22%3E.test");
    EXPECT_EQ(refused.body.find("<script>"), std::string::npos);
    EXPECT_NE(refused.body.find("&lt;script&gt;x&quot;&gt;.test"), std::string::npos);

    EXPECT_NE(service.Get("/services/whois?domain=free.test").body.find("available"), std::string::npos);
}

TEST(Service, EndpointsTheAppUses) {
    ServiceHarness service([](service::Config& config) {
        config.latestVersion = "1.07";
        config.contactEmail = "help@kalvora.example";
    });
    struct Row {
        std::string target;
        int status;
        std::string contains;
    };
    for (const Row& row : std::vector<Row>{
             {"/whois/v.php?app=kalvora&r=31999", 200, "1.07\n"},
             {"/whois/v.php?app=other&r=1", 404, ""},
             {"/whois/v.php?r=1", 404, ""},
             {"/", 200, "help@kalvora.example"},
             {"/products/kalvora", 200, "help@kalvora.example"},
             {"/healthz", 200, "ok"},
             {"/nothing/here", 404, ""},
         }) {
        SCOPED_TRACE(row.target);
        const HttpAnswer answer = service.Get(row.target);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_NE(answer.body.find(row.contains), std::string::npos);
    }
    EXPECT_EQ(service.Get("/whois/v.php?app=kalvora&r=1").body, "1.07\n");
    const HttpAnswer head = HttpGet(service.port(), "/whois/v.php?app=kalvora", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    const HttpAnswer post = HttpGet(service.port(), "/whois/c.php?url=a.test", "POST");
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.allow, "GET, HEAD");
    EXPECT_EQ(service.registry().RequestCount(), 0u);
}

// With one serving thread, a client that trickles its request and a registry lookup that has
// not come back must not keep other clients waiting: the registry below answers only after the
// other requests were served.
TEST(Service, SlowClientsAndPendingLookupsHoldNoServingThread) {
    ServiceHarness service([](service::Config& config) {
        config.threads = 1;
        config.registryTimeout = 20s;
    });
    std::promise<void> release;
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> lookupStarted = entered->get_future();
    std::shared_future<void> released = release.get_future().share();
    service.registry().Script(ServiceHarness::RegistryPath("slow.test"),
                              [released, entered](const RecordedRequest&) {
                                  entered->set_value();
                                  released.wait_for(15s);
                                  return Reply::Status(404);
                              });

    boost::asio::io_context io;
    boost::asio::ip::tcp::socket trickler(io);
    trickler.connect({boost::asio::ip::make_address("127.0.0.1"), service.port()});
    boost::asio::write(trickler, boost::asio::buffer(std::string("GET /heal")));
    std::string slowAnswer;
    std::thread lookup([&] { slowAnswer = FirstLine(service.Check("slow.test").body); });
    ASSERT_EQ(lookupStarted.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(service.Get("/healthz").status, 200);
    EXPECT_EQ(FirstLine(service.Check("bad_name.test").body), "?");
    release.set_value();
    lookup.join();
    EXPECT_EQ(slowAnswer, "0");
}

}  // namespace
}  // namespace kalvora::test
