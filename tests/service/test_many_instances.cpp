// Three instances of the service sharing one Redis behind nginx, all on loopback ports the test
// starts: a real redis-server, a real nginx, and a fake registry that records when each name was
// asked. Shared answers, one question per name across instances, one pacing per outgoing address,
// and Redis stopped and killed mid-run.
#include "service/service.h"
#include "tests/service/api_client.h"
#include "tests/service/daemon.h"
#include "tests/service/http_get.h"
#include "tests/service/service_harness.h"
#include "tests/support/fixture_server.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <thread>
#include <vector>

namespace kalvora::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Names starting with "free" are free at the fake registry, every other name is taken.
bool IsFree(const std::string& name) {
    return name.rfind("free", 0) == 0;
}

std::vector<std::string> Names(const std::string& stem, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back((i % 4 == 0 ? "free-" : "") + stem + std::to_string(i) + ".test");
    }
    return names;
}

// The shipped nginx site on loopback: its first listen line on 127.0.0.1:`listenPort` (the others
// dropped), its upstream servers the given instances with the shipped parameters; the rest as shipped.
std::string LoopbackSite(std::uint16_t listenPort, const std::vector<std::uint16_t>& instancePorts) {
    std::ifstream in(KALVORA_NGINX_SITE);
    if (!in) {
        throw std::runtime_error("cannot read " KALVORA_NGINX_SITE);
    }
    static const std::regex server(R"(^(\s*server\s+)127\.0\.0\.1:\d+(.*)$)");
    static const std::regex listen(R"(^(\s*listen\s+)\S+;\s*$)");
    std::string site;
    bool servers = false;
    bool listening = false;
    for (std::string line; std::getline(in, line);) {
        std::smatch part;
        if (std::regex_match(line, part, server)) {
            for (const std::uint16_t port : instancePorts) {
                if (!servers) {
                    site += part[1].str() + "127.0.0.1:" + std::to_string(port) + part[2].str() + "\n";
                }
            }
            servers = true;
        } else if (std::regex_match(line, part, listen)) {
            if (!listening) {
                site += part[1].str() + "127.0.0.1:" + std::to_string(listenPort) + ";\n";
            }
            listening = true;
        } else {
            site += line + "\n";
        }
    }
    if (!servers || !listening) {
        throw std::runtime_error(KALVORA_NGINX_SITE " has no upstream server or no listen line");
    }
    return site;
}

struct Pacing {
    double rate = 1000;  // high enough never to hold a check back, unless a test says otherwise
    double burst = 1000;
};

