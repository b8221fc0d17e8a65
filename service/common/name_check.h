#pragma once
// Turns a name as the user typed it into the ASCII form (A-labels) a registry is asked about,
// or says why it is no domain name.

#include <string>
#include <string_view>

namespace kalvora::service {

struct NameResult {
    bool ok = false;
    std::string name;    // lower-case A-label form when ok
    std::string reason;  // why the name was refused when not ok
};

// UTS-46 processing (non-transitional, STD3 rules, Bidi and ContextJ checks), then our own
// checks of the result: letters, digits and hyphens only, labels of 1..63 bytes, at most 253 in
// all, at least two labels. One trailing root dot is dropped ("example.com." is "example.com").
NameResult NormalizeName(std::string_view input);

// The Unicode form (U-labels) of a normalised name, for showing it; the name itself when it holds no
// A-label or does not convert.
std::string UnicodeName(std::string_view name);

// The last label of an already normalised name.
std::string_view TopLevelLabel(std::string_view name);

}  // namespace kalvora::service
