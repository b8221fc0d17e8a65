#include "service/tlds/tld_catalogue.h"

#include "service/common/name_check.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <set>

namespace kalvora::service::tlds {

namespace {

// The U-label of an IDN TLD ("xn--p1ai" -> "рф"); empty for other labels and for A-labels ICU
// does not accept.
std::string UnicodeOf(const std::string& label) {
    std::string unicode = UnicodeName(label);
    return unicode == label ? std::string() : unicode;
}

}  // namespace

const char* DeciderName(TldDecider decider) {
    switch (decider) {
        case TldDecider::Rdap:
            return "rdap";
        case TldDecider::Whois:
            return "whois";
        case TldDecider::DnsOnly:
            return "dns-only";
        case TldDecider::None:
            break;
    }
    return "none";
}

std::vector<TldEntry> ListTlds(const TldSources& sources) {
    std::set<std::string> tlds;
    for (std::string& suffix : sources.bootstrap.Suffixes()) {
        if (suffix.find('.') == std::string::npos) {
            tlds.insert(std::move(suffix));
        }
    }
    if (sources.whois != nullptr) {
        for (const auto& [tld, entry] : sources.whois->entries()) {
            tlds.insert(tld);
        }
    }
    for (const auto& [tld, kind] : sources.rootZone) {
        tlds.insert(tld);
    }
    std::vector<TldEntry> entries;
    entries.reserve(tlds.size());
    for (const std::string& tld : tlds) {
        TldEntry entry;
        entry.tld = tld;
        entry.unicode = UnicodeOf(tld);
        // The checker's order: RDAP where the bootstrap has a usable server, else WHOIS; a WHOIS
        // server without a not-found text can say "taken" but never "free".
        const whois::WhoisEntry* whois = sources.whois != nullptr ? sources.whois->Find(tld) : nullptr;
        if (sources.bootstrap.RouteFor(tld).server) {
            entry.decides = TldDecider::Rdap;
        } else if (whois != nullptr && !whois->notFound.empty()) {
            entry.decides = TldDecider::Whois;
        } else if (sources.dns) {
            entry.decides = TldDecider::DnsOnly;
        }
        if (const auto kind = sources.rootZone.find(tld); kind != sources.rootZone.end()) {
            entry.kind = kind->second;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string TldListJson(const std::vector<TldEntry>& entries) {
    boost::json::array list;
    list.reserve(entries.size());
    for (const TldEntry& entry : entries) {
        boost::json::object item;
        item["tld"] = entry.tld;
        if (!entry.unicode.empty()) {
            item["unicode"] = entry.unicode;
        }
        item["decides"] = DeciderName(entry.decides);
        if (!entry.kind.empty()) {
            item["kind"] = entry.kind;
        }
        list.push_back(std::move(item));
    }
    return boost::json::serialize(list) + "\n";
}

TldCatalogue::TldCatalogue(const rdap::BootstrapStore& bootstrap, const whois::WhoisTable* whois, bool dns)
    : bootstrap_(bootstrap), whois_(whois), dns_(dns) {}

std::shared_ptr<const std::string> TldCatalogue::Json() const {
    std::shared_ptr<const rdap::Bootstrap> current = bootstrap_.Current();
    std::lock_guard lock(mutex_);
    if (current != renderedFor_ || !json_) {
        json_ = std::make_shared<const std::string>(
            TldListJson(ListTlds({.bootstrap = *current, .whois = whois_, .dns = dns_})));
        renderedFor_ = std::move(current);
    }
    return json_;
}

}  // namespace kalvora::service::tlds
