#include "cli/options.h"

#include <array>
#include <string_view>

namespace kalvora::cli {

namespace {

// Options that take a value, and where it goes.
enum class Valued { Tlds, Formula, PairsPrefix, PairsSuffix, Service };

struct ValuedOption {
    std::string_view longName;
    char shortName;  // 0: none
    Valued what;
};

constexpr std::array kValued{
    ValuedOption{"--tlds", 't', Valued::Tlds},
    ValuedOption{"--formula", 'f', Valued::Formula},
    ValuedOption{"--pairs-prefix", 0, Valued::PairsPrefix},
    ValuedOption{"--pairs-suffix", 0, Valued::PairsSuffix},
    ValuedOption{"--service", 's', Valued::Service},
};

const ValuedOption* FindValued(std::string_view arg) {
    for (const ValuedOption& option : kValued) {
        if (arg == option.longName ||
            (option.shortName != 0 && arg.size() == 2 && arg[0] == '-' && arg[1] == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// Applies an option without a value; false when `arg` is none of them.
bool ApplyFlag(std::string_view arg, Options& options, std::optional<OutputForm>& form, int& forms) {
    const auto setForm = [&](OutputForm f) {
        form = f;
        ++forms;
        return true;
    };
    if (arg == "--table") {
        return setForm(OutputForm::Table);
    }
    if (arg == "--plain") {
        return setForm(OutputForm::Plain);
    }
    if (arg == "--json") {
        return setForm(OutputForm::Json);
    }
    if (arg == "--csv") {
        return setForm(OutputForm::Csv);
    }
    if (arg == "--free-only") {
        options.freeOnly = true;
        return true;
    }
    if (arg == "--pairs") {
        options.pairs = true;
        return true;
    }
    if (arg == "--help" || arg == "-h") {
        options.help = true;
        return true;
    }
    if (arg == "--version" || arg == "-V") {
        options.version = true;
        return true;
    }
    return false;
}

std::optional<UsageError> ApplyValue(Valued what, std::string_view name, std::string value,
                                     Options& options) {
    if (value.empty()) {
        return UsageError{std::string(name) + " needs a value"};
    }
    switch (what) {
        case Valued::Tlds:
            if (!options.tlds.empty()) {
                return UsageError{"--tlds given twice; list every TLD in one, separated by commas"};
            }
            options.tlds = std::move(value);
            break;
        case Valued::Formula:
            options.formulas.push_back(std::move(value));
            break;
        case Valued::PairsPrefix:
            options.pairPrefixes.push_back(std::move(value));
            break;
        case Valued::PairsSuffix:
            options.pairSuffixes.push_back(std::move(value));
            break;
        case Valued::Service: {
            std::optional<std::string> url = ServiceBaseUrl(value);
            if (!url) {
                return UsageError{"--service wants http://HOST:PORT, not " + value};
            }
            options.serviceUrl = std::move(*url);
            break;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ServiceBaseUrl(std::string_view given) {
    std::string_view scheme = "http://";
    if (given.starts_with("http://")) {
        given.remove_prefix(7);
    } else if (given.starts_with("https://")) {
        given.remove_prefix(8);
        scheme = "https://";
    } else if (given.find("://") != std::string_view::npos) {
        return std::nullopt;
    }
    while (given.ends_with('/')) {
        given.remove_suffix(1);
    }
    if (given.empty() || given.front() == '/' || given.find_first_of(" \t\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    // HOST, HOST:PORT or [IPv6]:PORT, then perhaps a path (a service behind a proxy's prefix).
    const std::string_view authority = given.substr(0, given.find('/'));
    const std::size_t hostEnd = authority.starts_with('[') ? authority.find(']') : authority.find(':');
    if (hostEnd == 0 || (authority.starts_with('[') && hostEnd == std::string_view::npos)) {
        return std::nullopt;
    }
    if (hostEnd != std::string_view::npos) {
        std::string_view port = authority.substr(hostEnd + (authority.starts_with('[') ? 1 : 0));
        if (!port.empty()) {
            if (!port.starts_with(':') || port.size() < 2 || port.size() > 6 ||
                port.find_first_not_of("0123456789", 1) != std::string_view::npos) {
                return std::nullopt;
            }
        }
    }
    return std::string(scheme) + std::string(given);
}

std::variant<Options, UsageError> ReadOptions(int argc, const char* const* argv,
                                              const std::string& defaultService) {
    Options options;
    options.serviceUrl = *ServiceBaseUrl(defaultService);
    int forms = 0;
    bool onlyNames = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (onlyNames || !arg.starts_with('-')) {
            options.names.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyNames = true;
            continue;
        }
        if (ApplyFlag(arg, options, options.form, forms)) {
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const ValuedOption* valued = FindValued(name);
        if (valued == nullptr) {
            return UsageError{"unknown option " + std::string(name)};
        }
        std::string value;
        if (equals != std::string_view::npos) {
            value = std::string(arg.substr(equals + 1));
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return UsageError{std::string(name) + " needs a value"};
        }
        if (std::optional<UsageError> error = ApplyValue(valued->what, name, std::move(value), options)) {
            return *error;
        }
    }
    if (forms > 1) {
        return UsageError{"choose one of --table, --plain, --json and --csv"};
    }
    return options;
}

std::string HelpText(const std::string& defaultService) {
    return "Usage: kalvora-check [OPTION]... [NAME]...\n"
           "Tells whether domain names are free, asking the Kalvora availability service.\n"
           "With no NAME and no generator option, reads names from standard input, one per line.\n"
           "Results are written in the order the service decides them, each as soon as it arrives.\n"
           "\n"
           "Names:\n"
           "  -t, --tlds LIST        try every name as a base name under each of these TLDs: a\n"
           "                         comma-separated list (com,io,.dev; IDN TLDs in either form) or\n"
           "                         a preset: popular, cc (country codes), generic, all (every TLD\n"
           "                         the service can decide free)\n"
           "  -f, --formula TEXT     the names of a formula with one wildcard: * any letter, % a\n"
           "                         vowel, & a consonant, # a digit ('kal%' gives kala ... kalu)\n"
           "      --pairs            the 676 two-letter names aa ... zz\n"
           "      --pairs-prefix TEXT  TEXT before each letter pair: TEXTaa ... TEXTzz\n"
           "      --pairs-suffix TEXT  TEXT after each letter pair: aaTEXT ... zzTEXT\n"
           "                         Generated names go under .com unless --tlds names others\n"
           "                         (a formula may name its own: 'kal%.io').\n"
           "\n"
           "Service:\n"
           "  -s, --service URL      the availability service (default http://" +
           defaultService +
           ")\n"
           "\n"
           "Output (on standard output; progress goes to standard error when it is a terminal):\n"
           "      --table            aligned columns: name, verdict, how, reason (the default on a\n"
           "                         terminal)\n"
           "      --plain            a name and its verdict a line, separated by a tab (the default\n"
           "                         otherwise); with --free-only the names alone\n"
           "      --json             one JSON object a line (NDJSON), as the service sent it\n"
           "      --csv              CSV with a header line (RFC 4180)\n"
           "      --free-only        only the names that are free\n"
           "  -h, --help             this text\n"
           "  -V, --version          the program's version\n"
           "\n"
           "Exit status:\n"
           "  0  every name was decided (free or taken)\n"
           "  1  some names stayed undecided\n"
           "  2  the command line was wrong\n"
           "  3  the service could not be reached, or stopped answering\n"
           "\n"
           "Examples:\n"
           "  kalvora-check --tlds popular kalvora\n"
           "  kalvora-check --formula 'kal%' --tlds com,io --free-only\n"
           "  kalvora-check --json < names.txt > answers.ndjson\n";
}

}  // namespace kalvora::cli
