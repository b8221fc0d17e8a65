// kalvora-service as a process: help, bad flags, access log, clean stop on SIGTERM and SIGINT.
#include "tests/service/http_get.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace kalvora::service::rdap {
extern const std::string_view kIanaRdapDnsJson;
}

namespace kalvora::test {
namespace {

using namespace std::chrono_literals;

// kalvora-service as a child process.
class Child : public ChildProcess {
public:
    // `softFiles`/`hardFiles` > 0: the child's limit of open files.
    explicit Child(std::vector<std::string> args, rlim_t softFiles = 0, rlim_t hardFiles = 0)
        : ChildProcess(KALVORA_SERVICE_BINARY, KeepOnLoopback(std::move(args)), softFiles, hardFiles) {}

private:
    // The service's defaults reach the internet (the bootstrap refresh, the TLDs' name servers, WHOIS
    // servers): every child is kept on loopback unless its test sets that flag itself.
    static std::vector<std::string> KeepOnLoopback(std::vector<std::string> args) {
        const auto has = [&](std::string_view flag) {
            return std::find(args.begin(), args.end(), flag) != args.end();
        };
        if (has("--help")) {
            return args;
        }
        for (const char* flag : {"--no-dns", "--no-whois"}) {
            if (!has(flag)) {
                args.emplace_back(flag);
            }
        }
        if (!has("--no-bootstrap-refresh") && !has("--bootstrap-url") && !has("--bootstrap")) {
            args.emplace_back("--no-bootstrap-refresh");
        }
        return args;
    }
};

std::string TempCache() {
    return (std::filesystem::temp_directory_path() /
            ("kalvora-process-test-" + std::to_string(std::random_device()()) + ".sqlite"))
        .string();
}

TEST(Process, HelpExitsZeroAndBadFlagsExitTwo) {
    Child help({"--help"});
    const std::string text = help.ReadAllStdout();
    EXPECT_EQ(help.Wait(), 0);
    for (const char* flag :
         {"--listen", "--latest-version", "--cache", "--bootstrap", "--rate", "--contact-email"}) {
        EXPECT_NE(text.find(flag), std::string::npos) << flag;
    }
    Child bad({"--listen", "nowhere"});
    EXPECT_EQ(bad.Wait(), 2);
}

TEST(Process, UnusableBootstrapOrCacheExitsOne) {
    Child noBootstrap(
        {"--listen", "127.0.0.1:0", "--no-dns", "--no-cache", "--bootstrap", "/nonexistent/dns.json"});
    EXPECT_EQ(noBootstrap.Wait(), 1);
    Child badCache({"--listen", "127.0.0.1:0", "--no-dns", "--cache", "/proc/version/answers.sqlite"});
    EXPECT_EQ(badCache.Wait(), 1);
}

// With no bootstrap flag the service starts at once on the compiled-in table, takes a newer file
// from the refresh URL in the background, and starts from that saved copy next time.
TEST(Process, BuiltInBootstrapRefreshedInTheBackgroundAndSavedForTheNextStart) {
    FixtureServer iana;
    auto newer = boost::json::parse(service::rdap::kIanaRdapDnsJson).as_object();
    newer["publication"] = "2026-06-01T00:00:00Z";
    Reply file;
    file.body = boost::json::serialize(newer);
    file.headers = {{"ETag", "\"v2\""}};
    iana.Script("/dns.json", file);
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kalvora-process-test-" + std::to_string(std::random_device()()));
    const std::string cache = (folder / "answers.sqlite").string();
    {
        Child service({"--listen", "127.0.0.1:0", "--cache", cache, "--no-access-log",
                       "--allow-http-loopback", "--bootstrap-url", iana.Url("/dns.json")});
        EXPECT_FALSE(
            service
                .WaitForStderr(std::regex("bootstrap in use: publication 2026-01-30T00:00:01Z, 1195 TLDs "
                                          "\\(and \\d+ from the extras file\\), from built in"))
                .empty())
            << service.stderrText();
        EXPECT_FALSE(service.WaitForStderr(std::regex("updated to publication 2026-06-01T00:00:00Z")).empty())
            << service.stderrText();
        kill(service.pid(), SIGTERM);
        EXPECT_EQ(service.Wait(), 0);
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "iana-rdap-dns.json"));
    {
        Child service(
            {"--listen", "127.0.0.1:0", "--cache", cache, "--no-access-log", "--no-bootstrap-refresh"});
        EXPECT_FALSE(
            service
                .WaitForStderr(std::regex("bootstrap in use: publication 2026-06-01T00:00:00Z, 1195 TLDs "
                                          ".*from saved copy .*not refreshed"))
                .empty())
            << service.stderrText();
        const std::smatch listening =
            service.WaitForStderr(std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"));
        ASSERT_FALSE(listening.empty()) << service.stderrText();
        const auto port = static_cast<std::uint16_t>(std::stoi(listening[1].str()));
        const auto status = boost::json::parse(HttpGet(port, "/status").body);
        EXPECT_EQ(status.at("bootstrap").at("publication").as_string(), "2026-06-01T00:00:00Z");
        kill(service.pid(), SIGTERM);
        EXPECT_EQ(service.Wait(), 0) << service.stderrText();
    }
    EXPECT_EQ(iana.RequestCount(), 1u);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(Process, DamagedCacheIsMovedAsideAndTheServiceStarts) {
    const std::string cache = TempCache();
    std::ofstream(cache, std::ios::binary) << std::string(5000, '\x5a');
    Child service({"--listen", "127.0.0.1:0", "--cache", cache});
    EXPECT_FALSE(
        service.WaitForStderr(std::regex("moved it to [^ ]+\\.corrupt-\\d+ and started a fresh one")).empty())
        << service.stderrText();
    const std::smatch listening = service.WaitForStderr(std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_FALSE(listening.empty()) << service.stderrText();
    EXPECT_EQ(HttpGet(static_cast<std::uint16_t>(std::stoi(listening[1].str())), "/healthz").body, "ok\n");
    kill(service.pid(), SIGTERM);
    EXPECT_EQ(service.Wait(), 0);
    const auto folder = std::filesystem::path(cache).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().string().starts_with(cache)) {
            std::filesystem::remove(entry.path());
        }
    }
}

// A bootstrap file that sends ".test" to `registry`.
std::string BootstrapFor(const FixtureServer& registry) {
    const std::string path = TempCache() + ".json";
    std::ofstream(path) << R"({"version":"1.0","services":[[["test"],[")" + registry.Url("/rdap/") +
                               R"("]]]})";
    return path;
}

