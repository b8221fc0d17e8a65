#pragma once
// The top-level domains delegated in the DNS root zone and the type IANA gives each, compiled in
// from data/root-zone-tlds.txt (its header names the source and the date).

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kalvora::service::tlds {

// Lower-case A-label -> "generic", "country-code", "sponsored" or "infrastructure".
using RootZoneTlds = std::map<std::string, std::string, std::less<>>;

// Reads "A-LABEL KIND" lines; '#' starts a comment line, blank lines are skipped. Returns nothing
// and sets `error` ("line N: ...") on a line of another form, an unknown kind or a TLD listed twice.
std::optional<RootZoneTlds> ParseRootZoneTlds(std::string_view text, std::string& error);

// The compiled-in list.
const RootZoneTlds& BuiltInRootZoneTlds();

}  // namespace kalvora::service::tlds
