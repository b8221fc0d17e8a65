// GET /tlds: every TLD the service knows of and how it can decide about names under it, from the
// bootstrap (with the extras), the WHOIS table and the root zone's list; and a TLD with no
// registry protocol still answered "taken" by a delegation.
#include "service/tlds/tld_catalogue.h"
#include "tests/service/service_harness.h"
#include "tests/service/service_with_nsd.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace kalvora::test {
namespace {

using service::tlds::TldDecider;
using service::tlds::TldEntry;

// com and xn--p1ai from the bootstrap file, kg listed there with plain-http servers only, newtld
// listed there but not (yet) in the root zone's list.
service::rdap::Bootstrap SmallBootstrap() {
    std::string error;
    auto table = service::rdap::Bootstrap::FromJson(
        R"({"services":[[["com","xn--p1ai","newtld"],["https://rdap.example/"]],)"
        R"([["kg"],["http://rdap.cctld.kg/"]]]})",
        false, error);
    EXPECT_TRUE(table) << error;
    table->AddExtras(service::rdap::BuiltInRdapExtras());
    return std::move(*table);
}

const TldEntry* Find(const std::vector<TldEntry>& entries, std::string_view tld) {
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const TldEntry& entry) { return entry.tld == tld; });
    return it == entries.end() ? nullptr : &*it;
}

struct TldCase {
    const char* tld;
    const char* unicode;
    const char* decides;
    const char* kind;
};

class TldList : public ::testing::TestWithParam<TldCase> {};

TEST_P(TldList, SaysHowEachTldIsDecided) {
    const TldCase& c = GetParam();
    const service::rdap::Bootstrap bootstrap = SmallBootstrap();
    const auto entries =
        service::tlds::ListTlds({.bootstrap = bootstrap, .whois = &service::whois::WhoisTable::BuiltIn()});
    const TldEntry* entry = Find(entries, c.tld);
    ASSERT_NE(entry, nullptr) << c.tld;
    EXPECT_EQ(entry->unicode, c.unicode);
    EXPECT_STREQ(service::tlds::DeciderName(entry->decides), c.decides);
    EXPECT_EQ(entry->kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, TldList,
    ::testing::Values(TldCase{"com", "", "rdap", "generic"},          // bootstrap
                      TldCase{"io", "", "rdap", "country-code"},      // extras
                      TldCase{"de", "", "rdap", "country-code"},      // extras before WHOIS
                      TldCase{"it", "", "whois", "country-code"},     // WHOIS table
                      TldCase{"es", "", "dns-only", "country-code"},  // root zone only
                      TldCase{"kg", "", "whois", "country-code"},  // plain-http RDAP only: its WHOIS server
                      TldCase{"arpa", "", "dns-only", "infrastructure"},      // root zone only
                      TldCase{"aero", "", "dns-only", "sponsored"},           // root zone only
                      TldCase{"xn--p1ai", "рф", "rdap", "country-code"},      // IDN in the bootstrap
                      TldCase{"xn--90ae", "бг", "dns-only", "country-code"},  // IDN in the root zone only
                      TldCase{"newtld", "", "rdap", ""}),                     // not on the root zone's list
    [](const auto& info) {
        std::string name = info.param.tld;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(TldListing, WithoutDnsOrWhoisATldWithoutRdapDecidesNothing) {
    const service::rdap::Bootstrap bootstrap = SmallBootstrap();
    const auto entries = service::tlds::ListTlds({.bootstrap = bootstrap, .whois = nullptr, .dns = false});
    EXPECT_EQ(Find(entries, "es")->decides, TldDecider::None);
    EXPECT_EQ(Find(entries, "it")->decides, TldDecider::None);
    EXPECT_EQ(Find(entries, "com")->decides, TldDecider::Rdap);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const TldEntry& a, const TldEntry& b) { return a.tld < b.tld; }));
}

TEST(TldListing, RootZoneListRefusesMalformedLines) {
    struct Bad {
        const char* text;
        const char* error;
    };
    for (const Bad& bad :
         {Bad{"com generic\nCOM generic\n", "line 2: not a lower-case A-label: COM"},
          Bad{"# note\ncom gtld\n", "line 2: unknown kind: gtld"}, Bad{"com\n", "line 1: unknown kind: "},
          Bad{"com generic\ncom generic\n", "line 2: listed twice: com"}}) {
        std::string error;
        EXPECT_FALSE(service::tlds::ParseRootZoneTlds(bad.text, error)) << bad.text;
        EXPECT_EQ(error, bad.error);
    }
    EXPECT_GT(service::tlds::BuiltInRootZoneTlds().size(), 1400u);  // the compiled-in list loads whole
}

