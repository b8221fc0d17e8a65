// The pure rules of the service: name normalisation, registry answers, Retry-After, bootstrap,
// redirect policy and registration data.
#include "service/common/name_check.h"
#include "service/rdap/bootstrap.h"
#include "service/rdap/rdap_answer.h"
#include "service/rdap/registration.h"
#include "service/rdap/url_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvora::service::rdap {
namespace {

using namespace std::chrono_literals;

TEST(NormalizeName, Table) {
    struct Row {
        std::string input;
        std::string expected;  // "" when refused
    };
    const std::string label63(63, 'a');
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(58, 'b') + ".de";
    ASSERT_EQ(name253.size(), 253u);
    const std::vector<Row> rows{
        {"example.com", "example.com"},
        {"EXAMPLE.Com", "example.com"},
        {"b\xC3\xBC"
         "cher.de",
         "xn--bcher-kva.de"},
        {"B\xC3\x9C"
         "CHER.DE",
         "xn--bcher-kva.de"},
        {"fa\xC3\x9F.de", "xn--fa-hia.de"},  // non-transitional: sharp s stays
        {"xn--bcher-kva.de", "xn--bcher-kva.de"},
        {"a-b.co.uk", "a-b.co.uk"},
        {name253, name253},
        {name253 + "x", ""},
        {label63 + ".com", label63 + ".com"},
        {label63 + "a.com", ""},
        {"", ""},
        {"com", ""},
        {"a..com", ""},
        {".com", ""},
        {"example.com.", "example.com"},  // the root label written out, as resolvers accept it
        {"B\xC3\x9C"
         "CHER.DE.",
         "xn--bcher-kva.de"},
        {name253 + ".", name253},  // the root dot does not count towards 253
        {"example.com..", ""},
        {".", ""},
        {"com.", ""},
        {"a b.com", ""},
        {"a\r\nb.com", ""},
        {"ab.com\n", ""},
        {"a\tb.com", ""},
        {std::string("a\0b.com", 7), ""},
        {"a&b.com", ""},
        {"a/b.com", ""},
        {"_x.com", ""},
        {"-ab.com", ""},
        {"ab-.com", ""},
        {"xn--a.com", ""},  // invalid punycode
        {"\xE2\x80\x8D"
         "a.com",
         ""},  // ZWJ: ContextJ
        {"a\xD7\x90"
         "1.com",
         ""},                  // mixed right-to-left label: Bidi
        {"\xFF\xFE.com", ""},  // not UTF-8
        {"exa%6dple.com", ""},
        {"<script>.com", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.input));
        const NameResult result = NormalizeName(row.input);
        EXPECT_EQ(result.ok, !row.expected.empty()) << result.reason;
        EXPECT_EQ(result.name, row.expected);
        EXPECT_EQ(result.reason.empty(), result.ok);
    }
}

// Shown names and TLD labels come back from A-labels through the same UTS-46 set-up as
// NormalizeName: what went out as xn--strae-oqa comes back as straße.
TEST(UnicodeName, IsTheInverseOfNormalizeName) {
    const struct {
        std::string_view name;
        std::string_view unicode;
    } rows[] = {
        {"xn--strae-oqa.de",
         "stra\xC3\x9F"
         "e.de"},                          // sharp s, a deviation character
        {"xn--p1ai", "\xD1\x80\xD1\x84"},  // a TLD label alone: Cyrillic rf
        {"example.com", "example.com"},    // no A-label
        {"xn--zz.com", "xn--zz.com"},      // does not decode: shown as it is
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(UnicodeName(row.name), row.unicode);
    }
    EXPECT_EQ(NormalizeName("stra\xC3\x9F"
                            "e.de")
                  .name,
              "xn--strae-oqa.de");
}

