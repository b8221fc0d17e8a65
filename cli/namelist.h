#pragma once
// The names one run asks: the command line's names and the app's name builders (formula, letter
// pairs), each under the TLDs of --tlds when it names some.

#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace kalvora::cli {

struct NameList {
    std::vector<std::string> names;
    std::vector<std::string> problems;  // one line per name or formula left out, and why
};

// `tlds`: the TLDs chosen with --tlds (A- or U-labels, no dot); empty: names are asked as given and
// the builders' names go under .com, as in the app.
NameList BuildNames(const Options& options, const std::vector<std::string>& tlds);

// One name of the command line or of standard input: as given without TLDs, else under each of them.
// Appends why to `problems` when it cannot be a base name.
void ExpandName(std::string_view name, const std::vector<std::string>& tlds, std::vector<std::string>& names,
                std::vector<std::string>& problems);

}  // namespace kalvora::cli
