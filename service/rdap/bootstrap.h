#pragma once
// Which RDAP server answers for which top-level domain: an IANA bootstrap file (the dns.json
// format, RFC 9224), the copy of it compiled into the service, and the extra servers of
// registries that IANA's file does not list.

#include "service/common/canary_name.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvora::service::rdap {

// One RDAP server as the bootstrap names it: a base URL and the TLDs it serves.
struct RdapServer {
    std::string base;
    std::vector<std::string> tlds;  // lower-case, as listed
    std::optional<Canary> canary;   // nothing: none can be derived, its 404s are believed as before
    bool extra = false;             // from the extras file, not from IANA's
    // Identity of the server for its canary state: base URL and canary name.
    std::string CanaryKey() const { return base + (canary ? " " + canary->name : std::string()); }
};

// Where a name's lookup goes.
struct RdapRoute {
    std::shared_ptr<const RdapServer> server;  // set when there is a usable server
    std::string plainHttpUrl;                  // else: the TLD's servers are plain http only (first one)
    std::string internalUrl;                   // else: its first server is at an internal address
    std::string tld;                           // the TLD of the name
};

// A URL of the bootstrap file that names an internal host (loopback, private, link-local,
// "localhost"): never asked, and named in the log and in GET /status.
struct InternalEntry {
    std::string url;
    std::vector<std::string> tlds;
};

// An RFC 3339 time ("2026-01-30T00:00:01Z", "2026-01-30T02:00:01.5+02:00"), to the second;
// nothing when the text is not one.
std::optional<std::chrono::sys_seconds> ParseRfc3339(std::string_view text);

// A line of the extras file.
struct RdapExtra {
    std::string tld;
    std::string base;  // empty: the line names only a canary
    std::string canary;
};

// Reads the extras file: "TLD BASE-URL [CANARY]  # comment" lines, "-" as BASE-URL for a line
// that only names a canary. Sets `error` (with the line number) and returns nothing on a bad line.
std::optional<std::vector<RdapExtra>> ParseRdapExtras(std::string_view text, std::string& error);

class Bootstrap {
public:
    // The IANA file compiled into the service (see data/iana-rdap-dns.json).
    static Bootstrap BuiltIn();
    // Reads a dns.json text. Per service the first usable base URL is kept (https to a host that
    // is not internal, or a loopback address when `allowHttpLoopback`); entries without one are
    // remembered only to say why their TLDs cannot be checked. Returns nothing and sets `error`
    // when the text is not such a file, or lists a TLD that is no DNS label or lists one twice
    // (in any case).
    static std::optional<Bootstrap> FromJson(std::string_view json, bool allowHttpLoopback,
                                             std::string& error);

    // Adds the servers of `extras` for TLDs this table does not list at all, and derives every
    // server's canary with the canaries the extras name.
    void AddExtras(const std::vector<RdapExtra>& extras);

    // The route for the longest suffix of `name` (a normalised A-label name) in the table.
    RdapRoute RouteFor(std::string_view name) const;
    // The base URL of that route's server, if it has one.
    std::optional<std::string> BaseFor(std::string_view name) const;

    std::size_t size() const { return routes_.size(); }  // TLDs listed, usable or not
    std::size_t fileTlds() const { return fileTlds_; }   // of those, listed in the bootstrap file
    // Every suffix listed (lower case), usable or not, in no particular order.
    std::vector<std::string> Suffixes() const;
    // The publication text when it is an RFC 3339 time, else "" (and no publicationTime()).
    const std::string& publication() const { return publication_; }
    std::optional<std::chrono::sys_seconds> publicationTime() const { return publicationTime_; }
    // How many TLDs of this file `other`'s file lists too.
    std::size_t FileTldsAlsoIn(const Bootstrap& other) const;
    const std::vector<InternalEntry>& internalEntries() const { return internal_; }
    std::vector<std::shared_ptr<const RdapServer>> servers() const {
        return {servers_.begin(), servers_.end()};
    }

private:
    struct Entry {
        std::shared_ptr<RdapServer> server;
        std::string plainHttpUrl;
        std::string internalUrl;
        bool fromFile = true;  // false: from the extras
    };
    void DeriveCanaries(const NamedCanaries& named);

    std::string publication_;
    std::optional<std::chrono::sys_seconds> publicationTime_;
    std::size_t fileTlds_ = 0;
    std::vector<InternalEntry> internal_;
    std::unordered_map<std::string, Entry> routes_;  // lower-case suffix -> entry
    // Shared with the routes handed out; changed only while the table is being built.
    std::vector<std::shared_ptr<RdapServer>> servers_;
};

// base + "domain/" + name, with exactly one '/' between base and "domain".
std::string DomainUrl(std::string_view base, std::string_view name);

// The extras file compiled into the service (data/rdap-extras.txt).
const std::vector<RdapExtra>& BuiltInRdapExtras();

}  // namespace kalvora::service::rdap
