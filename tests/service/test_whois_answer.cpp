// Reading one WHOIS answer: which texts decide, and which never may.
#include "service/whois/whois_answer.h"

#include <gtest/gtest.h>

namespace kalvora::service::whois {
namespace {

WhoisEntry Server() {
    WhoisEntry server;
    server.tld = "be";
    server.host = "whois.dns.be";
    server.notFound = {"Status: AVAILABLE"};
    server.limits = {"% Excessive querying"};
    server.registered = {"Status: NOT AVAILABLE"};
    return server;
}

// `tld` null: the .be server above; else the built-in table's server for the TLD.
TEST(WhoisAnswer, TextsDecideOnlyInTheirExactForm) {
    struct Row {
        const char* tld;
        const char* text;
        WhoisTransport transport;
        WhoisReading expected;
    };
    using T = WhoisTransport;
    using R = WhoisReading;
    const Row rows[] = {
        {nullptr, "Domain:\tfree.be\r\nStatus:\t\tAVAILABLE\r\n", T::Closed,
         R::NotFound},                                                               // blanks and CR LF
        {nullptr, "Domain: free.be\nStatus: available\n", T::Closed, R::Undecided},  // case matters
        {nullptr, "Domain: free.be\nStatus: AVAIL", T::Closed, R::Undecided},        // cut short
        {nullptr, "Domain: free.be\nStatus: AVAILABLE\n", T::Reset, R::Undecided},
        {nullptr, "Domain: free.be\nStatus: AVAILABLE\n", T::TimedOut, R::Undecided},
        {nullptr, "Domain: free.be\nStatus: AVAILABLE\n", T::TooLong, R::Undecided},
        {nullptr, "% Excessive querying\nStatus: AVAILABLE\n", T::Closed, R::Limited},
        {nullptr, "% Excessive querying, gr", T::Reset, R::Limited},
        {nullptr, "Status: AVAILABLE\nStatus: NOT AVAILABLE\n", T::Closed, R::Undecided},  // both
        {nullptr, "Domain: taken.be\nStatus: NOT AVAILABLE\n", T::Closed, R::Registered},
        {nullptr, "Domain Name: TAKEN.BE.\nRegistrar: Example\n", T::Closed, R::Registered},
        {nullptr, "domain   :  taken.be\nnserver: ns1.example\n", T::Closed, R::Registered},
        {nullptr, "Domain Name: taken.be\n", T::Closed, R::Undecided},                 // no registration data
        {nullptr, "Domain: taken.be\nStatus: REGISTERED\n", T::Closed, R::Undecided},  // a status is no data
        {nullptr, "Domain Name: other.be\nRegistrar: Example\n", T::Closed, R::Undecided},  // another name
        {nullptr, " \r\n\r\n", T::Closed, R::Undecided},
        {nullptr, "\xFF\xFE<html>AVAILABLE</html>", T::Closed, R::Undecided},
        // A registered record that quotes the not-found text in a comment.
        {"it",
         "Domain: taken.it\nStatus: ok\nCreated: 2001-02-03 00:00:00\nRegistrar\n  Organization: Example\n"
         "% Status: AVAILABLE\n",
         T::Closed, R::Registered},
        // The asked name with registration data, and the not-found line as well.
        {"it",
         "Domain: free.it\nCreated: 2001-02-03\nExpire Date: 2030-02-03\nRegistrar: Example\nStatus: "
         "AVAILABLE\n",
         T::Closed, R::Undecided},
        {"it", "Domain: free.it\nStatus: AVAILABLE-FOR-TRANSFER\n", T::Closed,
         R::Undecided},                                                                   // begins with it
        {"it", "Domain: someone-else.it\nStatus: AVAILABLE\n", T::Closed, R::Undecided},  // another name
        {"it", "Domain: free.it\nStatus: AVAIL\rABLE\n", T::Closed, R::Undecided},        // CR inside
        {"it", "Domain: free.it\nStatus: AVAILABLE\r\n", T::Closed, R::NotFound},
        {"jp", "No match!! for someone-else.jp\n", T::Closed, R::Undecided},
        {"jp", "[ JPRS database provides information on network administration. ]\n\nNo match!!\n", T::Closed,
         R::NotFound},
        // A short not-found text tied to the name: only the asked one counts.
        {"se", "domain \"someone-else.se\" not found.\n", T::Closed, R::Undecided},
        {"se", "domain \"FREE.SE\" not found.\n", T::Closed, R::NotFound},
        {"hu", "Nincs talalat / No match for someone-else.hu\n", T::Closed, R::Undecided},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const WhoisEntry server = row.tld == nullptr ? Server() : *WhoisTable::BuiltIn().Find(row.tld);
        const std::string tld = row.tld == nullptr ? "be" : row.tld;
        const WhoisResult result =
            ReadWhoisAnswer(server, (row.expected == R::Registered ? "taken." : "free.") + tld,
                            {row.text, row.transport, "detail"});
        EXPECT_EQ(result.reading, row.expected) << result.reason;
        EXPECT_EQ(result.reason.find("AVAILABLE"), std::string::npos) << "the answer leaked into the reason";
    }
}

TEST(WhoisAnswer, DisplayKeepsTextAndValidUtf8Only) {
    EXPECT_EQ(DisplayableWhoisText("a\r\nb\tc"), "a\nb\tc");
    EXPECT_EQ(DisplayableWhoisText("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xC3\xA9 \xE2\x82\xAC");
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(DisplayableWhoisText("\xFF"), replacement);
    EXPECT_EQ(DisplayableWhoisText(std::string("a\0b", 3)), "a" + replacement + "b");
    EXPECT_EQ(DisplayableWhoisText("\x1B[31m"), replacement + "[31m");
    EXPECT_EQ(DisplayableWhoisText("\xC0\xAF"), replacement + replacement);                    // overlong
    EXPECT_EQ(DisplayableWhoisText("\xED\xA0\x80"), replacement + replacement + replacement);  // surrogate
    EXPECT_EQ(DisplayableWhoisText("\xE2\x82"), replacement + replacement);                    // cut short
}

}  // namespace
}  // namespace kalvora::service::whois