// The list the app falls back on (model/data/service-decides-free.txt) says what the service as
// built decides: refresh it whenever the bootstrap, the extras or the WHOIS table change.
TEST(TldListing, TheAppsFallbackListMatchesTheServiceAsBuilt) {
    service::rdap::Bootstrap bootstrap = service::rdap::Bootstrap::BuiltIn();
    bootstrap.AddExtras(service::rdap::BuiltInRdapExtras());
    std::set<std::string> expected;
    for (const TldEntry& entry :
         service::tlds::ListTlds({.bootstrap = bootstrap, .whois = &service::whois::WhoisTable::BuiltIn()})) {
        if (entry.decides == TldDecider::Rdap || entry.decides == TldDecider::Whois) {
            expected.insert(entry.tld + " " + service::tlds::DeciderName(entry.decides));
        }
    }
    std::ifstream file(KALVORA_DECIDES_FREE_LIST);
    ASSERT_TRUE(file) << KALVORA_DECIDES_FREE_LIST;
    std::set<std::string> listed;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.front() != '#') {
            listed.insert(line);
        }
    }
    std::vector<std::string> missing;
    std::vector<std::string> extra;
    std::set_difference(expected.begin(), expected.end(), listed.begin(), listed.end(),
                        std::back_inserter(missing));
    std::set_difference(listed.begin(), listed.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "missing from the list, e.g. " << missing.front();
    EXPECT_TRUE(extra.empty()) << "listed but not decided, e.g. " << extra.front();
}

// The served answer: JSON of that shape, with the harness's pinned bootstrap and WHOIS override.
TEST(TldEndpoint, ServesTheListAsJson) {
    ServiceHarness service([](service::Config& config) {
        config.whoisServers = {"eu=127.0.0.1:9"};  // never connected to: GET /tlds asks nobody
    });
    const HttpAnswer answer = service.Get("/tlds");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json");
    boost::system::error_code ec;
    const boost::json::value root = boost::json::parse(answer.body, ec);
    ASSERT_FALSE(ec) << answer.body.substr(0, 200);
    ASSERT_TRUE(root.is_array());
    std::map<std::string, boost::json::object> byTld;
    for (const auto& item : root.as_array()) {
        byTld[std::string(item.at("tld").as_string())] = item.as_object();
    }
    EXPECT_EQ(byTld.at("test"), (boost::json::object{{"tld", "test"}, {"decides", "rdap"}}));
    EXPECT_EQ(byTld.at("xn--p1ai"),
              (boost::json::object{
                  {"tld", "xn--p1ai"}, {"unicode", "рф"}, {"decides", "rdap"}, {"kind", "country-code"}}));
    EXPECT_EQ(byTld.at("eu").at("decides"), "whois");
    EXPECT_EQ(byTld.at("com").at("decides"), "none");  // the pinned file lacks it and DNS is off here
    EXPECT_EQ(byTld.at("com").at("kind"), "generic");
    EXPECT_EQ(service.Get("/tlds").body, answer.body);
}

// A TLD that no registry protocol covers: a delegation answers "taken"; anything else keeps the
// reason, never "free".
class DnsOnlyTld : public ServiceWithNsd {
protected:
    void SetUp() override {
        StartWithZones({{"es", NsdServer::Zone("es", "taken.es. IN NS ns1.example.net.\n")}});
    }
};

TEST_F(DnsOnlyTld, ADelegationAnswersTakenAndNothingElseAnswersFree) {
    EXPECT_EQ(service_->Check("taken.es").body, "1\nregistered\ndns 127.0.0.1\n");
    EXPECT_EQ(service_->Check("taken.es").body, "1\nregistered\ncache (dns 127.0.0.1)\n");
    EXPECT_EQ(service_->Check("free.es").body, "?\nno RDAP server for .es\n");
    EXPECT_EQ(service_->registry().RequestCount(), 0u);
}

}  // namespace
}  // namespace kalvora::test