TEST(InterpretReply, OnlyA404OrAMatchingDomainObjectDecides) {
    const std::string domain = R"({"objectClassName":"domain","ldhName":"Example.COM"})";
    struct Row {
        const char* label;
        RegistryReply reply;
        Availability expected;
    };
    const std::vector<Row> rows{
        {"found", {200, domain, false, "", false}, Availability::Taken},
        {"found after redirect", {200, domain, false, "", true}, Availability::Taken},
        {"found without ldhName",
         {200, R"({"objectClassName":"domain"})", false, "", false},
         Availability::Taken},
        {"not found", {404, "", false, "", false}, Availability::Free},
        {"not found after redirect", {404, "", false, "", true}, Availability::Unknown},
        {"other name",
         {200, R"({"objectClassName":"domain","ldhName":"other.com"})", false, "", false},
         Availability::Unknown},
        {"ldhName not text",
         {200, R"({"objectClassName":"domain","ldhName":7})", false, "", false},
         Availability::Unknown},
        {"error object", {200, R"({"errorCode":404})", false, "", false}, Availability::Unknown},
        {"array", {200, "[]", false, "", false}, Availability::Unknown},
        {"garbage", {200, "<html>", false, "", false}, Availability::Unknown},
        {"too large", {200, "", true, "", false}, Availability::Unknown},
        {"too large 404", {404, "", true, "", false}, Availability::Unknown},
        {"transport failure", {0, "", false, "time-out", false}, Availability::Unknown},
        {"failure after a 404 status", {404, "", false, "connection reset", false}, Availability::Unknown},
        {"429", {429, "", false, "", false}, Availability::Unknown},
        {"400", {400, "", false, "", false}, Availability::Unknown},
        {"403", {403, "", false, "", false}, Availability::Unknown},
        {"500", {500, "", false, "", false}, Availability::Unknown},
        {"204", {204, "", false, "", false}, Availability::Unknown},
        {"302", {302, "", false, "", false}, Availability::Unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Verdict verdict = InterpretReply(row.reply, "example.com", "rdap.example");
        EXPECT_EQ(verdict.state, row.expected) << verdict.reason;
        EXPECT_FALSE(verdict.reason.empty());
        EXPECT_EQ(verdict.source, "rdap.example");
    }
}

TEST(ParseRetryAfter, SecondsAndDatesAreCapped) {
    const auto now = std::chrono::system_clock::from_time_t(1445412480);  // Wed, 21 Oct 2015 07:28:00 GMT
    struct Row {
        std::string value;
        std::optional<std::chrono::seconds> expected;
    };
    const std::vector<Row> rows{
        {"120", 120s},
        {" 5 ", 5s},
        {"0", 1s},
        {"99999999999999999999999", 600s},
        {"700", 600s},
        {"Wed, 21 Oct 2015 07:30:00 GMT", 120s},
        {"Wed, 21 Oct 2015 07:00:00 GMT", 1s},
        {"Thu, 22 Oct 2015 07:28:00 GMT", 600s},
        {"Wed, 21 Oct 1007 07:28:00 GMT", 1s},  // beyond the clock's range: no overflow
        {"Fri, 31 Dec 9999 23:59:59 GMT", 600s},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"Wed, 21 Oct 2015 07:30:00", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ParseRetryAfter(row.value, now, 600s), row.expected);
    }
}

