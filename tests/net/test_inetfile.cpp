// The HTTP download against a loopback fixture server.
#include "net/inetfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "net/service_urls.h"
#include "tests/support/fixture_server.h"

namespace {

namespace fs = std::filesystem;
using kalvora::net::GetInetFile;
using kalvora::net::InetFileOptions;
using kalvora::test::FixtureServer;
using kalvora::test::Reply;
using namespace std::chrono_literals;
using namespace std::string_literals;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string Repeat(const std::string& block, std::size_t size) {
    std::string s;
    while (s.size() < size) {
        s += block;
    }
    s.resize(size);
    return s;
}

std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>('a' + i % 26);
    }
    return s;
}

class InetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            ::unsetenv(name);
        }
        fs::create_directories(dir_);
        std::ofstream(answer_, std::ios::binary) << "an older, longer answer that must not survive\r\n1\r\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_ =
        fs::temp_directory_path() / ("kalvora_inetfile_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path answer_ = dir_ / "temp.txt";
    FixtureServer server_;
};

struct BodyCase {
    const char* name;
    Reply reply;
    std::string stored;
};

Reply Chunked(std::string body, std::size_t chunkSize) {
    Reply r = Reply::Text(std::move(body));
    r.chunked = true;
    r.chunkSize = chunkSize;
    return r;
}

Reply WithStatus(int status, std::string body) {
    Reply r = Reply::Text(std::move(body));
    r.status = status;
    return r;
}

