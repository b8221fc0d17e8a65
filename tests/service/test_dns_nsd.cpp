// The DNS fast path against NSD (Debian's nsd package) serving a zone this test writes, with the
// fake RDAP registry behind it: a delegation answers "taken" without the registry; everything
// else is the registry's verdict.
#include "tests/service/service_with_nsd.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace kalvora::test {
namespace {

const std::string kTestZone = NsdServer::Zone("test", R"(
taken.test.        IN NS  ns1.example.net.
taken.test.        IN NS  ns2.example.net.
xn--bcher-kva.test. IN NS ns1.example.net.
plain.test.        IN A   192.0.2.1
)");

class DnsWithNsd : public ServiceWithNsd {
protected:
    void SetUp() override { StartWithZones({{"test", kTestZone}}); }
};

struct NsdCase {
    const char* label;
    const char* query;         // as the app sends it (percent-encoded)
    const char* registryName;  // the A-label the registry would be asked for
    int registryStatus;        // what the registry would say: 404 free, 200 taken
    const char* expected;      // first line of the answer
    bool fromDns;              // answered by DNS, the registry never asked
};

class DnsDelegation : public DnsWithNsd, public ::testing::WithParamInterface<NsdCase> {};

TEST_P(DnsDelegation, OnlyADelegationForTheNameAnswersWithoutTheRegistry) {
    const NsdCase& c = GetParam();
    service_->registry().Script(
        ServiceHarness::RegistryPath(c.registryName),
        Reply::Status(c.registryStatus,
                      c.registryStatus == 200 ? ServiceHarness::DomainJson(c.registryName) : std::string()));
    const HttpAnswer answer = service_->Check(c.query);

    EXPECT_EQ(FirstLine(answer.body), c.expected) << answer.body;
    if (c.fromDns) {
        // The registry would have said "free" here: only DNS can have answered.
        EXPECT_NE(answer.body.find("\ndns 127.0.0.1\n"), std::string::npos) << answer.body;
        EXPECT_EQ(service_->registry().RequestCount(), 0u);
    } else {
        EXPECT_EQ(answer.body.find("dns "), std::string::npos) << answer.body;
        ASSERT_EQ(service_->registry().RequestCount(), 1u);
        EXPECT_EQ(service_->registry().Requests()[0].path, ServiceHarness::RegistryPath(c.registryName));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nsd, DnsDelegation,
    ::testing::Values(NsdCase{"delegated", "taken.test", "taken.test", 404, "1", true},
                      NsdCase{"delegated_mixed_case", "TaKeN.test", "taken.test", 404, "1", true},
                      NsdCase{"idn_asked_as_a_label", "b%C3%BCcher.test", "xn--bcher-kva.test", 404, "1",
                              true},
                      NsdCase{"in_zone_not_delegated_free", "plain.test", "plain.test", 404, "0", false},
                      NsdCase{"not_in_zone_free", "missing.test", "missing.test", 404, "0", false},
                      NsdCase{"not_in_zone_taken", "held.test", "held.test", 200, "1", false},
                      NsdCase{"below_a_delegation", "www.taken.test", "www.taken.test", 404, "0", false},
                      NsdCase{"zone_not_served_refused", "name.de", "name.de", 404, "0", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DnsWithNsd, DnsTakenIsCachedCountedAndTheWhoisPageStillAsksTheRegistry) {
    service_->registry().Script(
        ServiceHarness::RegistryPath("taken.test"),
        Reply::Status(200, ServiceHarness::DomainJson("taken.test", "Delegated Registrar Ltd")));
    service_->registry().Script(ServiceHarness::RegistryPath("missing.test"), Reply::Status(404));

    EXPECT_EQ(service_->Check("taken.test").body, "1\nregistered\ndns 127.0.0.1\n");
    EXPECT_EQ(service_->Check("taken.test").body, "1\nregistered\ncache (dns 127.0.0.1)\n");
    EXPECT_EQ(FirstLine(service_->Check("missing.test").body), "0");
    EXPECT_EQ(service_->registry().RequestCount(), 1u);

    const HttpAnswer page = service_->Get("/services/whois?domain=taken.test");
    EXPECT_NE(page.body.find("Delegated Registrar Ltd"), std::string::npos) << page.body;
    ASSERT_EQ(service_->registry().RequestCount(), 2u);
    EXPECT_EQ(service_->registry().Requests()[1].path, ServiceHarness::RegistryPath("taken.test"));

    // Shown per TLD in /status.
    const HttpAnswer status = service_->Get("/status");
    boost::system::error_code ec;
    const boost::json::value root = boost::json::parse(status.body, ec);
    ASSERT_FALSE(ec) << status.body;
    const boost::json::value& test = root.at("dns").at("tlds").at("test");
    EXPECT_EQ(test.at("taken").to_number<int>(), 1);
    EXPECT_EQ(test.at("fell_through").to_number<int>(), 1);
    EXPECT_EQ(test.at("failures").to_number<int>(), 0);
}

}  // namespace
}  // namespace kalvora::test
