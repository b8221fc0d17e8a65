// GET /metrics: the Prometheus text of a running service that has answered cached, registry, DNS,
// WHOIS and failing names through fake servers on loopback, checked with `promtool check metrics`
// (Debian's prometheus package), and counters that move as the test acts.
#include "service/http/request_counters.h"
#include "service/metrics/exposition.h"
#include "service/metrics/host_meter.h"
#include "tests/service/daemon.h"
#include "tests/service/fake_whois_server.h"
#include "tests/service/service_harness.h"
#include "tests/service/service_with_nsd.h"
#include "tests/support/fixture_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kalvora::test {
namespace {

// "name{labels}" → value, for every sample line of an exposition text.
std::map<std::string, double> Samples(const std::string& text) {
    // Splits at the last space, because label values may hold spaces themselves:
    // `kalvora_light{state="off"} 1` becomes the key `kalvora_light{state="off"}` with the value
    // 1. This relies on samples without a timestamp, which would otherwise be taken for the value.
    std::map<std::string, double> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.rfind(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos) {
            continue;
        }
        samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

// The sum of the samples of `name` whose labels hold every one of `labels` ("via=\"cache\"").
double SumOf(const std::map<std::string, double>& samples, const std::string& name,
             const std::vector<std::string>& labels) {
    // A family without samples sums to 0, so a counter that first appears after an action still
    // counts as grown. With no labels given, every sample of the name is added.
    double sum = 0;
    for (const auto& [key, value] : samples) {
        // The brace in the comparison keeps a name from matching longer ones: "kalvora_cache_hits"
        // does not pick up "kalvora_cache_hits_total".
        if (key != name && !key.starts_with(name + "{")) {
            continue;
        }
        bool all = true;
        for (const std::string& label : labels) {
            // A plain substring search over the whole key, so a label may be given in part:
            // "/guarded/" finds a server by a piece of its URL. The pieces can stand in any order.
            all = all && key.find(label) != std::string::npos;
        }
        sum += all ? value : 0;
    }
    return sum;
}

// promtool's verdict on `text`: empty when it passes its checks and lints, else what it said.
std::string PromtoolProblems(const std::string& text) {
    // The random number keeps test processes running side by side from overwriting each other's
    // file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("kalvora-metrics-" + std::to_string(std::random_device()()) + ".txt");
    // The temporary stream closes at the end of this statement, so promtool reads the complete
    // text.
    std::ofstream(file) << text;
    const std::string command = "promtool check metrics < '" + file.string() + "' 2>&1";
    std::string said;
    // Stays -1 when `popen` fails, so a promtool that could not be run is reported as a problem
    // and not as a pass.
    int status = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            said += buffer;
        }
        // `pclose` gives the wait status and not the plain exit code: on Linux an exit code of 1
        // shows up as 256 in the message.
        status = ::pclose(pipe);
    }
    std::filesystem::remove(file);
    // Exit code 0 is not enough: anything promtool prints, on either stream, counts as a problem
    // as well.
    return status == 0 && said.empty() ? std::string() : "exit " + std::to_string(status) + ": " + said;
}

bool HavePromtool() {
    // `command -v` makes the shell look the program up without running it; its exit code is 0 when
    // the program is found.
    return std::system("command -v promtool > /dev/null 2>&1") == 0;
}

// Has to be a macro, because GTEST_SKIP returns from the function it stands in; inside a helper
// function it would leave only the helper and the test would go on.
#define REQUIRE_PROMTOOL()                                                                 \
    if (!HavePromtool()) {                                                                 \
        GTEST_SKIP() << "promtool is not installed (scripts/install-deps.sh installs it)"; \
    }