// Sends `bytes` on one connection and reads until the service closes it.
std::string RawExchange(std::uint16_t port, const std::string& bytes) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(socket, boost::asio::buffer(bytes));
    std::string answer;
    boost::system::error_code ec;
    char buffer[4096];
    while (!ec) {
        const std::size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
        answer.append(buffer, n);
    }
    return answer;
}

std::uint16_t ListeningPort(Child& child) {
    const std::smatch listening = child.WaitForStderr(std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"));
    return listening.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(listening[1].str()));
}

// The service as a child process, without a cache, asking `registry` for .test, where "slow.test"
// answers 404 after `delay`. The bootstrap file goes with it.
struct ServiceWithSlowName {
    explicit ServiceWithSlowName(std::chrono::milliseconds delay)
        : bootstrap(BootstrapFor(registry)),
          service(
              {"--listen", "127.0.0.1:0", "--no-cache", "--bootstrap", bootstrap, "--allow-http-loopback"}),
          port(ListeningPort(service)) {
        Reply slow = Reply::Status(404);
        slow.delay = delay;
        registry.Script("/rdap/domain/slow.test", slow);
    }
    ~ServiceWithSlowName() { std::filesystem::remove(bootstrap); }

    FixtureServer registry;
    const std::string bootstrap;
    Child service;
    const std::uint16_t port;
};

