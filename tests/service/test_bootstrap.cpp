// The bootstrap the service ships with: IANA's file compiled in, the extras file, and the
// reasons given for TLDs that cannot be checked.
#include "service/check/checker.h"
#include "service/rdap/rdap_protocol.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <future>

namespace kalvora::service::rdap {

extern const std::string_view kIanaRdapDnsJson;

namespace {

TEST(ShippedBootstrap, EveryTldOfTheFileMapsToItsServer) {
    const Bootstrap table = Bootstrap::BuiltIn();
    const auto root = boost::json::parse(kIanaRdapDnsJson);
    EXPECT_EQ(table.publication(), root.at("publication").as_string());
    std::size_t tlds = 0;
    std::size_t plainHttpOnly = 0;
    for (const auto& service : root.at("services").as_array()) {
        const auto& urls = service.as_array()[1].as_array();
        std::string https;
        for (const auto& url : urls) {
            if (https.empty() && url.as_string().starts_with("https://")) {
                https = url.as_string();
            }
        }
        for (const auto& tld : service.as_array()[0].as_array()) {
            ++tlds;
            const std::string name = "example." + std::string(tld.as_string());
            const RdapRoute route = table.RouteFor(name);
            if (https.empty()) {
                ++plainHttpOnly;
                EXPECT_FALSE(route.server) << name;
                EXPECT_EQ(route.plainHttpUrl, urls[0].as_string()) << name;
            } else {
                ASSERT_TRUE(route.server) << name;
                EXPECT_EQ(route.server->base, https) << name;
            }
        }
    }
    EXPECT_EQ(table.size(), tlds);
    EXPECT_EQ(table.fileTlds(), tlds);
    EXPECT_GT(tlds, 1000u);
    EXPECT_EQ(plainHttpOnly, 3u);  // kg, mg and ng in the 2026-01-30 file
}

TEST(ShippedBootstrap, ExtrasOnlyFillTldsTheFileDoesNotList) {
    Bootstrap table = Bootstrap::BuiltIn();
    const std::size_t before = table.size();
    const auto comBefore = table.BaseFor("example.com");
    table.AddExtras(BuiltInRdapExtras());
    EXPECT_GT(table.size(), before);
    EXPECT_EQ(table.BaseFor("example.com"), comBefore);
    struct Row {
        const char* name;
        const char* base;
        const char* canary;  // "" for none
    };
    for (const Row& row : {
             Row{"example.de", "https://rdap.denic.de/", "denic.de"},
             Row{"example.io", "https://rdap.identitydigital.services/rdap/", "nic.io"},
             Row{"example.ch", "https://rdap.nic.ch/", "nic.ch"},
             Row{"example.dev", "https://pubapi.registry.google/rdap/", "registry.google"},
             Row{"example.app", "https://pubapi.registry.google/rdap/", "registry.google"},
             Row{"example.com", "https://rdap.verisign.com/com/v1/", "verisign.com"},
             Row{"example.cc", "https://tld-rdap.verisign.com/cc/v1/", ""},
         }) {
        SCOPED_TRACE(row.name);
        const RdapRoute route = table.RouteFor(row.name);
        ASSERT_TRUE(route.server);
        EXPECT_EQ(route.server->base, row.base);
        EXPECT_EQ(route.server->canary ? route.server->canary->name : "", row.canary);
    }
    // The extras' .io and IANA's gTLDs share a host but are separate servers, each with its canary.
    EXPECT_NE(table.RouteFor("example.io").server->CanaryKey(),
              table.RouteFor("example.academy").server->CanaryKey());
}

TEST(ShippedBootstrap, ExtrasFileFormat) {
    std::string error;
    const auto parsed = ParseRdapExtras(
        "# comment\n\n  de https://rdap.denic.de/  # source\nIO https://r.example/rdap/ NIC.IO\nxx - "
        "nic.xx\n",
        error);
    ASSERT_TRUE(parsed) << error;
    ASSERT_EQ(parsed->size(), 3u);
    EXPECT_EQ((*parsed)[1].tld, "io");
    EXPECT_EQ((*parsed)[1].canary, "nic.io");
    EXPECT_EQ((*parsed)[2].base, "");
    for (const char* bad : {"de\n", "de http://rdap.denic.de/\n", "de https://a/ b c\n", "de -\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseRdapExtras(bad, error));
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
}

// Names the service cannot ask about get a reason that says why, without any request.
TEST(ShippedBootstrap, TldsWithoutAnHttpsServerSayWhy) {
    auto table = Bootstrap::BuiltIn();
    table.AddExtras(BuiltInRdapExtras());
    BootstrapStore store(std::make_shared<const Bootstrap>(std::move(table)), "built in", false);
    CurlWorker worker(FetchOptions{});
    RegistryClient client(worker, PacingOptions{});
    CanaryGuard canaries(client, CanarySchedule{}, {});
    RdapProtocol rdap(store, client, canaries);
    check::Checker checker({&rdap}, nullptr);
    struct Row {
        const char* name;
        const char* reason;
    };
    for (const Row& row : {
             Row{"example.kg",
                 "the registry of .kg offers RDAP only over plain http, which is not used: "
                 "http://rdap.cctld.kg/"},
             Row{"example.ng",
                 "the registry of .ng offers RDAP only over plain http, which is not used: "
                 "http://rdap.nic.net.ng/"},
             Row{"example.es", "no RDAP server for .es"},
         }) {
        std::promise<check::CheckOutcome> outcome;
        checker.Check(row.name, [&](check::CheckOutcome o) { outcome.set_value(std::move(o)); });
        const check::CheckOutcome got = outcome.get_future().get();
        EXPECT_EQ(got.verdict.state, Availability::Unknown) << row.name;
        EXPECT_EQ(got.verdict.reason, row.reason);
    }
}

}  // namespace
}  // namespace kalvora::service::rdap
