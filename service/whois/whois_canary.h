#pragma once
// Which registered name proves that a WHOIS server answers truthfully: before the server's
// "not found" may mean free, it must have answered "registered" for this name. The rule is the
// one for RDAP servers (service/common/canary_name.h).

#include <string>
#include <string_view>

namespace kalvora::service::whois {

struct WhoisEntry;

// True when `name` lies under `tld`.
bool IsUnderTld(std::string_view name, std::string_view tld);

// The canary of the server `entry` names: the registrable domain of its host when that lies
// under the TLD (whois.nic.it -> nic.it, whois.eu -> whois.eu), else nic.<tld> for generic TLDs,
// else the table's canary. Empty when there is none, and then the server's "not found" never
// means free.
std::string WhoisCanaryFor(const WhoisEntry& entry);

}  // namespace kalvora::service::whois