// A POST with a body is refused with 405 without its body being read; a request that does not parse
// gets 400 and a log line of its own: what was read of it, or "-", and its own duration rather than
// that of the request before it on the connection.
TEST(Process, RefusedRequestsAreAnsweredAndLoggedAsTheyCame) {
    ServiceWithSlowName fixture(700ms);
    Child& service = fixture.service;
    const std::uint16_t port = fixture.port;
    ASSERT_NE(port, 0) << service.stderrText();

    const std::string post = RawExchange(port,
                                         "POST /whois/c.php?url=a.test HTTP/1.1\r\nHost: x\r\n"
                                         "Content-Length: 11\r\n\r\nhello world");
    EXPECT_TRUE(post.starts_with("HTTP/1.1 405")) << post;
    EXPECT_NE(post.find("Allow: GET, HEAD"), std::string::npos) << post;
    const std::string pipelined = RawExchange(port,
                                              "GET /whois/c.php?url=slow.test HTTP/1.1\r\nHost: x\r\n\r\n"
                                              "NOT A REQUEST\r\n\r\n");
    EXPECT_NE(pipelined.find("HTTP/1.1 400"), std::string::npos) << pipelined;
    const std::string getWithBody =
        RawExchange(port, "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_TRUE(getWithBody.starts_with("HTTP/1.1 400")) << getWithBody;

    for (const char* line : {R"("POST /whois/c\.php\?url=a\.test" 405 \d+ [0-9.]+ms)",
                             R"("GET /whois/c\.php\?url=slow\.test" 200 \d+ [0-9.]+ms)",
                             R"("GET /healthz" 400 \d+ [0-9.]+ms)"}) {
        EXPECT_FALSE(service.WaitForStderr(std::regex(line)).empty()) << line << "\n" << service.stderrText();
    }
    const std::smatch bad = service.WaitForStderr(std::regex(R"re("- -" 400 \d+ ([0-9]+)\.[0-9]+ms)re"));
    ASSERT_FALSE(bad.empty()) << service.stderrText();
    EXPECT_LT(std::stoi(bad[1].str()), 700) << "not the slow request's duration";
    kill(service.pid(), SIGTERM);
    EXPECT_EQ(service.Wait(), 0);
}

// SIGTERM while a check waits for its registry: the check is answered, then the service exits.
TEST(Process, StopLetsRequestsUnderWayFinish) {
    ServiceWithSlowName fixture(1500ms);
    Child& service = fixture.service;
    const FixtureServer& registry = fixture.registry;
    const std::uint16_t port = fixture.port;
    ASSERT_NE(port, 0) << service.stderrText();
    std::string answer;
    std::thread check([&] { answer = HttpGet(port, "/whois/c.php?url=slow.test&r=1").body; });
    for (int i = 0; i < 200 && registry.RequestCount() == 0; ++i) {
        usleep(20 * 1000);
    }
    ASSERT_EQ(registry.RequestCount(), 1u);
    kill(service.pid(), SIGTERM);
    check.join();
    EXPECT_EQ(FirstLine(answer), "0") << answer;
    EXPECT_EQ(service.Wait(), 0);
}

// With stderr on a pipe nobody reads, requests are still answered: log lines wait in a bounded
// queue (or are dropped and counted) instead of holding the serving threads.
TEST(Process, UnreadStderrHoldsNoRequest) {
    Child service({"--listen", "127.0.0.1:0", "--no-cache"});
    const std::uint16_t port = ListeningPort(service);
    ASSERT_NE(port, 0) << service.stderrText();
    const std::string target = "/whois/v.php?app=kalvora&padding=" + std::string(200, 'p');
    constexpr int kRequests = 1500;  // about 300 bytes a line: the pipe (64 KiB) is full after about 220
    for (int i = 0; i < kRequests; ++i) {
        const HttpAnswer answer = HttpGet(port, target);
        ASSERT_EQ(answer.status, 200) << "request " << i;
    }
    kill(service.pid(), SIGTERM);
    // Drain to the end: the service must exit on its own. Its last line is not required here, since
    // a line written while the reader was away may be dropped like any other.
    service.ReadAllStderr();
    EXPECT_EQ(service.Wait(), 0);
}

// Started with a soft limit of open files below the hard one, the service raises it to the hard one.
TEST(Process, StartRaisesTheSoftLimitOfOpenFiles) {
    Child service({"--listen", "127.0.0.1:0", "--no-cache"}, 64, 96);
    const std::uint16_t port = ListeningPort(service);
    ASSERT_NE(port, 0) << service.stderrText();
    std::ifstream limits("/proc/" + std::to_string(service.pid()) + "/limits");
    const std::string text((std::istreambuf_iterator<char>(limits)), {});
    EXPECT_TRUE(std::regex_search(text, std::regex("Max open files +96 +96"))) << text;
    EXPECT_EQ(HttpGet(port, "/healthz").body, "ok\n");
    kill(service.pid(), SIGTERM);
    EXPECT_EQ(service.Wait(), 0);
}

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, ServesLogsOneLinePerRequestAndStopsCleanly) {
    const std::string cache = TempCache();
    Child service({"--listen", "127.0.0.1:0", "--no-dns", "--cache", cache, "--no-bootstrap-refresh"});
    const std::smatch listening = service.WaitForStderr(std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_FALSE(listening.empty()) << service.stderrText();
    const auto port = static_cast<std::uint16_t>(std::stoi(listening[1].str()));

    EXPECT_EQ(HttpGet(port, "/whois/v.php?app=kalvora&r=7").body, "1.00\n");
    EXPECT_EQ(FirstLine(HttpGet(port, "/whois/c.php?url=a%0Ab.com&r=8").body), "?");
    // Each line is written when its response has gone out, on whichever worker thread served it,
    // so the two lines may come in either order.
    for (const char* page : {"v\\.php", "c\\.php"}) {
        const std::smatch logged =
            service.WaitForStderr(std::regex(std::string(page) + "[^\\n]*\" 200 [^\\n]*\\n"));
        ASSERT_FALSE(logged.empty()) << page << "\n" << service.stderrText();
    }

    const std::string& text = service.stderrText();
    const std::regex line(R"re(127\.0\.0\.1 - - \[[^\]]+\] "GET ([^"]*)" (\d{3}) (\d+) [0-9.]+ms)re");
    std::vector<std::string> targets;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        targets.push_back((*it)[1].str());
    }
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets,
              (std::vector<std::string>{"/whois/c.php?url=a%0Ab.com&r=8", "/whois/v.php?app=kalvora&r=7"}));

    kill(service.pid(), GetParam());
    EXPECT_EQ(service.Wait(), 0);
    EXPECT_TRUE(std::filesystem::exists(cache));
    std::filesystem::remove(cache);
    std::filesystem::remove(cache + "-wal");
    std::filesystem::remove(cache + "-shm");
}

INSTANTIATE_TEST_SUITE_P(Process, StopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
}  // namespace kalvora::test
