#include "service/whois/whois_canary.h"

#include "service/common/canary_name.h"
#include "service/whois/whois_table.h"

namespace kalvora::service::whois {

bool IsUnderTld(std::string_view name, std::string_view tld) {
    return name.size() > tld.size() + 1 && name.substr(name.size() - tld.size()) == tld &&
           name[name.size() - tld.size() - 1] == '.';
}

std::string WhoisCanaryFor(const WhoisEntry& entry) {
    NamedCanaries named;
    if (!entry.canary.empty()) {
        named.emplace(entry.tld, entry.canary);
    }
    const auto canary = DeriveCanary(entry.host, {entry.tld}, named);
    return canary ? canary->name : std::string();
}

}  // namespace kalvora::service::whois
