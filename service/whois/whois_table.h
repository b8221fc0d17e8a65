#pragma once
// The table of WHOIS servers for TLDs without RDAP (whois_servers.txt, compiled into the service),
// and the per-TLD server the service asks once command-line overrides are applied.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora::service::whois {

// One TLD's line of the table.
struct WhoisEntry {
    std::string tld;
    std::string host;
    std::uint16_t port = 43;
    std::string query = "%s";  // what is sent before CR LF, "%s" standing for the name
    std::vector<std::string> notFound;
    std::vector<std::string> limits;
    std::vector<std::string> registered;
    std::string canary;  // empty: derived from the host
    std::vector<std::string> sources;
};

class WhoisTable {
public:
    // Parses the table text. Returns nothing and sets `error` ("line N: ...") when any line does not
    // parse, a server is no host name, a pattern is empty or a TLD lacks a server, a not-found text or
    // a source.
    static std::optional<WhoisTable> Parse(std::string_view text, std::string& error);
    // The table compiled into the service.
    static const WhoisTable& BuiltIn();

    const WhoisEntry* Find(std::string_view tld) const;
    // The canary that proves `entry`'s server: the entry's own (see WhoisCanaryFor), else that of
    // another TLD the same server (host and port) answers for, such as .ru for .xn--p1ai. Empty
    // when there is none.
    std::string CanaryFor(const WhoisEntry& entry) const;
    const std::map<std::string, WhoisEntry>& entries() const { return entries_; }

    // Points `tld` at another server ("TLD=HOST:PORT"), keeping its texts; a TLD missing from the
    // table gets the texts of no server, so it can answer "1" or "?" but never "0". False and
    // `error` when the text is not of that form.
    bool Override(std::string_view assignment, std::string& error);
    // Drops every TLD but these.
    void KeepOnly(const std::vector<std::string>& tlds);

private:
    std::map<std::string, WhoisEntry> entries_;
};

// What is sent to `entry`'s server for `name` (before CR LF): its query form with the name in it.
std::string WhoisQueryFor(const WhoisEntry& entry, std::string_view name);

// The text of the compiled-in table.
std::string_view BuiltInWhoisTableText();

// A host name: two or more dot-separated labels of letters, digits and hyphens (no hyphen at
// either end), the last one not all digits.
bool IsHostName(std::string_view host);
// A host name or an IPv4 or IPv6 address literal.
bool IsHostOrAddress(std::string_view host);

}  // namespace kalvora::service::whois