TEST(Bootstrap, LongestSuffixAndUsableUrls) {
    const char* json = R"({"version":"1.0","publication":"2025-01-01T00:00:00Z","services":[
        [["com","net"],["http://rdap.verisign.example/com/v1/","https://rdap.verisign.example/com/v1/"]],
        [["uk"],["https://rdap.uk.example/"]],
        [["co.uk"],["https://rdap.co-uk.example"]],
        [["plain"],["http://rdap.plain.example/"]],
        [["local"],["http://127.0.0.1:9/rdap/"]],
        [["ORG"],["https://rdap.org.example/rdap/"]],
        [["inside"],["https://10.0.0.1/rdap/"]],
        [["lh"],["https://LOCALHOST./"]],
        [["loop","loop2"],["https://127.0.0.2:4443/"]],
        [["six"],["https://[::1]/"]],
        [["meta"],["http://169.254.169.254/"]],
        [["mixed"],["https://192.168.0.1/","https://rdap.mixed.example/"]]]})";
    std::string error;
    const auto table = Bootstrap::FromJson(json, false, error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->BaseFor("example.com"), "https://rdap.verisign.example/com/v1/");
    EXPECT_EQ(table->BaseFor("a.b.example.co.uk"), "https://rdap.co-uk.example");
    EXPECT_EQ(table->BaseFor("example.uk"), "https://rdap.uk.example/");
    EXPECT_EQ(table->BaseFor("example.org"), "https://rdap.org.example/rdap/");
    EXPECT_EQ(table->BaseFor("example.plain"), std::nullopt);  // http only
    EXPECT_EQ(table->BaseFor("example.local"), std::nullopt);  // loopback http needs the flag
    EXPECT_EQ(table->BaseFor("example.de"), std::nullopt);
    EXPECT_EQ(table->BaseFor("com"), "https://rdap.verisign.example/com/v1/");
    // Internal hosts are never servers, whatever the scheme; each such URL is remembered.
    for (const char* name : {"a.inside", "a.lh", "a.loop", "a.loop2", "a.six", "a.meta"}) {
        SCOPED_TRACE(name);
        const RdapRoute route = table->RouteFor(name);
        EXPECT_FALSE(route.server);
        EXPECT_FALSE(route.internalUrl.empty());
        EXPECT_TRUE(route.plainHttpUrl.empty());
    }
    EXPECT_EQ(table->RouteFor("a.loop").internalUrl, "https://127.0.0.2:4443/");
    EXPECT_EQ(table->BaseFor("a.mixed"), "https://rdap.mixed.example/");
    ASSERT_EQ(table->internalEntries().size(), 7u);  // "local" too, without the tests' flag
    EXPECT_EQ(table->internalEntries()[3].url, "https://127.0.0.2:4443/");
    EXPECT_EQ(table->internalEntries()[3].tlds, (std::vector<std::string>{"loop", "loop2"}));

    const auto withLoopback = Bootstrap::FromJson(json, true, error);
    ASSERT_TRUE(withLoopback);
    EXPECT_EQ(withLoopback->BaseFor("example.local"), "http://127.0.0.1:9/rdap/");
    EXPECT_EQ(withLoopback->BaseFor("example.plain"), std::nullopt);
    // The tests' flag lets loopback literals through, and nothing else internal.
    EXPECT_EQ(withLoopback->BaseFor("a.loop"), "https://127.0.0.2:4443/");
    EXPECT_EQ(withLoopback->BaseFor("a.six"), "https://[::1]/");
    for (const char* name : {"a.inside", "a.lh", "a.meta"}) {
        EXPECT_EQ(withLoopback->BaseFor(name), std::nullopt) << name;
    }

    // Not a bootstrap file, or TLDs that are no DNS labels, or one TLD twice.
    const auto entries = [](const std::string& tlds) {
        return R"({"services":[[)" + tlds + R"(,["https://r.example/"]]]})";
    };
    for (const std::string& bad : std::vector<std::string>{
             std::string(""), std::string("[]"), std::string("{\"services\":{}}"),
             std::string("{\"services\":[[\"com\"]]}"), std::string("{\"services\":"), entries(R"(["-com"])"),
             entries(R"(["com-"])"), entries(R"(["c_m"])"), entries(R"([""])"), entries(R"(["a..b"])"),
             entries(R"(["ab--cd"])"), entries(R"([7])"), entries(R"(["caf\u00e9"])"),
             entries("[\"" + std::string(64, 'a') + "\"]"), entries(R"(["com","COM"])"),
             R"({"services":[[["com"],["https://a.example/"]],[["Com"],["https://b.example/"]]]})"}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_FALSE(Bootstrap::FromJson(bad, false, error));
        EXPECT_FALSE(error.empty());
    }

    for (const std::string& good :
         {entries(R"(["xn--p1ai","co.uk","c0m","a-b"])"), entries("[\"" + std::string(63, 'a') + "\"]")}) {
        EXPECT_TRUE(Bootstrap::FromJson(good, false, error)) << good << ": " << error;
    }

    const Bootstrap builtIn = Bootstrap::BuiltIn();
    for (const char* name : {"example.com", "example.net", "example.org"}) {
        ASSERT_TRUE(builtIn.BaseFor(name)) << name;
        EXPECT_TRUE(builtIn.BaseFor(name)->starts_with("https://")) << name;
    }
    EXPECT_FALSE(builtIn.BaseFor("example.de"));
}

