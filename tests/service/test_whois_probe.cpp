// The maintainer's probe of the WHOIS table, against fake servers on loopback: canary first, then
// the improbable name, one at a time per server; the report says which texts matched.
#include "service/whois/whois_probe.h"
#include "tests/service/fake_whois_server.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kalvora::test {
namespace {

TEST(WhoisProbe, ReportsMatchedTextsAndCountsTheTldsThatDiffer) {
    FakeWhoisServer eu;
    eu.Script("whois.eu", {WhoisFixture("eu_registered.txt"), WhoisAnswer::Mode::Whole, {}});
    std::string available = WhoisFixture("eu_available.txt");  // recorded for u34jedzcq.eu
    for (auto at = available.find("u34jedzcq"); at != std::string::npos;
         at = available.find("u34jedzcq", at)) {
        available.replace(at, 9, "kalvora-probe-x");
    }
    eu.Script("kalvora-probe-x.eu", {available, WhoisAnswer::Mode::Whole, {}});
    FakeWhoisServer it;  // a server whose wording moved on, and one that is silent
    it.Script("nic.it", {"Domain: nic.it\r\nCreated: 1997-01-01\r\n", WhoisAnswer::Mode::Whole, {}});
    it.Script("kalvora-probe-x.it",
              {"Domain: kalvora-probe-x.it\r\nStatus: FREE NOW\r\n", WhoisAnswer::Mode::Whole, {}});
    service::whois::WhoisTable table = service::whois::WhoisTable::BuiltIn();
    table.KeepOnly({"eu", "it"});
    std::string error;
    ASSERT_TRUE(table.Override("eu=127.0.0.1:" + std::to_string(eu.Port()), error)) << error;
    ASSERT_TRUE(table.Override("it=127.0.0.1:" + std::to_string(it.Port()), error)) << error;
    service::whois::WhoisProbeOptions options;
    options.interval = std::chrono::milliseconds(50);
    options.improbableLabel = "kalvora-probe-x";
    std::ostringstream out;

    const int failures = service::whois::ProbeWhoisTable(table, options, out);

    const std::string report = out.str();
    EXPECT_EQ(failures, 1) << report;
    EXPECT_NE(report.find("eu 127.0.0.1 canary whois.eu: registered"), std::string::npos) << report;
    EXPECT_NE(report.find("eu 127.0.0.1 improbable kalvora-probe-x.eu: not found\n"
                          "  matched     not-found \"Status: AVAILABLE\""),
              std::string::npos)
        << report;
    EXPECT_NE(
        report.find("it 127.0.0.1 improbable kalvora-probe-x.it: undecided (unexpected answer: the WHOIS "
                    "server's wording was not recognised"),
        std::string::npos)
        << report;
    EXPECT_NE(
        report.find("  not matched limit \"Service temporarily unavailable.\"\n  answer shape: 2 lines"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("1 of 2 TLDs did not answer as the table expects"), std::string::npos) << report;
    // One query at a time per server, the canary first.
    EXPECT_EQ(eu.Queries(), (std::vector<std::string>{"whois.eu", "kalvora-probe-x.eu"}));
    EXPECT_EQ(it.Queries(), (std::vector<std::string>{"nic.it", "kalvora-probe-x.it"}));
}

}  // namespace
}  // namespace kalvora::test