TEST_F(InetFileTest, StoresTheBodyByteForByte) {
    server_.Script("/final", Reply::Text("1\r\n"));
    server_.Script("/hop", Reply::Redirect("/final", 301));
    const BodyCase cases[] = {
        {"empty", Reply::Text(""), ""},
        {"1024_bytes", Reply::Text(Pattern(1024)), Pattern(1024)},
        {"1025_bytes", Reply::Text(Pattern(1025)), Pattern(1025)},
        {"nul_bytes", Reply::Text("0\0\r\n\0x"s), "0\0\r\n\0x"s},
        {"no_line_end", Reply::Text("1"), "1"},
        {"chunked_large", Chunked(Pattern(100000), 1000), Pattern(100000)},
        {"chunked_empty", Chunked("", 10), ""},
        {"not_found_page", WithStatus(404, "<h1>gone</h1>"), "<h1>gone</h1>"},
        {"server_error_page", WithStatus(500, "oops\n"), "oops\n"},
        {"redirect_chain", Reply::Redirect(server_.Url("/hop")), "1\r\n"},
        {"redirect_307", Reply::Redirect("/final", 307), "1\r\n"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Script("/whois/c.php", c.reply);
        server_.ClearRequests();
        std::ofstream(answer_, std::ios::binary) << "an older, longer answer that must not survive";
        EXPECT_TRUE(GetInetFile(server_.Url("/whois/c.php?url=aa.com&r=4711"), answer_.string()));
        const std::string stored = Slurp(answer_);
        EXPECT_EQ(stored.size(), c.stored.size());
        EXPECT_TRUE(stored == c.stored);
        const auto requests = server_.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/whois/c.php?url=aa.com&r=4711");
        EXPECT_EQ(requests[0].userAgent, kalvora::net::UserAgent());
        EXPECT_EQ(requests.back().userAgent, kalvora::net::UserAgent());
    }
}

// Whatever goes wrong on the network, the call returns true and the old answer is gone.
TEST_F(InetFileTest, NetworkFailuresLeaveWhatArrived) {
    std::uint16_t closedPort = 0;
    {
        FixtureServer gone;
        closedPort = gone.Port();
    }
    InetFileOptions quick;
    quick.deadline = 1s;
    quick.maxBodyBytes = 50000;

    Reply silent;
    silent.closeWithoutAnswer = true;
    Reply stallBeforeHead = Reply::Text("0");
    stallBeforeHead.delay = 60s;
    Reply stallMidBody = Reply::Text(Pattern(3000));
    stallMidBody.stallAfter = 1500;
    stallMidBody.stallFor = 60s;
    Reply endlessFast = Chunked(Pattern(1000), 1000);
    endlessFast.endless = true;
    Reply endlessSlow = endlessFast;
    endlessSlow.chunkInterval = 50ms;

    const struct {
        const char* name;
        std::string url;
        Reply reply;
        InetFileOptions options;
        std::string stored;
        bool anyNewContent = false;  // how much arrives depends on timing: only the old answer must be gone
        std::size_t requests = 0;    // when set, how many requests the server must have seen
    } cases[] = {
        {"refused_port", "http://127.0.0.1:" + std::to_string(closedPort) + "/whois/c.php", {}, quick, ""},
        {"closed_without_answer", server_.Url("/whois/c.php"), silent, quick, ""},
        {"stall_before_head", server_.Url("/whois/c.php"), stallBeforeHead, quick, ""},
        {"stall_mid_body", server_.Url("/whois/c.php"), stallMidBody, quick, Pattern(3000).substr(0, 1500)},
        {"endless_body_capped", server_.Url("/whois/c.php"), endlessFast, quick,
         Repeat(Pattern(1000), 50000)},
        {"endless_trickle_deadline", server_.Url("/whois/c.php"), endlessSlow, quick, "", true},
        {"redirect_to_file_scheme", server_.Url("/whois/c.php"), Reply::Redirect("file:///etc/hostname"),
         quick, ""},
        {"redirect_loop", server_.Url("/whois/c.php"), Reply::Redirect("/whois/c.php"), quick, "", true,
         static_cast<std::size_t>(quick.maxRedirects) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Script("/whois/c.php", c.reply);
        server_.ClearRequests();
        std::ofstream(answer_, std::ios::binary) << "an older, longer answer that must not survive";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(GetInetFile(c.url, answer_.string(), c.options));
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  20s);  // a bound well below the stalls, not a speed test
        const std::string stored = Slurp(answer_);
        if (c.anyNewContent) {
            EXPECT_EQ(stored.find("older"), std::string::npos);
        } else {
            EXPECT_EQ(stored.size(), c.stored.size());
            EXPECT_TRUE(stored == c.stored);
        }
        if (c.requests != 0) {
            EXPECT_EQ(server_.RequestCount(), c.requests);
        }
    }
}

// The two limits that end a transfer no other limit ends, each alone in its case: the deadline ends
// a body that trickles just fast enough for the low-speed limit never to trip, and the size cap ends
// the transfer itself, not only the storing (a window waiting on it would otherwise stay frozen until
// the deadline). The time bounds are far below what the transfer would take without the limit.
TEST_F(InetFileTest, DeadlineAndSizeCapEachEndTheTransfer) {
    Reply trickle = Chunked("ab", 2);  // 2 bytes a second: above the low-speed limit of 1 byte a second
    trickle.endless = true;
    trickle.chunkInterval = 1s;
    InetFileOptions deadlineOnly;
    deadlineOnly.deadline = 2s;
    deadlineOnly.maxBodyBytes = 64;  // 32 s of trickle: reached only if the deadline failed

    Reply flood = Chunked(Pattern(1000), 1000);
    flood.endless = true;
    InetFileOptions capOnly;
    capOnly.deadline = 120s;
    capOnly.maxBodyBytes = 5000;

    const struct {
        const char* name;
        Reply reply;
        InetFileOptions options;
        std::size_t storedAtMost;
        std::string storedStart;
    } cases[] = {
        {"trickle_ends_at_the_deadline", trickle, deadlineOnly, 8, "ab"},
        {"cap_ends_the_transfer", flood, capOnly, 5000, Repeat(Pattern(1000), 5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Script("/whois/c.php", c.reply);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(GetInetFile(server_.Url("/whois/c.php"), answer_.string(), c.options));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        const std::string stored = Slurp(answer_);
        EXPECT_LE(stored.size(), c.storedAtMost);
        EXPECT_EQ(stored.substr(0, c.storedStart.size()), c.storedStart);
    }
}

TEST_F(InetFileTest, FileErrorsThrowAfterTheRequestWasSent) {
    std::ofstream(dir_ / "plain", std::ios::binary) << "x";
    const struct {
        const char* name;
        fs::path path;
        std::string body;
        int errnoValue;
    } cases[] = {
        {"parent_is_a_file", dir_ / "plain" / "temp.txt", "0", ENOTDIR},
        {"parent_missing", dir_ / "missing" / "temp.txt", "0", ENOENT},
        {"parent_missing_empty_body", dir_ / "missing" / "temp.txt", "", ENOENT},
        {"path_is_a_directory", dir_, "1", EISDIR},
        {"disk_full", "/dev/full", "0\r\n", ENOSPC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Script("/whois/c.php", Reply::Text(c.body));
        server_.ClearRequests();
        try {
            GetInetFile(server_.Url("/whois/c.php?url=aa.com"), c.path.string());
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::error_code(c.errnoValue, std::generic_category()));
        }
        EXPECT_EQ(server_.RequestCount(), 1u);
    }
}

TEST_F(InetFileTest, ProxyComesFromTheEnvironment) {
    server_.Script("http://kalvora-proxied.invalid/whois/c.php", Reply::Text("0"));
    ::setenv("http_proxy", server_.Url("/").c_str(), 1);
    EXPECT_TRUE(GetInetFile("http://kalvora-proxied.invalid/whois/c.php?url=a", answer_.string()));
    ::unsetenv("http_proxy");
    EXPECT_EQ(Slurp(answer_), "0");
    ASSERT_EQ(server_.RequestCount(), 1u);
    EXPECT_EQ(server_.Requests()[0].target, "http://kalvora-proxied.invalid/whois/c.php?url=a");
}

// The wait hook runs once per download that waits, while the server still works on the answer (the
// file holds the older answer then), also when the download follows a redirect; a download that fails
// at once never needs it more than once.
TEST_F(InetFileTest, WhileWaitingRunsOnceWhileTheServerWorks) {
    Reply late = Reply::Text("1\r\n");
    late.delay = 50ms;
    server_.Script("/late", late);
    std::uint16_t closedPort = 0;
    {
        FixtureServer gone;
        closedPort = gone.Port();
    }
    const struct {
        const char* name;
        std::string url;
        Reply reply;  // for /whois/c.php
        int mostCalls;
        int leastCalls;
        std::string stored;
    } cases[] = {
        {"late_answer", server_.Url("/late"), {}, 1, 1, "1\r\n"},
        {"redirect_to_late_answer", server_.Url("/whois/c.php"), Reply::Redirect("/late"), 1, 1, "1\r\n"},
        {"refused_port", "http://127.0.0.1:" + std::to_string(closedPort) + "/whois/c.php", {}, 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Script("/whois/c.php", c.reply);
        std::ofstream(answer_, std::ios::binary) << "older";
        int calls = 0;
        std::string seenWhileWaiting;
        InetFileOptions options;
        options.whileWaiting = [&] {
            ++calls;
            seenWhileWaiting = Slurp(answer_);
        };
        EXPECT_TRUE(GetInetFile(c.url, answer_.string(), options));
        EXPECT_LE(calls, c.mostCalls);
        EXPECT_GE(calls, c.leastCalls);
        if (calls > 0) {
            EXPECT_EQ(seenWhileWaiting, "older");
        }
        EXPECT_EQ(Slurp(answer_), c.stored);
    }
}

}  // namespace
