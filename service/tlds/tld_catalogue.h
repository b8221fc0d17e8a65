#pragma once
// GET /tlds: one entry per TLD the service knows of, saying how it can decide about names under
// it. Built from the RDAP bootstrap in use (with the extras), the WHOIS table and the root zone's
// TLD list, and kept rendered until the bootstrap in use is replaced.

#include "service/rdap/bootstrap.h"
#include "service/rdap/bootstrap_store.h"
#include "service/tlds/root_zone.h"
#include "service/whois/whois_table.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kalvora::service::tlds {

// How the service can decide about a name under the TLD.
enum class TldDecider {
    Rdap,     // the registry's RDAP server: free or taken
    Whois,    // the registry's WHOIS server: free or taken
    DnsOnly,  // only a delegation, which proves "taken"; never "free"
    None,     // nothing (no registry protocol, and the DNS step is off)
};

struct TldEntry {
    std::string tld;      // lower-case A-label
    std::string unicode;  // the U-label, for IDN TLDs only
    TldDecider decides = TldDecider::None;
    std::string kind;  // from the root zone's list; empty when the TLD is not on it
};

struct TldSources {
    const rdap::Bootstrap& bootstrap;
    const whois::WhoisTable* whois = nullptr;  // null: no WHOIS
    bool dns = true;                           // whether the DNS step runs
    const RootZoneTlds& rootZone = BuiltInRootZoneTlds();
};

// Every TLD of the bootstrap, the WHOIS table and the root zone's list, sorted by A-label.
std::vector<TldEntry> ListTlds(const TldSources& sources);

// "rdap", "whois", "dns-only" or "none".
const char* DeciderName(TldDecider decider);

// [{"tld", "unicode" (IDN only), "decides", "kind" (when known)}, ...] with a line end.
std::string TldListJson(const std::vector<TldEntry>& entries);

// The rendered answer, made once per bootstrap in use. Thread-safe.
class TldCatalogue {
public:
    TldCatalogue(const rdap::BootstrapStore& bootstrap, const whois::WhoisTable* whois, bool dns);
    std::shared_ptr<const std::string> Json() const;

private:
    const rdap::BootstrapStore& bootstrap_;
    const whois::WhoisTable* whois_;
    bool dns_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const rdap::Bootstrap> renderedFor_;
    mutable std::shared_ptr<const std::string> json_;
};

}  // namespace kalvora::service::tlds
