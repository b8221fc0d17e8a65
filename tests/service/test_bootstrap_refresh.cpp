// The bootstrap refresh against a loopback stand-in for IANA's server: which copy is in use
// after each kind of answer, and which one a restart begins with.
#include "service/common/time_text.h"
#include "service/rdap/bootstrap_refresh.h"
#include "tests/support/fixture_server.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>

namespace kalvora::service::rdap {

extern const std::string_view kIanaRdapDnsJson;

namespace {

using test::FixtureServer;
using test::Reply;

// The shipped file with another publication date and, to tell it apart, `extraTlds` more TLDs
// (or those given, each with its own server URL).
std::string IanaFile(const std::string& publication, int extraTlds = 0,
                     const std::vector<std::pair<std::string, std::string>>& entries = {}) {
    auto root = boost::json::parse(kIanaRdapDnsJson).as_object();
    root["publication"] = publication;
    for (int i = 0; i < extraTlds; ++i) {
        root["services"].as_array().push_back(
            boost::json::array{boost::json::array{"kalvoratest" + std::to_string(i)},
                               boost::json::array{"https://rdap.example/"}});
    }
    for (const auto& [tld, url] : entries) {
        root["services"].as_array().push_back(
            boost::json::array{boost::json::array{tld}, boost::json::array{url}});
    }
    return boost::json::serialize(root);
}

// `tlds` made-up TLDs and none of the real ones.
std::string SmallFile(int tlds, const char* publication = "2026-08-01T00:00:00Z") {
    boost::json::array services;
    for (int i = 0; i < tlds; ++i) {
        services.push_back(boost::json::array{boost::json::array{"t" + std::to_string(i)},
                                              boost::json::array{"https://rdap.example/"}});
    }
    return boost::json::serialize(boost::json::object{{"publication", publication}, {"services", services}});
}

int ShippedTlds() {
    return static_cast<int>(Bootstrap::BuiltIn().fileTlds());
}

class RefreshFixture {
public:
    RefreshFixture()
        : folder_(std::filesystem::temp_directory_path() /
                  ("kalvora-refresh-test-" + std::to_string(std::random_device()()))) {
        options_.url = server_.Url("/dns.json");
        options_.copyPath = (folder_ / "kalvora" / "iana-rdap-dns.json").string();
        options_.allowHttpLoopback = true;
        store_ = OpenBootstrapStore(options_.copyPath, true, {}, true);
        worker_ = std::make_unique<CurlWorker>(FetchOptions{
            std::chrono::milliseconds(3000), std::chrono::milliseconds(1000), 1 << 20, true, "test"});
        refresher_ = std::make_unique<BootstrapRefresher>(
            *worker_, *store_, std::vector<RdapExtra>{}, options_,
            [this](LogLevel, const std::string& line) { log_ += line + "\n"; });
    }
    ~RefreshFixture() {
        worker_.reset();  // its last callbacks still reach the refresher
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string Refresh(Reply reply) {
        server_.Script("/dns.json", std::move(reply));
        std::promise<std::string> outcome;
        refresher_->RefreshNow([&](const std::string& text) { outcome.set_value(text); });
        return outcome.get_future().get();
    }
    std::string InUse() const { return store_->Current()->publication(); }
    // A new start on the same cache folder.
    std::string AfterRestart() const {
        return OpenBootstrapStore(options_.copyPath, true, {}, true)->Current()->publication();
    }

    FixtureServer server_;
    std::filesystem::path folder_;
    RefreshOptions options_;
    std::unique_ptr<BootstrapStore> store_;
    std::unique_ptr<CurlWorker> worker_;
    std::unique_ptr<BootstrapRefresher> refresher_;
    std::string log_;
};

constexpr const char* kShipped = "2026-01-30T00:00:01Z";
constexpr const char* kNewer = "2026-06-01T00:00:00Z";
constexpr const char* kNewest = "2026-07-01T00:00:00Z";

TEST(BootstrapRefresh, StartsBuiltInAndTakesANewerFileWithItsValidators) {
    RefreshFixture f;
    EXPECT_EQ(f.InUse(), kShipped);
    EXPECT_EQ(f.store_->Origin(), "built in");
    EXPECT_EQ(
        f.Refresh(Reply::Status(200, IanaFile(kNewer, 1),
                                {{"ETag", "\"v2\""}, {"Last-Modified", "Mon, 01 Jun 2026 00:00:00 GMT"}})),
        "updated");
    EXPECT_EQ(f.InUse(), kNewer);
    EXPECT_TRUE(f.store_->Current()->BaseFor("a.kalvoratest0"));
    EXPECT_EQ(f.AfterRestart(), kNewer);
    EXPECT_NE(f.log_.find("updated to publication 2026-06-01T00:00:00Z, " +
                          std::to_string(f.store_->Current()->fileTlds()) + " TLDs"),
              std::string::npos)
        << f.log_;
    // The first request had nothing to validate against.
    EXPECT_FALSE(f.server_.Requests().at(0).Header("If-None-Match"));
}

struct RefreshCase {
    const char* label;
    std::function<Reply()> reply;
    const char* outcome;  // start of the outcome
    const char* inUse;    // publication in use afterwards, and after a restart
};

class RefreshOutcome : public ::testing::TestWithParam<RefreshCase> {};

// Each case starts from a saved copy (publication kNewer, ETag "v2") and refreshes once more.
TEST_P(RefreshOutcome, KeepsTheRightCopy) {
    const RefreshCase& c = GetParam();
    RefreshFixture f;
    ASSERT_EQ(
        f.Refresh(Reply::Status(200, IanaFile(kNewer),
                                {{"ETag", "\"v2\""}, {"Last-Modified", "Mon, 01 Jun 2026 00:00:00 GMT"}})),
        "updated");
    const std::string outcome = f.Refresh(c.reply());
    EXPECT_TRUE(outcome.starts_with(c.outcome)) << outcome;
    EXPECT_EQ(f.InUse(), c.inUse);
    EXPECT_EQ(f.AfterRestart(), c.inUse);
    const auto second = f.server_.Requests().at(1);
    EXPECT_EQ(second.Header("If-None-Match"), "\"v2\"");
    EXPECT_EQ(second.Header("If-Modified-Since"), "Mon, 01 Jun 2026 00:00:00 GMT");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RefreshOutcome,
    ::testing::Values(
        RefreshCase{"newer", [] { return Reply::Status(200, IanaFile(kNewest)); }, "updated", kNewest},
        RefreshCase{"notModified", [] { return Reply::Status(304, ""); }, "not modified", kNewer},
        RefreshCase{"serverError", [] { return Reply::Status(500, "oops"); }, "rejected: status 500", kNewer},
        RefreshCase{"garbage", [] { return Reply::Status(200, "<html>not json</html>"); },
                    "rejected: bootstrap file is not JSON", kNewer},
        RefreshCase{"truncated",
                    [] {
                        const std::string full = IanaFile(kNewest);
                        return Reply::Status(200, full.substr(0, full.size() / 2));
                    },
                    "rejected: bootstrap file is not JSON", kNewer},
        RefreshCase{"tenTlds", [] { return Reply::Status(200, SmallFile(10)); },
                    "rejected: lists 10 TLDs, under half", kNewer},
        RefreshCase{"older", [] { return Reply::Status(200, IanaFile(kShipped)); },
                    "rejected: published 2026-01-30", kNewer},
        // A date no genuine file can have would block every later one.
        RefreshCase{"farFuture", [] { return Reply::Status(200, IanaFile("9999-12-31T23:59:59Z")); },
                    "rejected: published 9999-12-31T23:59:59Z, more than a day ahead", kNewer},
        RefreshCase{"notADate", [] { return Reply::Status(200, IanaFile("zzz not a date")); },
                    "rejected: no publication time", kNewer},
        RefreshCase{"noPublication",
                    [] {
                        auto root = boost::json::parse(IanaFile(kNewest)).as_object();
                        root.erase("publication");
                        return Reply::Status(200, boost::json::serialize(root));
                    },
                    "rejected: no publication time", kNewer},
        // As many TLDs as the real file, all made up: the count alone does not tell.
        RefreshCase{"madeUpTlds", [] { return Reply::Status(200, SmallFile(ShippedTlds(), kNewest)); },
                    "rejected: keeps only 0 of the", kNewer},
        RefreshCase{
            "badLabel",
            [] {
                return Reply::Status(200, IanaFile(kNewest, 0, {{"bad_label", "https://r.example/"}}));
            },
            "rejected: bootstrap file lists a TLD that is not a DNS label", kNewer},
        RefreshCase{"caseDuplicate",
                    [] {
                        return Reply::Status(200, IanaFile(kNewest, 0, {{"COM", "https://r.example/"}}));
                    },
                    "rejected: bootstrap file lists .com twice", kNewer},
        RefreshCase{"unreachable",
                    [] {
                        Reply reply;
                        reply.closeWithoutAnswer = true;
                        return reply;
                    },
                    "rejected: download failed", kNewer}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BootstrapRefresh, ASavedCopyOlderThanTheBuiltInOneIsNotUsed) {
    RefreshFixture f;
    std::filesystem::create_directories(std::filesystem::path(f.options_.copyPath).parent_path());
    std::ofstream(f.options_.copyPath) << IanaFile("2025-01-01T00:00:00Z");
    EXPECT_EQ(f.AfterRestart(), kShipped);
    std::ofstream(f.options_.copyPath) << SmallFile(10);
    EXPECT_EQ(f.AfterRestart(), kShipped);
    // A copy saved with a date that cannot be (by an earlier version) is not kept either, so a
    // genuine newer file is taken again.
    for (const char* publication : {"9999-12-31T23:59:59Z", "zzz not a date"}) {
        std::ofstream(f.options_.copyPath) << IanaFile(publication);
        EXPECT_EQ(f.AfterRestart(), kShipped) << publication;
    }
    EXPECT_EQ(f.Refresh(Reply::Status(200, IanaFile(kNewer))), "updated");
}

TEST(BootstrapRefresh, AFileMayBeDatedUpToADayAheadOfTheClock) {
    const auto now = std::chrono::system_clock::now();
    const Bootstrap inUse = Bootstrap::BuiltIn();
    std::string error;
    for (const auto& [lead, accepted] :
         std::vector<std::pair<std::chrono::hours, bool>>{{std::chrono::hours(2), true},
                                                          {std::chrono::hours(23), true},
                                                          {std::chrono::hours(25), false}}) {
        const auto candidate = Bootstrap::FromJson(IanaFile(Rfc3339(now + lead)), false, error);
        ASSERT_TRUE(candidate) << error;
        const auto why = RejectReason(*candidate, inUse, now);
        EXPECT_EQ(!why, accepted) << lead.count() << " h: " << why.value_or("");
    }
}

TEST(BootstrapRefresh, EntriesAtInternalAddressesAreNamedAndNeverUsed) {
    RefreshFixture f;
    ASSERT_EQ(f.Refresh(Reply::Status(200, IanaFile(kNewer, 0,
                                                    {{"loopy", "https://127.0.0.2:4443/"},
                                                     {"metadata", "https://169.254.169.254/"},
                                                     {"lan", "https://10.0.0.1/rdap/"}}))),
              "updated");
    EXPECT_NE(f.log_.find("not used, at a loopback, private or link-local address: https://169.254.169.254/ "
                          "(.metadata), https://10.0.0.1/rdap/ (.lan)"),
              std::string::npos)
        << f.log_;
    const auto status = boost::json::parse(boost::json::serialize(f.store_->Status()));
    EXPECT_EQ(status.at("internal_entry_count").to_number<int>(), 2);  // the loopback one is the tests' flag
    EXPECT_EQ(status.at("internal_entries").at(0).at("url").as_string(), "https://169.254.169.254/");
    EXPECT_EQ(status.at("internal_entries").at(0).at("tlds").at(0).as_string(), "metadata");
    EXPECT_FALSE(f.store_->Current()->RouteFor("a.lan").server);
    // The next start, without the tests' flag, uses none of the three.
    const auto restarted = OpenBootstrapStore(f.options_.copyPath, false, {}, true);
    ASSERT_EQ(restarted->Current()->publication(), kNewer);
    EXPECT_EQ(restarted->Current()->internalEntries().size(), 3u);
    for (const char* name : {"a.loopy", "a.metadata", "a.lan"}) {
        EXPECT_FALSE(restarted->Current()->RouteFor(name).server) << name;
    }
    EXPECT_EQ(boost::json::value(restarted->Status()).at("source").as_string(),
              "saved copy iana-rdap-dns.json");
}

TEST(BootstrapRefresh, StatusNeverTakesOverOddTextOfTheFile) {
    RefreshFixture f;
    const std::string odd = "2026-09-01T00:00:00Z\"</script>\n\x01";
    EXPECT_EQ(f.Refresh(Reply::Status(200, IanaFile(odd))), "rejected: no publication time (RFC 3339)");
    ASSERT_EQ(f.Refresh(Reply::Status(200, IanaFile(kNewer))), "updated");
    const auto status = boost::json::parse(boost::json::serialize(f.store_->Status()));
    EXPECT_EQ(status.at("publication").as_string(), kNewer);
    EXPECT_EQ(status.at("refresh").at("outcome").as_string(), "updated");
    EXPECT_EQ(status.at("source").as_string(), "download " + f.options_.url);
    EXPECT_EQ(f.log_.find(odd), std::string::npos);
}

}  // namespace
}  // namespace kalvora::service::rdap
