// kalvora-whois-probe: asks every WHOIS server of the built-in table for its canary and one
// improbable name, and prints which of each TLD's texts matched. For a machine with internet
// access, before a release; see service/README.md.
#include "service/whois/whois_probe.h"
#include "service/whois/whois_table.h"

#include <charconv>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: kalvora-whois-probe [--only TLD[,TLD...]] [--server TLD=HOST:PORT]... [--interval SECONDS]\n"
    "  --only      probe only these TLDs (A-labels)\n"
    "  --server    ask this server for the TLD instead of the table's (repeatable)\n"
    "  --interval  seconds between two queries to one server (default 10)\n";

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) {
            parts.push_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kalvora::service::whois;
    WhoisTable table = WhoisTable::BuiltIn();
    WhoisProbeOptions options;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        std::string error;
        if (arg == "--only" && hasValue) {
            only = SplitCommas(argv[++i]);
        } else if (arg == "--server" && hasValue) {
            if (!table.Override(argv[++i], error)) {
                std::cerr << "kalvora-whois-probe: " << error << "\n";
                return 2;
            }
        } else if (arg == "--interval" && hasValue) {
            const std::string value = argv[++i];
            double seconds = -1;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (ec != std::errc() || end != value.data() + value.size() ||
                !(seconds >= 0 && seconds <= 3600)) {
                std::cerr << "kalvora-whois-probe: --interval needs seconds from 0 to 3600\n";
                return 2;
            }
            options.interval = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        } else {
            std::cerr << kUsage;
            return arg == "--help" ? 0 : 2;
        }
    }
    if (!only.empty()) {
        table.KeepOnly(only);
    }
    return ProbeWhoisTable(table, options, std::cout) == 0 ? 0 : 1;
}
