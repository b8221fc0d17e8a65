#pragma once
// The service's settings and the command line that sets them.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "config/kalvora_config.h"

namespace kalvora::service {

struct Config {
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 8642;
    std::string latestVersion{kalvora::config::kVersion};  // the app's own version as built
    std::string contactEmail{kalvora::config::kContactEmail};
    std::string cachePath;  // empty: DefaultCachePath()
    bool cacheEnabled = true;
    std::string bootstrapPath;  // a pinned bootstrap file; empty: the built-in table and its refresh
    std::string bootstrapUrl = "https://data.iana.org/rdap/dns.json";  // where the refresh downloads from
    bool bootstrapRefresh = true;  // off with a pinned file or --no-bootstrap-refresh
    std::chrono::seconds canaryRecheck{std::chrono::hours(4)};  // how often a passed canary is asked again
    bool allowHttpLoopback = false;
    double rate = 1.0;
    double burst = 3.0;
    std::chrono::milliseconds registryTimeout{10000};
    std::size_t maxBody = 1 << 20;
    std::chrono::seconds takenTtl{std::chrono::hours(6)};
    std::chrono::seconds freeTtl{std::chrono::minutes(10)};
    std::chrono::seconds retryAfterCap{600};
    std::chrono::milliseconds clientTimeout{10000};
    int threads = 2;
    bool accessLog = true;
    // WHOIS for TLDs without RDAP (service/whois).
    bool whoisEnabled = true;
    std::vector<std::string> whoisServers;  // "TLD=HOST:PORT" overrides
    bool whoisOnlyOverridden = false;       // ask no server of the built-in table (tests)
    double whoisRate = 0.2;                 // queries per second per WHOIS host (see WhoisPacing)
    double whoisBurst = 3.0;
    std::chrono::seconds whoisPause{600};  // rest after a limit notice
    bool dnsEnabled = true;
    std::string dnsServerHost;  // empty: each TLD's own servers, found through the system resolver
    std::uint16_t dnsServerPort = 53;
    // Several instances sharing answers, leases and pacing through Redis (service/redis).
    std::string redisHost;  // empty: this instance runs alone
    std::uint16_t redisPort = 6379;
    std::string egressId = "shared";  // instances with one id share each registry's pacing
    std::chrono::milliseconds redisTimeout{500};
    // Fair shares per client (service/common/client_budget.h): registry-bound checks a second and
    // at once. A person with the app never meets them: it asks one name at a time, so even a
    // "Check All" of 676 names whose every answer is registry-bound fits into the burst.
    double clientRate = 10.0;
    double clientBurst = 1000.0;
    std::vector<std::string> trustedProxies;  // peers whose X-Forwarded-For names the client
    bool budgetLoopback = false;              // loopback clients (the desktop app) have no budget
};

enum class ParseResult { Run, Help, Error };

// Reads the command line into `config`. Help text goes to `out`, errors to `err`.
ParseResult ParseCommandLine(int argc, const char* const* argv, Config& config, std::ostream& out,
                             std::ostream& err);

// Splits "host:port" or "[v6]:port"; false when it is neither.
bool SplitHostPort(const std::string& text, std::string& host, std::uint16_t& port);

}  // namespace kalvora::service