// Two sections add the same family separately and `Render` has to merge them, since the text
// format allows one TYPE line per name. The first label value holds a quote, a backslash and a
// newline, the three characters the format escapes. The state set writes a sample for each state,
// 1 for the current one and 0 for the other.
TEST(MetricsText, FamiliesOfSeveralSectionsShareOneHeadAndLabelValuesAreEscaped) {
    REQUIRE_PROMTOOL();
    service::metrics::MetricsReport report;
    report.Add([](service::metrics::Families& out) {
        service::metrics::AddCounter(out, "kalvora_things_total", "Things.", {{"kind", "a\"b\\c\nd"}}, 1);
    });
    report.Add([](service::metrics::Families& out) {
        service::metrics::AddCounter(out, "kalvora_things_total", "Things.", {{"kind", "plain"}}, 2);
        service::metrics::AddStateSet(out, "kalvora_light", "The light.", {}, {"on", "off"}, "off");
    });
    const std::string text = report.Render();
    EXPECT_NE(text.find(R"(kalvora_things_total{kind="a\"b\\c\nd"} 1)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(kalvora_things_total{kind="plain"} 2)"), std::string::npos) << text;
    EXPECT_EQ(text.find("# TYPE kalvora_things_total counter"),
              text.rfind("# TYPE kalvora_things_total counter"))
        << "one TYPE line per family:\n"
        << text;
    EXPECT_NE(text.find(R"(kalvora_light{state="on"} 0)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(kalvora_light{state="off"} 1)"), std::string::npos) << text;
    EXPECT_EQ(PromtoolProblems(text), "") << text;
}

TEST(MetricsLabels, ClientsAndRegistriesCannotMakeNewSeries) {
    // Label values must come from a fixed list, or each new path or name would add a series for
    // good. The query is cut off and the domain name replaced by {name}; "/v1/checks" shows that
    // the path has to match as a whole and not by its beginning.
    const std::pair<const char*, const char*> routes[] = {
        {"/whois/c.php?url=aa.com&r=5", "/whois/c.php"},
        {"/v1/domains/b%C3%BCcher.de", "/v1/domains/{name}"},
        {"/v1/domains/another.test", "/v1/domains/{name}"},
        {"/v1/check", "/v1/check"},
        {"/v1/checks", "other"},
        {"/status?verbose", "/status"},
        {"/metrics", "/metrics"},
        {"/", "/"},
        {"/random/path/of/a/scanner", "other"},
        {"", "other"},
    };
    for (const auto& [target, label] : routes) {
        // `RouteOf` gives an index into `kRouteLabels`, so the comparison covers both the choice
        // of route and the order of the labels.
        EXPECT_EQ(service::http::kRouteLabels[service::http::RouteOf(target)], label) << target;
    }
    // Some codes keep their own label and the others fall back to their class: 200 stays "200" but
    // 201 becomes "2xx". Numbers outside the HTTP classes, such as 0 and 999, share "other".
    const std::pair<long, const char*> statuses[] = {{200, "200"}, {404, "404"}, {429, "429"},
                                                     {201, "2xx"}, {302, "3xx"}, {418, "4xx"},
                                                     {503, "5xx"}, {0, "other"}, {999, "other"}};
    for (const auto& [status, label] : statuses) {
        EXPECT_EQ(service::metrics::RdapAnswerLabel(status), label) << status;
    }
}

// .test is delegated in NSD for taken.test only; other TLDs are not NSD's, so it refuses them.
const std::string kTestZone = NsdServer::Zone("test", "taken.test. IN NS ns1.example.net.\n");

// One action of the test and the samples (a name and parts of its labels) that must grow by it.
struct Growth {
    std::string name;
    // Parts of the key that one sample must hold all together; samples that hold them are added up
    // before the comparison.
    std::vector<std::string> labels;
};
struct Action {
    const char* what;
    std::function<void(ServiceHarness&)> act;
    // Each entry must become strictly larger, gauges such as `kalvora_cache_entries` included, so
    // an action has to change every sample it lists here.
    std::vector<Growth> grows;
};

