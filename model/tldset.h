#pragma once
// One name across many top-level domains: the TLD list (as the service reports it with GET /tlds,
// or the one built in), the presets drawn from it, the free-text TLD field, the checks of base
// names, and base names times TLDs. Shared by the "Across TLDs" dialog and kalvora-check.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora {

// One TLD as GET /tlds describes it.
struct TldInfo {
    std::string tld;      // lower-case A-label
    std::string unicode;  // the U-label of an IDN TLD, else empty
    std::string decides;  // "rdap", "whois", "dns-only" or "none"
    std::string kind;     // "generic", "country-code", "sponsored", "infrastructure", or empty
    // Whether the service can answer "free" for names under the TLD (not only "taken").
    bool DecidesFree() const { return decides == "rdap" || decides == "whois"; }
};

// Reads the body of GET /tlds: a JSON array of objects with a string "tld" and optional string
// "unicode", "decides" and "kind". Items without a "tld" are skipped. Nothing, with `error` set,
// when the text is not such an array.
std::optional<std::vector<TldInfo>> ParseTldList(std::string_view json, std::string& error);

// The list the program carries for when the service cannot be asked: the root zone's TLDs with
// their kinds, and "decides" as the service's compiled-in data has it ("rdap" standing for either
// protocol, "dns-only" for the rest). Sorted by A-label.
const std::vector<TldInfo>& BuiltInTldList();

enum class TldPreset { Popular, CountryCodes, Generic, DecidesFree };
inline constexpr std::array<TldPreset, 4> kTldPresets = {TldPreset::Popular, TldPreset::CountryCodes,
                                                         TldPreset::Generic, TldPreset::DecidesFree};

// What the user reads: "Popular", "Country codes", "Generic", "Every TLD the service can decide free".
std::string_view PresetLabel(TldPreset preset);
// A short key for command lines: "popular", "country-codes", "generic", "decides-free".
std::string_view PresetKey(TldPreset preset);
std::optional<TldPreset> PresetFromKey(std::string_view key);
// Where the "Popular" list comes from.
std::string_view PopularSource();

// The A-labels of a preset drawn from `list`: "Popular" in its source's order (only those on the
// list), the others in the list's order.
std::vector<std::string> PresetTlds(TldPreset preset, const std::vector<TldInfo>& list);

// The free-text TLD field: "com, io, dev", ".COM .io", "рф xn--p1ai". Entries are separated by
// commas, semicolons or white space; a leading dot is optional; case does not matter; IDN TLDs may
// be written as U-labels or A-labels. Suffixes of more than one label ("co.uk") are taken too.
struct TldText {
    std::vector<std::string> tlds;     // lower-case A-labels, in the order typed, duplicates dropped
    std::vector<std::string> refused;  // entries that are no domain suffix, as typed
};
TldText ParseTldText(std::string_view text);

// How a TLD is shown in a name: the U-label of an IDN TLD, else the A-label.
std::string TldForDisplay(std::string_view aLabel);

// Why `name` cannot stand as the first label of a domain name ("empty", "contains a space",
// "contains a dot", "longer than 63 bytes as an A-label", "not a valid label"); empty when it can.
std::string BaseNameProblem(std::string_view name);

struct RefusedBaseName {
    std::string name;
    std::string reason;
};
struct BaseNames {
    std::vector<std::string> names;  // exactly as given, in order
    std::vector<RefusedBaseName> refused;
};
// Sorts `names` into usable and refused ones (BaseNameProblem), keeping their order; a name given
// again (byte for byte) is dropped.
BaseNames CheckBaseNames(const std::vector<std::string>& names);
// The base names of a text field: one per line (LF, CR LF or CR); lines with no character at all
// are not names and are skipped.
std::vector<std::string> BaseNameLines(std::string_view text);

// "base.tld" for every base name in order, each with every TLD in the order given.
std::vector<std::string> ExpandAcrossTlds(const std::vector<std::string>& bases,
                                          const std::vector<std::string>& tlds);

}  // namespace kalvora