TEST(Bootstrap, PublicationIsAnRfc3339Time) {
    using std::chrono::sys_days;
    const auto day = sys_days(std::chrono::year(2026) / 1 / 30);
    struct Row {
        const char* text;
        std::optional<std::chrono::sys_seconds> expected;
    };
    const std::vector<Row> rows{
        {"2026-01-30T00:00:01Z", day + 1s},
        {"2026-01-30t00:00:01z", day + 1s},
        {"2026-01-30T00:00:01.999Z", day + 1s},
        {"2026-01-30T02:00:01+02:00", day + 1s},
        {"2026-01-29T23:30:01-00:30", day + 1s},
        {"2024-02-29T00:00:00Z", sys_days(std::chrono::year(2024) / 2 / 29)},
        {"2026-01-30T23:59:60Z", day + 86399s},  // a leap second
        {"9999-12-31T23:59:59Z", sys_days(std::chrono::year(9999) / 12 / 31) + 86399s},
        {"zzz not a date", std::nullopt},
        {"", std::nullopt},
        {"2026-01-30", std::nullopt},
        {"2026-01-30T00:00:01", std::nullopt},
        {"2026-01-30 00:00:01Z", std::nullopt},
        {"2026-01-30T00:00:01Zjunk", std::nullopt},
        {"2026-01-30T00:00:01.Z", std::nullopt},
        {"2026-02-30T00:00:00Z", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-01-30T24:00:00Z", std::nullopt},
        {"2026-01-30T00:60:00Z", std::nullopt},
        {"2026-01-30T00:00:00+24:00", std::nullopt},
        {"2026-01-30T00:00:00+0200", std::nullopt},
        {"+2026-01-30T00:00:00Z", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseRfc3339(row.text), row.expected);
    }
    // Only a real time is kept as the file's publication.
    std::string error;
    const auto odd = Bootstrap::FromJson(R"({"publication":"zzz","services":[]})", false, error);
    ASSERT_TRUE(odd) << error;
    EXPECT_EQ(odd->publication(), "");
    EXPECT_FALSE(odd->publicationTime());
}

TEST(Bootstrap, DomainUrlJoinsWithOneSlash) {
    EXPECT_EQ(DomainUrl("https://r.example/rdap/", "a.com"), "https://r.example/rdap/domain/a.com");
    EXPECT_EQ(DomainUrl("https://r.example/rdap", "a.com"), "https://r.example/rdap/domain/a.com");
    EXPECT_EQ(DomainUrl("https://r.example", "a.com"), "https://r.example/domain/a.com");
}

TEST(UrlPolicy, BaseUrls) {
    struct Row {
        const char* url;
        bool allowHttpLoopback;
        bool accepted;
    };
    for (const Row& row : std::vector<Row>{
             {"https://rdap.example/", false, true},
             {"HTTPS://rdap.example/", false, true},
             {"http://rdap.example/", false, false},
             {"http://rdap.example/", true, false},
             {"http://127.0.0.1:8080/", false, false},
             {"http://127.0.0.1:8080/", true, true},
             {"http://[::1]:8080/", true, true},
             {"http://localhost:8080/", true, false},  // a name can resolve anywhere
             {"http://10.0.0.1/", true, false},
             // No internal host over https either, except the tests' loopback with the flag.
             {"https://127.0.0.2:4443/", false, false},
             {"https://127.0.0.2:4443/", true, true},
             {"https://[::1]/", false, false},
             {"https://localhost/", false, false},
             {"https://localhost/", true, false},
             {"https://rdap.localhost/", false, false},
             {"https://10.0.0.1/", false, false},
             {"https://10.0.0.1/", true, false},
             {"https://169.254.169.254/", false, false},
             {"https://[fd00::1]/", true, false},
             {"https://[::ffff:127.0.0.1]/", false, false},
             {"https://93.184.216.34/", false, true},
             {"ftp://rdap.example/", true, false},
             {"rdap.example/", false, false},
         }) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(!CheckBaseUrl(row.url, row.allowHttpLoopback).has_value(), row.accepted);
    }
}

TEST(UrlPolicy, Redirects) {
    const std::string from = "https://rdap.example/v1/domain/a.com";
    struct Row {
        const char* location;
        const char* expected;  // "" when refused
    };
    for (const Row& row : std::vector<Row>{
             {"https://rdap.other.example/domain/a.com", "https://rdap.other.example/domain/a.com"},
             {"/v2/domain/a.com", "https://rdap.example/v2/domain/a.com"},
             {"../../v2/domain/a.com#x", "https://rdap.example/v2/domain/a.com"},
             {"https://93.184.216.34/domain/a.com", "https://93.184.216.34/domain/a.com"},
             {"http://rdap.other.example/domain/a.com", ""},
             {"ftp://rdap.other.example/", ""},
             {"javascript:alert(1)", ""},
             {"https://127.0.0.1/", ""},
             {"https://127.9.9.9:8443/", ""},
             {"https://localhost/", ""},
             {"https://LOCALHOST./", ""},
             {"https://api.localhost/", ""},
             {"https://[::1]/", ""},
             {"https://[::ffff:127.0.0.1]/", ""},
             {"https://10.1.2.3/", ""},
             {"https://172.20.0.1/", ""},
             {"https://192.168.1.1/", ""},
             {"https://169.254.169.254/latest/meta-data/", ""},
             {"https://[fe80::1]/", ""},
             {"https://[fd00::1]/", ""},
             {"https://0.0.0.0/", ""},
             {"https:///nohost", ""},
             {"ht tp://broken", ""},
         }) {
        SCOPED_TRACE(row.location);
        std::string reason;
        const auto target = CheckRedirect(from, row.location, reason);
        EXPECT_EQ(target.value_or(""), row.expected) << reason;
        EXPECT_EQ(reason.empty(), target.has_value());
    }
}

