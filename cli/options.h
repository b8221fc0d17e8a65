#pragma once
// The command line of kalvora-check, read into one structure. Reading never exits: a usage error
// comes back as text for the caller to print (exit status 2).

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kalvora::cli {

enum class OutputForm { Table, Plain, Json, Csv };

struct Options {
    std::vector<std::string> names;     // the NAME arguments, in order
    std::string tlds;                   // --tlds as given: a preset or a comma-separated list; empty: none
    std::vector<std::string> formulas;  // --formula, in order
    bool pairs = false;                 // --pairs
    std::vector<std::string> pairPrefixes;  // --pairs-prefix TEXT: TEXTaa ... TEXTzz
    std::vector<std::string> pairSuffixes;  // --pairs-suffix TEXT: aaTEXT ... zzTEXT
    std::string serviceUrl;                 // "http://HOST:PORT", no trailing slash
    std::optional<OutputForm> form;         // nothing: a table on a terminal, plain names otherwise
    bool freeOnly = false;
    bool help = false;
    bool version = false;

    // True when no name comes from the command line, so they are read from standard input.
    bool NamesFromStdin() const {
        return names.empty() && formulas.empty() && !pairs && pairPrefixes.empty() && pairSuffixes.empty();
    }
};

struct UsageError {
    std::string message;
};

// `defaultService` is "HOST:PORT" of the app's service.
std::variant<Options, UsageError> ReadOptions(int argc, const char* const* argv,
                                              const std::string& defaultService);

// "http://HOST:PORT" from "HOST:PORT", "http://HOST:PORT" or "https://HOST:PORT/" (a trailing slash
// dropped); nothing for another scheme or an empty host.
std::optional<std::string> ServiceBaseUrl(std::string_view given);

// The text of --help.
std::string HelpText(const std::string& defaultService);

}  // namespace kalvora::cli