// Runs the service against three fakes: the RDAP registry, NSD for DNS, and a WHOIS server for
// .eu. `whois_` is a member, so it exists before `SetUp` runs and its port can go into the
// configuration. The high WHOIS rate keeps pacing from holding up the canary and the check that
// follows it.
class MetricsScrape : public ServiceWithNsd {
protected:
    void SetUp() override {
        // Comes first so that no server is started for a test that will be skipped; a skip in
        // `SetUp` also keeps the test body from running.
        REQUIRE_PROMTOOL();
        StartWithZones({{"test", kTestZone}}, [this](service::Config& config) {
            config.whoisServers = {"eu=127.0.0.1:" + std::to_string(whois_.Port())};
            config.whoisRate = 1000;
            config.whoisBurst = 1000;
        });
    }

    std::string Scrape() {
        const HttpAnswer answer = service_->Get("/metrics");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentType, "text/plain; version=0.0.4; charset=utf-8");
        return answer.body;
    }

    FakeWhoisServer whois_;
};

// Runs the actions one by one against the same service and compares the scrapes before and after
// each. State carries over on purpose: the second action finds a cached answer only because the
// first one asked the registry. A new action belongs before the last one, unless it neither needs
// the registry's host nor minds the pause.
TEST_F(MetricsScrape, EveryActionMovesItsCountersAndTheTextPassesPromtool) {
    const std::string rdap = "protocol=\"rdap\"";
    const std::string whois = "protocol=\"whois\"";
    // .test and .guarded are served by the same fake registry, so they share this host label and
    // also a pause of that host.
    const std::string host = "host=\"" + service_->registry().HostPort() + "\"";
    // Returns an action and does not run the check itself. It can stand in the table directly, or
    // be called at once with `(s)` after a reply has been scripted.
    auto check = [](const char* name) { return [name](ServiceHarness& s) { s.Check(name); }; };
    // In this order: the 429 pauses the fake registry's host (.test and .guarded) for what follows.
    const std::vector<Action> actions = {
        {"a name the registry knows",
         [check](ServiceHarness& s) {
             // The reply is scripted before the check. known.test is not delegated in the test
             // zone, so the DNS step falls through and the question reaches the registry.
             s.registry().Script(ServiceHarness::RegistryPath("known.test"),
                                 Reply::Text(ServiceHarness::DomainJson("known.test")));
             check("known.test")(s);
         },
         {{"kalvora_verdicts_total", {"via=\"rdap\"", "verdict=\"taken\""}},
          {"kalvora_registry_requests_total", {rdap, host}},
          {"kalvora_registry_answers_total", {rdap, host, "answer=\"200\""}},
          {"kalvora_registry_request_duration_seconds_count", {rdap, host}},
          {"kalvora_registry_request_duration_seconds_bucket", {rdap, host, "le=\"+Inf\""}},
          {"kalvora_dns_checks_total", {"result=\"fell_through\""}},
          {"kalvora_cache_misses_total", {"cache=\"local\""}},
          {"kalvora_cache_entries", {}},
          {"kalvora_cache_file_writes_total", {"outcome=\"written\""}},
          {"kalvora_http_requests_total", {"route=\"/whois/c.php\"", "code=\"200\""}}}},
        {"the same name again, from the cache",
         check("known.test"),
         {{"kalvora_verdicts_total", {"via=\"cache\"", "verdict=\"taken\""}},
          {"kalvora_cache_hits_total", {"cache=\"local\""}}}},
        {"the same name through the JSON API",
         [](ServiceHarness& s) { s.Get("/v1/domains/known.test"); },
         {{"kalvora_verdicts_total", {"via=\"cache\"", "verdict=\"taken\""}},
          {"kalvora_http_requests_total", {"route=\"/v1/domains/{name}\"", "code=\"200\""}}}},
        {"a free name",
         [check](ServiceHarness& s) {
             s.registry().Script(ServiceHarness::RegistryPath("free.test"), Reply::Status(404));
             check("free.test")(s);
         },
         {{"kalvora_verdicts_total", {"via=\"rdap\"", "verdict=\"free\""}},
          {"kalvora_registry_answers_total", {rdap, "answer=\"404\""}}}},
        {"a delegated name",
         check("taken.test"),
         {{"kalvora_verdicts_total", {"via=\"dns\"", "verdict=\"taken\""}},
          {"kalvora_dns_checks_total", {"result=\"taken\""}}}},
        {"a registry that fails",
         [check](ServiceHarness& s) {
             // A 503 says nothing about the name, so the verdict must be undecided and not free,
             // while the answer is still counted under its class.
             s.registry().Script(ServiceHarness::RegistryPath("broken.test"), Reply::Status(503));
             check("broken.test")(s);
         },
         {{"kalvora_verdicts_total", {"via=\"rdap\"", "verdict=\"undecided\""}},
          {"kalvora_registry_answers_total", {rdap, "answer=\"5xx\""}}}},
        {"a registry that is down",
         check("nobody.down"),
         {{"kalvora_registry_answers_total", {rdap, "answer=\"failed\""}},
          {"kalvora_dns_checks_total", {"result=\"failed\""}}}},
        {"a server whose canary passes",
         [check](ServiceHarness& s) {
             // Both replies are needed: nic.guarded answers as registered, which passes the
             // canary, and only then does the 404 for new.guarded count as free.
             s.registry().Script("/guarded/domain/nic.guarded",
                                 Reply::Text(ServiceHarness::DomainJson("nic.guarded")));
             s.registry().Script("/guarded/domain/new.guarded", Reply::Status(404));
             check("new.guarded")(s);
         },
         {{"kalvora_canary_state", {rdap, "/guarded/", "state=\"passed\""}},
          {"kalvora_verdicts_total", {"via=\"rdap\"", "verdict=\"free\""}}}},
        {"a WHOIS name whose canary passes",
         [this, check](ServiceHarness& s) {
             // The same two steps over WHOIS: whois.eu is the registered name the canary looks
             // for, and the second name gets the not-found answer. Both are counted, which is why
             // the action expects "registered" as well as "not_found".
             whois_.Script("whois.eu", {WhoisFixture("eu_registered.txt"), WhoisAnswer::Mode::Whole, {}});
             // The name the recorded not-found answer was recorded for.
             whois_.Script("u34jedzcq.eu", {WhoisFixture("eu_available.txt"), WhoisAnswer::Mode::Whole, {}});
             check("u34jedzcq.eu")(s);
         },
         {{"kalvora_verdicts_total", {"via=\"whois\"", "verdict=\"free\""}},
          {"kalvora_registry_requests_total", {whois}},
          {"kalvora_registry_answers_total", {whois, "answer=\"not_found\""}},
          {"kalvora_registry_answers_total", {whois, "answer=\"registered\""}},
          {"kalvora_canary_state", {whois, "state=\"passed\""}}}},
        {"a refused name", check("not_a_name"), {{"kalvora_refused_names_total", {}}}},
        {"an unknown path",
         [](ServiceHarness& s) { s.Get("/wp-login.php"); },
         {{"kalvora_http_requests_total", {"route=\"other\"", "code=\"404\""}}}},
        {"a registry that asks us to wait",
         [check](ServiceHarness& s) {
             Reply limited = Reply::Status(429);
             limited.headers = {{"Retry-After", "120"}};
             s.registry().Script(ServiceHarness::RegistryPath("busy.test"), limited);
             check("busy.test")(s);
         },
         {{"kalvora_registry_answers_total", {rdap, "answer=\"429\""}},
          {"kalvora_registry_pauses_total", {rdap, host}},
          {"kalvora_registry_pause_seconds_total", {rdap, host}},
          {"kalvora_registry_paused", {rdap, host}}}},
    };
    // The last scrape of one action is the starting point of the next, so `text` is carried along
    // and not fetched again at the top of the loop.
    std::string text = Scrape();
    for (const Action& action : actions) {
        const auto before = Samples(text);
        action.act(*service_);
        // The service counts a request once its answer is written, which may be just after the test
        // has read that answer: the scrape is repeated until the counters show it (2 s at most).
        const auto grown = [&](const std::map<std::string, double>& now) {
            // The loop ends only when all listed samples have grown in the same scrape; a sample
            // missing from either scrape counts as 0.
            return std::all_of(action.grows.begin(), action.grows.end(), [&](const Growth& growth) {
                return SumOf(now, growth.name, growth.labels) > SumOf(before, growth.name, growth.labels);
            });
        };
        std::map<std::string, double> after;
        for (int tries = 0; tries < 100; ++tries) {
            text = Scrape();
            after = Samples(text);
            if (grown(after)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Checked again one by one, so that a failure after the last try names the sample that
        // stood still and shows the scrape.
        for (const Growth& growth : action.grows) {
            EXPECT_GT(SumOf(after, growth.name, growth.labels), SumOf(before, growth.name, growth.labels))
                << action.what << ": " << growth.name << " did not grow\n"
                << text;
        }
    }
    // Exactly the 120 s of the single Retry-After. A larger sum would mean that an earlier action,
    // such as the 503, had paused the host too.
    EXPECT_EQ(SumOf(Samples(text), "kalvora_registry_pause_seconds_total", {rdap, host}), 120) << text;
    EXPECT_EQ(PromtoolProblems(text), "") << text;
    for (const auto& [key, value] : Samples(text)) {
        EXPECT_TRUE(key.starts_with("kalvora_")) << key;
    }
}

// The check must still reach the registry and come back free, with the loss of Redis visible only
// in the metrics. The number of fallbacks is given as a minimum, because one check may turn to
// Redis more than once.
TEST(MetricsRedis, AnUnreachableRedisShowsTheInstanceAloneAndItsFallbacks) {
    REQUIRE_PROMTOOL();
    ServiceHarness service([](service::Config& config) {
        config.redisHost = "127.0.0.1";
        config.redisPort = FreeLoopbackPort();  // nothing listens there
    });
    service.registry().Script(ServiceHarness::RegistryPath("alone.test"), Reply::Status(404));
    service.Check("alone.test");
    const std::string text = service.Get("/metrics").body;
    const auto samples = Samples(text);
    EXPECT_EQ(SumOf(samples, "kalvora_redis_state", {"state=\"alone\""}), 1) << text;
    EXPECT_EQ(SumOf(samples, "kalvora_redis_state", {"state=\"shared\""}), 0) << text;
    EXPECT_GE(SumOf(samples, "kalvora_redis_fallbacks_total", {}), 1) << text;
    EXPECT_EQ(SumOf(samples, "kalvora_verdicts_total", {"via=\"rdap\"", "verdict=\"free\""}), 1)
        << "the check went on without Redis\n"
        << text;
    EXPECT_EQ(PromtoolProblems(text), "") << text;
}

TEST(MetricsBudget, AClientPastItsShareIsCountedAsARefusal) {
    ServiceHarness service([](service::Config& config) {
        config.budgetLoopback = true;  // the test's own client is on loopback
        // One token and 0.001 a second: the next token takes 1,000 s, so the second check finds
        // the budget empty however slowly the test runs.
        config.clientRate = 0.001;
        config.clientBurst = 1;
    });
    service.registry().Script(ServiceHarness::RegistryPath("first.test"), Reply::Status(404));
    // This name would be free if the registry were asked, so the "?" below can come only from the
    // spent budget.
    service.registry().Script(ServiceHarness::RegistryPath("second.test"), Reply::Status(404));
    service.Check("first.test");
    EXPECT_EQ(FirstLine(service.Check("second.test").body), "?");
    const auto samples = Samples(service.Get("/metrics").body);
    EXPECT_EQ(SumOf(samples, "kalvora_client_budget_refusals_total", {}), 1);
    EXPECT_EQ(SumOf(samples, "kalvora_verdicts_total", {"verdict=\"undecided\""}), 1);
    // Without labels the sum covers every protocol and host, so the 1 stands for first.test alone.
    EXPECT_EQ(SumOf(samples, "kalvora_registry_requests_total", {}), 1) << "a refused check asks nobody";
}

}  // namespace
}  // namespace kalvora::test