class Fleet {
public:
    explicit Fleet(Pacing pacing) {
        if (!FindProgram("redis-server") || !FindProgram("nginx")) {
            throw std::runtime_error("redis-server and nginx are needed (scripts/install-deps.sh)");
        }
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / ("kalvora-fleet-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        redisPort_ = FreeLoopbackPort();
        StartRedis();
        const std::string bootstrap =
            R"({"version":"1.0","services":[[["test"],[")" + registry_.Url("/rdap/") + R"("]]]})";
        std::ofstream(folder_ / "dns.json") << bootstrap;
        for (int i = 0; i < 3; ++i) {
            service::Config config;
            config.listenHost = "127.0.0.1";
            config.listenPort = 0;
            config.bootstrapPath = (folder_ / "dns.json").string();
            config.bootstrapRefresh = false;
            config.bootstrapUrl = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/dns.json";
            config.cachePath = (folder_ / ("cache" + std::to_string(i)) / "answers.sqlite").string();
            config.allowHttpLoopback = true;
            config.rate = pacing.rate;
            config.burst = pacing.burst;
            config.registryTimeout = 5000ms;
            config.accessLog = false;
            config.whoisOnlyOverridden = true;
            config.dnsEnabled = false;
            config.redisHost = "127.0.0.1";
            config.redisPort = redisPort_;
            // Generous on a loaded test machine: a slow moment must not read as an outage.
            config.redisTimeout = 2000ms;
            std::string error;
            auto instance = service::Service::Create(config, error);
            if (!instance) {
                throw std::runtime_error("instance did not start: " + error);
            }
            instance->Start();
            instances_.push_back(std::move(instance));
        }
        StartNginx();
    }

    ~Fleet() {
        nginx_.reset();
        instances_.clear();
        redis_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void StartRedis() {
        redis_ = std::make_unique<Daemon>(
            std::vector<std::string>{*FindProgram("redis-server"), "--port", std::to_string(redisPort_),
                                     "--bind", "127.0.0.1", "--save", "", "--appendonly", "no", "--dir",
                                     folder_.string()},
            folder_ / "redis.log");
        if (!WaitForListener(redisPort_)) {
            throw std::runtime_error("redis-server did not start:\n" + redis_->Log());
        }
    }

    Daemon& redis() { return *redis_; }
    void DropRedis() { redis_.reset(); }
    std::uint16_t port(int instance) const { return instances_.at(instance)->Port(); }
    std::uint16_t nginxPort() const { return nginxPort_; }

    // The registry answers `names` after `delay`, so concurrent checks overlap.
    void Serve(const std::vector<std::string>& names, std::chrono::milliseconds delay = 100ms) {
        for (const std::string& name : names) {
            registry_.Script(ServiceHarness::RegistryPath(name), [this, name, delay](const RecordedRequest&) {
                {
                    std::lock_guard lock(mutex_);
                    ++asked_[name];
                    times_.push_back(Clock::now());
                }
                Reply reply;
                reply.delay = delay;
                if (IsFree(name)) {
                    reply.status = 404;
                } else {
                    reply.body = ServiceHarness::DomainJson(name);
                    reply.headers.push_back({"Content-Type", "application/rdap+json"});
                }
                return reply;
            });
        }
    }

    int Asked(const std::string& name) {
        std::lock_guard lock(mutex_);
        return asked_[name];
    }
    std::vector<Clock::time_point> Times() {
        std::lock_guard lock(mutex_);
        return times_;
    }

    // The "redis" member of an instance's /status: "shared" or "alone".
    std::string RedisState(int instance) {
        const HttpAnswer answer = HttpGet(port(instance), "/status");
        boost::system::error_code ec;
        const auto root = boost::json::parse(answer.body, ec);
        if (ec || !root.is_object() || !root.as_object().contains("redis")) {
            return "no redis section";
        }
        return std::string(root.at("redis").at("state").as_string());
    }
    bool AllInState(const std::string& state, std::chrono::seconds within = 30s) {
        const auto deadline = Clock::now() + within;
        while (Clock::now() < deadline) {
            if (RedisState(0) == state && RedisState(1) == state && RedisState(2) == state) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    void StartNginx() {
        nginxPort_ = FreeLoopbackPort();
        std::vector<std::uint16_t> ports;
        for (int i = 0; i < 3; ++i) {
            ports.push_back(port(i));
        }
        std::ofstream(folder_ / "site.conf") << LoopbackSite(nginxPort_, ports);
        const std::string dir = folder_.string();
        std::ofstream conf(folder_ / "nginx.conf");
        conf << "worker_processes 1;\ndaemon off;\npid " << dir << "/nginx.pid;\nerror_log " << dir
             << "/nginx-error.log;\n"
             << (geteuid() == 0 ? "user root;\n" : "") << "events { worker_connections 1024; }\n"
             << "http {\n  access_log off;\n"
             << "  client_body_temp_path " << dir << "/nginx-body;\n  proxy_temp_path " << dir
             << "/nginx-proxy;\n  include " << dir << "/site.conf;\n}\n";
        conf.close();
        nginx_ = std::make_unique<Daemon>(std::vector<std::string>{*FindProgram("nginx"), "-p", dir, "-c",
                                                                   (folder_ / "nginx.conf").string()},
                                          folder_ / "nginx.log");
        if (!WaitForListener(nginxPort_)) {
            throw std::runtime_error("nginx did not start:\n" + nginx_->Log());
        }
    }

    FixtureServer registry_;
    std::filesystem::path folder_;
    std::uint16_t redisPort_ = 0;
    std::uint16_t nginxPort_ = 0;
    std::unique_ptr<Daemon> redis_;
    std::vector<std::unique_ptr<service::Service>> instances_;
    std::unique_ptr<Daemon> nginx_;
    std::mutex mutex_;
    std::map<std::string, int> asked_;
    std::vector<Clock::time_point> times_;
};

HttpAnswer Check(std::uint16_t port, const std::string& name) {
    return HttpGet(port, "/whois/c.php?url=" + name + "&r=1");
}

std::string Expected(const std::string& name) {
    return IsFree(name) ? "0" : "1";
}

TEST(ManyInstances, AnswerLearntThroughOneIsServedByTheOthers) {
    Fleet fleet({});
    const std::vector<std::string> names = {"shared.test", "free-shared.test"};
    fleet.Serve(names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const HttpAnswer first = Check(fleet.port(0), name);
        EXPECT_EQ(FirstLine(first.body), Expected(name));
        for (int other : {1, 2}) {
            const HttpAnswer answer = Check(fleet.port(other), name);
            EXPECT_EQ(FirstLine(answer.body), Expected(name));
            EXPECT_NE(answer.body.find("cache ("), std::string::npos) << answer.body;
        }
        EXPECT_EQ(fleet.Asked(name), 1);
    }
    EXPECT_EQ(fleet.RedisState(1), "shared");
}

TEST(ManyInstances, ThirtyClientsAskingTheSameNamesCostOneRegistryRequestEach) {
    Fleet fleet({});
    const auto names = Names("crowd", 40);
    fleet.Serve(names);
    std::vector<std::thread> clients;
    std::mutex mutex;
    std::vector<std::string> wrong;
    for (int client = 0; client < 30; ++client) {
        clients.emplace_back([&, client] {
            auto order = names;
            std::shuffle(order.begin(), order.end(), std::mt19937(client));
            for (const std::string& name : order) {
                const HttpAnswer answer = Check(fleet.nginxPort(), name);
                if (FirstLine(answer.body) != Expected(name)) {
                    std::lock_guard lock(mutex);
                    wrong.push_back(name + ": " + std::to_string(answer.status) + " " + answer.body);
                }
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong answers, the first: " << wrong.front();
    for (const std::string& name : names) {
        EXPECT_EQ(fleet.Asked(name), 1) << name;
    }
}

// nginx refuses a body over 1 MiB unless the site says more; a batch of 10,000 names may be 4 MiB.
TEST(ManyInstances, BatchOverOneMebibytePassesTheSite) {
    Fleet fleet({});
    // Long names under a TLD without RDAP: each is answered at once, with no registry to wait for.
    const std::string label(58, 'x');  // with the number, 63 characters at most
    std::string body = "[";
    for (int i = 0; i < 10000; ++i) {
        body += (i ? ",\"" : "\"") + label + "." + label + std::to_string(i) + ".nordap\"";
    }
    body += "]";
    ASSERT_GT(body.size(), 1024u * 1024u);
    const ApiAnswer answer = ApiRequest(fleet.nginxPort(), "POST", "/v1/check", "application/json", body);
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
    EXPECT_EQ(Lines(answer.body).size(), 10000u);
}

TEST(ManyInstances, ThreeInstancesKeepOneRegistryRate) {
    const Pacing pacing{8, 2};
    Fleet fleet(pacing);
    std::vector<std::vector<std::string>> perInstance;
    std::vector<std::string> all;
    for (int i = 0; i < 3; ++i) {
        perInstance.push_back(Names("paced" + std::to_string(i) + "-", 40));
        all.insert(all.end(), perInstance.back().begin(), perInstance.back().end());
    }
    fleet.Serve(all, 0ms);
    std::atomic<int> decided{0};
    std::atomic<int> falseFree{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i) {
        for (int part = 0; part < 4; ++part) {
            clients.emplace_back([&, i, part] {
                for (std::size_t n = part; n < perInstance[i].size(); n += 4) {
                    const std::string& name = perInstance[i][n];
                    const std::string code = FirstLine(Check(fleet.port(i), name).body);
                    decided += code == Expected(name) ? 1 : 0;
                    falseFree += code == "0" && !IsFree(name) ? 1 : 0;
                }
            });
        }
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(falseFree, 0);
    auto times = fleet.Times();
    std::sort(times.begin(), times.end());
    ASSERT_GT(times.size(), 2u);
    EXPECT_EQ(static_cast<int>(times.size()), decided.load());
    // In any stretch between two requests, no more than the burst plus the rate over that stretch.
    // A quarter second of slack: a request reaches the registry a little after its slot.
    for (std::size_t i = 0; i < times.size(); ++i) {
        for (std::size_t j = i + 1; j < times.size(); ++j) {
            const double seconds = std::chrono::duration<double>(times[j] - times[i]).count();
            const double allowed = pacing.burst + pacing.rate * (seconds + 0.25);
            ASSERT_LE(static_cast<double>(j - i + 1), allowed)
                << (j - i + 1) << " requests within " << seconds << " s";
        }
    }
}

TEST(ManyInstances, RedisStoppedThenKilledThenBack) {
    Fleet fleet({});
    const auto known = Names("known", 8);
    const auto during = Names("during", 24);
    const auto after = Names("after", 3);
    fleet.Serve(known);
    fleet.Serve(during);
    fleet.Serve(after);
    for (const std::string& name : known) {
        ASSERT_EQ(FirstLine(Check(fleet.port(0), name).body), Expected(name));
    }

    // Redis away, every answer is still the registry's: none is "?", none "0" for a taken name.
    std::vector<std::string> wrong;
    auto askAll = [&](const std::vector<std::string>& names) {
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::string code = FirstLine(Check(fleet.port(static_cast<int>(n % 3)), names[n]).body);
            const std::string viaNginx = FirstLine(Check(fleet.nginxPort(), names[n]).body);
            for (const std::string& got : {code, viaNginx}) {
                if (got != Expected(names[n])) {
                    wrong.push_back(names[n] + " answered " + got);
                }
            }
        }
    };
    fleet.redis().Signal(SIGSTOP);
    askAll({during.begin(), during.begin() + 12});
    askAll(known);
    EXPECT_TRUE(fleet.AllInState("alone")) << "after SIGSTOP";
    fleet.redis().Kill();
    askAll({during.begin() + 12, during.end()});
    EXPECT_EQ(fleet.RedisState(0), "alone");
    EXPECT_TRUE(wrong.empty()) << wrong.front();

    fleet.DropRedis();
    fleet.StartRedis();
    ASSERT_TRUE(fleet.AllInState("shared")) << "after Redis came back";
    for (const std::string& name : after) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(FirstLine(Check(fleet.port(i), name).body), Expected(name)) << name;
        }
        EXPECT_EQ(fleet.Asked(name), 1) << name << " asked again although Redis is back";
    }
}

}  // namespace
}  // namespace kalvora::test
