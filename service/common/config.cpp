#include "service/common/config.h"

#include "service/common/cache.h"

#include <boost/asio/ip/address.hpp>
#include <boost/program_options.hpp>

#include <charconv>
#include <cmath>
#include <ostream>

namespace kalvora::service {

namespace po = boost::program_options;

bool SplitHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
    std::size_t colon = std::string::npos;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return false;
        }
        host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon) {
            return false;
        }
        host = text.substr(0, colon);
    }
    const std::string digits = text.substr(colon + 1);
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (host.empty() || digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() ||
        value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

ParseResult ParseCommandLine(int argc, const char* const* argv, Config& config, std::ostream& out,
                             std::ostream& err) {
    std::string listen = config.listenHost + ":" + std::to_string(config.listenPort);
    double timeoutSeconds = std::chrono::duration<double>(config.registryTimeout).count();
    double clientTimeoutSeconds = std::chrono::duration<double>(config.clientTimeout).count();
    long long takenTtl = config.takenTtl.count();
    long long freeTtl = config.freeTtl.count();
    long long retryCap = config.retryAfterCap.count();
    long long whoisPause = config.whoisPause.count();
    long long canaryRecheck = config.canaryRecheck.count();
    std::string dnsServer;
    std::string redis;
    long long redisTimeoutMs = 500;
    const std::string program(kalvora::config::kServiceProgram);
    po::options_description options(program +
                                    ": answers whether domain names are free, from the registries' "
                                    "RDAP servers, or WHOIS servers for TLDs without RDAP.\nOptions");
    // clang-format off
    options.add_options()
        ("help,h", "show this help and exit")
        ("listen", po::value(&listen)->default_value(listen), "address and port to serve on, HOST:PORT")
        ("latest-version", po::value(&config.latestVersion)->default_value(config.latestVersion),
            "version text answered to the app's version query")
        ("contact-email", po::value(&config.contactEmail)->default_value(config.contactEmail),
            "contact address shown on the home and product pages")
        ("cache", po::value(&config.cachePath)->value_name("FILE"),
            "SQLite answer cache (default: $XDG_CACHE_HOME/kalvora/answers.sqlite or ~/.cache/kalvora/...)")
        ("no-cache", "keep no answer cache")
        ("bootstrap", po::value(&config.bootstrapPath)->value_name("FILE"),
            "use this RDAP bootstrap file (IANA dns.json format) and never refresh it; default: the "
            "built-in IANA table, refreshed daily")
        ("bootstrap-url", po::value(&config.bootstrapUrl)->default_value(config.bootstrapUrl)->value_name("URL"),
            "where the daily bootstrap refresh downloads from")
        ("no-bootstrap-refresh", "keep the bootstrap in use, never download a newer one")
        ("canary-recheck", po::value(&canaryRecheck)->default_value(canaryRecheck),
            "seconds after which a registry server's canary is asked again")
        ("rate", po::value(&config.rate)->default_value(config.rate),
            "registry requests per second, per registry host")
        ("burst", po::value(&config.burst)->default_value(config.burst),
            "requests a registry host may get at once before the rate applies")
        ("timeout", po::value(&timeoutSeconds)->default_value(timeoutSeconds),
            "seconds a registry request may take in all")
        ("max-body", po::value(&config.maxBody)->default_value(config.maxBody),
            "largest registry answer body read, in bytes")
        ("taken-ttl", po::value(&takenTtl)->default_value(takenTtl), "seconds a \"taken\" answer is cached")
        ("free-ttl", po::value(&freeTtl)->default_value(freeTtl), "seconds a \"free\" answer is cached")
        ("retry-after-cap", po::value(&retryCap)->default_value(retryCap),
            "longest pause in seconds that a registry's Retry-After can impose")
        ("client-timeout", po::value(&clientTimeoutSeconds)->default_value(clientTimeoutSeconds),
            "seconds a client may take to send one request")
        ("threads", po::value(&config.threads)->default_value(config.threads), "threads serving HTTP")
        ("no-access-log", "write no access-log lines")
        ("allow-http-loopback", "accept plain-http registry URLs on loopback addresses (for tests)")
        ("no-whois", "never ask WHOIS servers; TLDs without RDAP answer \"?\"")
        ("whois-server", po::value(&config.whoisServers)->value_name("TLD=HOST:PORT")->composing(),
            "ask this WHOIS server for the TLD (repeatable)")
        ("whois-rate", po::value(&config.whoisRate)->default_value(config.whoisRate),
            "WHOIS queries per second, per WHOIS host")
        ("whois-burst", po::value(&config.whoisBurst)->default_value(config.whoisBurst),
            "WHOIS queries a host may get at once before the rate applies")
        ("whois-pause", po::value(&whoisPause)->default_value(whoisPause),
            "seconds a WHOIS host gets no query after it sent a limit notice")
        ("dns-server", po::value(&dnsServer)->value_name("HOST:PORT"),
            "send every DNS delegation query to this server instead of each TLD's own servers")
        ("no-dns", "ask no DNS server first: every check goes to the registry")
        ("redis", po::value(&redis)->value_name("HOST:PORT"),
            "share answers, in-flight questions and registry pacing with the other instances through "
            "this Redis server")
        ("egress-id", po::value(&config.egressId)->default_value(config.egressId)->value_name("ID"),
            "outgoing address this instance leaves through: instances with the same id share each "
            "registry's rate (with --redis)")
        ("redis-timeout", po::value(&redisTimeoutMs)->default_value(redisTimeoutMs)->value_name("MS"),
            "milliseconds without an answer after which Redis counts as unreachable")
        ("client-rate", po::value(&config.clientRate)->default_value(config.clientRate),
            "checks a second that one client (an IPv4 address, an IPv6 /64) may send to registries "
            "once its burst is spent; cached and DNS answers are never counted")
        ("client-burst", po::value(&config.clientBurst)->default_value(config.clientBurst),
            "registry-bound checks one client may send at once")
        ("trusted-proxy", po::value(&config.trustedProxies)->value_name("ADDRESS")->composing(),
            "a reverse proxy whose requests count against the client that the last address of their "
            "X-Forwarded-For names (repeatable)")
        ("budget-loopback", "give loopback clients a budget too (by default they have none)");
    // clang-format on
    po::variables_map vm;
    try {
        po::store(po::parse_command_line(argc, argv, options), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        err << program << ": " << e.what() << "\n(see --help)\n";
        return ParseResult::Error;
    }
    if (vm.count("help") != 0) {
        out << options
            << "\nExit status: 0 after a clean stop (SIGTERM or SIGINT) or --help, 1 when the service "
               "cannot start, 2 for a bad command line.\n";
        return ParseResult::Help;
    }
    auto fail = [&](const std::string& message) {
        err << program << ": " << message << "\n";
        return ParseResult::Error;
    };
    if (!SplitHostPort(listen, config.listenHost, config.listenPort)) {
        return fail("--listen needs HOST:PORT, got \"" + listen + "\"");
    }
    if (!(config.rate > 0) || !(config.burst >= 1) || !std::isfinite(config.rate) ||
        !std::isfinite(config.burst)) {
        return fail("--rate must be above 0 and --burst at least 1");
    }
    if (!(timeoutSeconds > 0) || !(clientTimeoutSeconds > 0) || timeoutSeconds > 600 ||
        clientTimeoutSeconds > 600) {
        return fail("time-outs must be above 0 and at most 600 seconds");
    }
    if (!(config.whoisRate > 0) || !(config.whoisBurst >= 1) || !std::isfinite(config.whoisRate) ||
        !std::isfinite(config.whoisBurst) || whoisPause < 1) {
        return fail("--whois-rate must be above 0, --whois-burst and --whois-pause at least 1");
    }
    for (const std::string& assignment : config.whoisServers) {
        std::string host;
        std::uint16_t port = 0;
        const std::size_t equals = assignment.find('=');
        if (equals == 0 || equals == std::string::npos ||
            !SplitHostPort(assignment.substr(equals + 1), host, port) || port == 0) {
            return fail("--whois-server needs TLD=HOST:PORT, got \"" + assignment + "\"");
        }
    }
    if (canaryRecheck < 0) {
        return fail("--canary-recheck must not be negative");
    }
    if (takenTtl < 0 || freeTtl < 0 || retryCap < 1 || config.threads < 1 || config.maxBody < 1) {
        return fail(
            "TTLs must not be negative; --retry-after-cap, --threads and --max-body must be at least 1");
    }
    if (!dnsServer.empty() && !SplitHostPort(dnsServer, config.dnsServerHost, config.dnsServerPort)) {
        return fail("--dns-server needs HOST:PORT, got \"" + dnsServer + "\"");
    }
    config.registryTimeout = std::chrono::milliseconds(std::llround(timeoutSeconds * 1000));
    config.clientTimeout = std::chrono::milliseconds(std::llround(clientTimeoutSeconds * 1000));
    config.takenTtl = std::chrono::seconds(takenTtl);
    config.freeTtl = std::chrono::seconds(freeTtl);
    config.retryAfterCap = std::chrono::seconds(retryCap);
    config.cacheEnabled = vm.count("no-cache") == 0;
    config.accessLog = vm.count("no-access-log") == 0;
    config.allowHttpLoopback = vm.count("allow-http-loopback") != 0;
    config.whoisEnabled = vm.count("no-whois") == 0;
    config.whoisPause = std::chrono::seconds(whoisPause);
    config.canaryRecheck = std::chrono::seconds(canaryRecheck);
    config.bootstrapRefresh = vm.count("no-bootstrap-refresh") == 0 && config.bootstrapPath.empty();
    config.dnsEnabled = vm.count("no-dns") == 0;
    if (!redis.empty() &&
        (!SplitHostPort(redis, config.redisHost, config.redisPort) || config.redisPort == 0)) {
        return fail("--redis needs HOST:PORT, got \"" + redis + "\"");
    }
    if (config.egressId.empty() || redisTimeoutMs < 1 || redisTimeoutMs > 60000) {
        return fail("--egress-id must not be empty; --redis-timeout must be 1 to 60000");
    }
    config.redisTimeout = std::chrono::milliseconds(redisTimeoutMs);
    if (!(config.clientRate > 0) || !(config.clientBurst >= 1) || !std::isfinite(config.clientRate) ||
        !std::isfinite(config.clientBurst)) {
        return fail("--client-rate must be above 0 and --client-burst at least 1");
    }
    for (const std::string& proxy : config.trustedProxies) {
        boost::system::error_code ec;
        boost::asio::ip::make_address(proxy, ec);
        if (ec) {
            return fail("--trusted-proxy needs an IP address, got \"" + proxy + "\"");
        }
    }
    config.budgetLoopback = vm.count("budget-loopback") != 0;
    if (config.cacheEnabled && config.cachePath.empty()) {
        config.cachePath = DefaultCachePath();
    }
    return ParseResult::Run;
}

}  // namespace kalvora::service