TEST(UrlPolicy, InternalAddressesAlsoInsideIpv6) {
    struct Row {
        const char* address;
        bool internal;
    };
    for (const Row& row : std::vector<Row>{
             {"93.184.216.34", false},
             {"127.0.0.1", true},
             {"10.0.0.1", true},
             {"2606:2800:220:1::1", false},
             {"::1", true},
             {"::", true},
             {"fe80::1", true},
             {"fd00::1", true},
             {"ff02::1", true},
             // IPv4-mapped, IPv4-compatible and NAT64 (64:ff9b::/96) forms carry a v4 address inside.
             {"::ffff:127.0.0.1", true},
             {"::ffff:10.1.2.3", true},
             {"::ffff:93.184.216.34", false},
             {"::127.0.0.1", true},
             {"::10.0.0.1", true},
             {"::169.254.169.254", true},
             {"::93.184.216.34", false},
             {"64:ff9b::127.0.0.1", true},
             {"64:ff9b::192.168.0.1", true},
             {"64:ff9b::a9fe:a9fe", true},  // 169.254.169.254
             {"64:ff9b::93.184.216.34", false},
             {"64:ff9b:0:0:1::7f00:1", false},  // outside the /96: not an embedded address
         }) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(IsInternalAddress(boost::asio::ip::make_address(row.address)), row.internal);
    }
    std::string reason;
    EXPECT_FALSE(CheckRedirect("https://rdap.example/", "https://[::127.0.0.1]/", reason));
    EXPECT_FALSE(CheckRedirect("https://rdap.example/", "https://[64:ff9b::7f00:1]/", reason));
}

TEST(ReadRegistration, FieldsAndOnlyWebLinks) {
    const char* json = R"js({"objectClassName":"domain","ldhName":"example.com",
        "status":["active",7],
        "events":[{"eventAction":"registration","eventDate":"1995-08-14T04:00:00Z"},
                  {"eventAction":"expiration","eventDate":"2030-08-13T04:00:00Z"},
                  {"eventAction":"last changed","eventDate":"2024-08-14T07:01:34Z"},
                  "junk"],
        "entities":[{"roles":["technical"],"vcardArray":["vcard",[["fn",{},"text","Tech"]]]},
                    {"roles":["registrar"],"vcardArray":["vcard",[["version",{},"text","4.0"],["fn",{},"text","Reg & Co"]]]}],
        "nameservers":[{"ldhName":"ns1.example.com"},{"ldhName":""},{}],
        "links":[{"href":"https://rdap.example/x","rel":"self"},{"href":"javascript:alert(1)"},
                 {"href":"data:text/html,x"},{"href":"HTTP://whois.example/"}]})js";
    const Registration r = ReadRegistration(json);
    EXPECT_EQ(r.name, "example.com");
    EXPECT_EQ(r.registrar, "Reg & Co");
    EXPECT_EQ(r.created, "1995-08-14T04:00:00Z");
    EXPECT_EQ(r.expires, "2030-08-13T04:00:00Z");
    EXPECT_EQ(r.changed, "2024-08-14T07:01:34Z");
    EXPECT_EQ(r.statuses, std::vector<std::string>{"active"});
    EXPECT_EQ(r.nameServers, std::vector<std::string>{"ns1.example.com"});
    ASSERT_EQ(r.links.size(), 2u);
    EXPECT_EQ(r.links[0].href, "https://rdap.example/x");
    EXPECT_EQ(r.links[1].href, "HTTP://whois.example/");
    EXPECT_TRUE(ReadRegistration("not json").registrar.empty());
}

}  // namespace
}  // namespace kalvora::service::rdap
