// The WHOIS server table (the file compiled into the service), its parser, the canary rule and
// the --whois-server override.
#include "service/whois/whois_answer.h"
#include "service/whois/whois_canary.h"
#include "service/whois/whois_table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kalvora::service::whois {
namespace {

TEST(WhoisTableFile, EveryLineParsesAndEveryEntryIsUsable) {
    std::string error;
    const auto table = WhoisTable::Parse(BuiltInWhoisTableText(), error);
    ASSERT_TRUE(table) << error;
    EXPECT_GE(table->entries().size(), 40u);
    for (const auto& [tld, entry] : table->entries()) {
        SCOPED_TRACE(tld);
        EXPECT_TRUE(IsHostName(entry.host)) << entry.host;
        EXPECT_EQ(entry.port, 43);
        EXPECT_EQ(entry.query.find("%s"), entry.query.rfind("%s"));
        ASSERT_NE(entry.query.find("%s"), std::string::npos);
        EXPECT_FALSE(entry.notFound.empty());
        EXPECT_FALSE(entry.sources.empty());
        for (const auto* patterns : {&entry.notFound, &entry.limits, &entry.registered, &entry.sources}) {
            for (const std::string& text : *patterns) {
                EXPECT_FALSE(text.empty());
            }
        }
        // Every server can prove itself: its own host lies under the TLD, or the table names a canary,
        // or the server answers for another TLD that has one (the IDN TLD of a country code).
        const std::string canary = table->CanaryFor(entry);
        const bool underSibling =
            std::any_of(table->entries().begin(), table->entries().end(), [&](const auto& other) {
                return other.second.host == entry.host && IsUnderTld(canary, other.first);
            });
        EXPECT_TRUE(underSibling) << "canary \"" << canary << "\"";
        // A not-found text is a whole line: it cannot start or end with a blank, and names at most once.
        for (const std::string& text : entry.notFound) {
            EXPECT_EQ(FoldBlanks(text), text);
            EXPECT_EQ(text.find("%s"), text.rfind("%s")) << text;
        }
    }
    for (const char* often :
         {"eu", "it", "jp", "cn", "be", "nz", "ie", "tr", "cl", "xn--p1ai", "xn--j6w193g"}) {
        EXPECT_NE(table->Find(often), nullptr) << often;
    }
}

TEST(WhoisTableFile, BrokenTablesAreRefusedWithTheLine) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"server = whois.eu\n", "line 1: a setting before the first [tld] header"},
        {"[eu]\nserver whois.eu\n", "line 2: expected \"key = value\""},
        {"[eu\n", "line 1: a section header needs a closing ]"},
        {"[e u]\n", "line 1: \"e u\" is no TLD"},
        {"[eu]\nserver = whois eu\n", "line 2: \"whois eu\" is no host name"},
        {"[eu]\nserver = localhost\n", "line 2: \"localhost\" is no host name"},
        {"[eu]\nserver = 10.0.0.1\n", "is no host name"},
        {"[eu]\nserver = whois.eu\nnot-found =\n", "line 3: not-found is empty"},
        {"[eu]\nserver = whois.eu\nquery = %s %s\n", "line 3: a query form needs exactly one %s"},
        {"[eu]\nserver = whois.eu\nquery = -T\n", "line 3: a query form needs exactly one %s"},
        {"[eu]\nserver = whois.eu\ncanary = nic.it\n", "line 3: the canary must be a name under .eu"},
        {"[eu]\nserver = whois.eu\ncolour = blue\n", "line 3: unknown key \"colour\""},
        {"[eu]\nserver = whois.eu\nsource = x\n", "line 1: [eu] has no not-found text"},
        {"[eu]\nnot-found = x\nsource = x\n[it]\n", "line 1: [eu] has no server"},
        {"[eu]\nserver = whois.eu\nnot-found = x\n", "line 1: [eu] has no source"},
        {"[eu]\nserver = a.eu\nnot-found = x\nsource = y\n[eu]\n", "line 5: [eu] appears twice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        EXPECT_FALSE(WhoisTable::Parse(row.text, error));
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
}

TEST(WhoisCanary, TheServersOwnDomainElseNicElseTheTables) {
    struct Row {
        const char* host;
        const char* tld;
        const char* tableCanary;
        const char* canary;  // "" for none
    };
    const Row rows[] = {
        {"whois.nic.it", "it", "", "nic.it"},
        {"whois.dns.be", "be", "", "dns.be"},
        {"whois.eu", "eu", "", "whois.eu"},
        {"whois.audns.net.au", "au", "", "audns.net.au"},  // net.au is a public suffix
        {"whois.tcinet.ru", "su", "", ""},                 // a country code not under its server
        {"whois.tcinet.ru", "su", "tcinet.su", "tcinet.su"},
        {"127.0.0.1", "eu", "whois.eu", "whois.eu"},  // a replaced server keeps the table's
        {"127.0.0.1", "shop", "", "nic.shop"},        // generic TLDs have nic.<tld>
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.host) + " " + row.tld);
        WhoisEntry entry;
        entry.host = row.host;
        entry.tld = row.tld;
        entry.canary = row.tableCanary;
        EXPECT_EQ(WhoisCanaryFor(entry), row.canary);
    }
}

TEST(WhoisOverride, ReplacesTheServerKeepsTheTextsAndTheCanary) {
    WhoisTable table = WhoisTable::BuiltIn();
    std::string error;
    ASSERT_TRUE(table.Override("IT=127.0.0.1:4343", error)) << error;
    const WhoisEntry* it = table.Find("it");
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->host, "127.0.0.1");
    EXPECT_EQ(it->port, 4343);
    EXPECT_EQ(it->notFound, WhoisTable::BuiltIn().Find("it")->notFound);
    EXPECT_EQ(WhoisCanaryFor(*it), "nic.it");  // the table server's canary

    ASSERT_TRUE(table.Override("zz=[::1]:43", error)) << error;
    EXPECT_TRUE(table.Find("zz")->notFound.empty()) << "an unknown TLD must never answer free";
    EXPECT_EQ(WhoisCanaryFor(*table.Find("zz")), "");

    for (const char* bad :
         {"it", "it=127.0.0.1", "=127.0.0.1:43", "it=127.0.0.1:0", "it=a b:43", "i t=x.y:43"}) {
        EXPECT_FALSE(table.Override(bad, error)) << bad;
    }
    table.KeepOnly({"it"});
    EXPECT_EQ(table.entries().size(), 1u);
}

}  // namespace
}  // namespace kalvora::service::whois
