#include "service/service.h"

#include "base/read_file.h"
#include "config/kalvora_config.h"
#include "service/common/ascii.h"
#include "service/common/log.h"
#include "service/dns/dns_path.h"
#include "service/http/socket_activation.h"
#include "service/redis/redis_share.h"

#include <boost/asio/signal_set.hpp>

#include "service/rdap/url_policy.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace kalvora::service {

std::string BootstrapCopyPath(const Config& config) {
    const std::filesystem::path cache(config.cachePath.empty() ? DefaultCachePath() : config.cachePath);
    return (cache.parent_path() / "iana-rdap-dns.json").string();
}

Service::Service(const Config& config) : config_(config) {}

CanarySchedule CanaryScheduleOf(const Config& config) {
    CanarySchedule schedule;
    schedule.recheck = config.canaryRecheck;
    // A failed canary is never asked later than a passed one.
    schedule.retryFailed = std::min(schedule.retryFailed, config.canaryRecheck);
    return schedule;
}

std::unique_ptr<whois::WhoisClient> CreateWhoisClient(boost::asio::io_context& io, const Config& config,
                                                      std::string& error) {
    whois::WhoisTable table = whois::WhoisTable::BuiltIn();
    std::vector<std::string> overridden;
    for (const std::string& assignment : config.whoisServers) {
        if (!table.Override(assignment, error)) {
            return nullptr;
        }
        overridden.push_back(AsciiLower(assignment.substr(0, assignment.find('='))));
    }
    if (config.whoisOnlyOverridden) {
        table.KeepOnly(overridden);
    }
    whois::WhoisPacing pacing;
    pacing.perSecond = config.whoisRate;
    pacing.burst = config.whoisBurst;
    pacing.limitPause = config.whoisPause;
    whois::WhoisExchangeOptions exchange;
    exchange.timeout = config.registryTimeout;
    exchange.connectTimeout = std::min(config.registryTimeout, std::chrono::milliseconds(5000));
    return std::make_unique<whois::WhoisClient>(io, std::move(table), pacing, exchange,
                                                CanaryScheduleOf(config));
}

std::unique_ptr<Service> Service::Create(const Config& config, std::string& error) {
    std::unique_ptr<Service> service(new Service(config));
    const Config& c = service->config_;
    // A pinned file is never refreshed.
    const bool refreshing = c.bootstrapRefresh && c.bootstrapPath.empty();
    if (c.bootstrapPath.empty()) {
        service->bootstrap_ = rdap::OpenBootstrapStore(BootstrapCopyPath(c), c.allowHttpLoopback,
                                                       rdap::BuiltInRdapExtras(), refreshing);
    } else {
        std::string text;
        if (!base::TryReadWholeFile(c.bootstrapPath, text)) {
            error = "cannot read the bootstrap file " + c.bootstrapPath;
            return nullptr;
        }
        auto table = rdap::Bootstrap::FromJson(text, c.allowHttpLoopback, error);
        if (!table) {
            error = c.bootstrapPath + ": " + error;
            return nullptr;
        }
        // A pinned file is used as it is: no extras, so that it alone decides where names go.
        table->AddExtras({});
        service->bootstrap_ = std::make_unique<rdap::BootstrapStore>(
            std::make_shared<const rdap::Bootstrap>(std::move(*table)), "file " + c.bootstrapPath, false);
    }
    Log(LogLevel::Info,
        "bootstrap in use: " +
            rdap::DescribeBootstrap(*service->bootstrap_->Current(), service->bootstrap_->Origin()) +
            (refreshing ? ", refreshed from " + c.bootstrapUrl : ", not refreshed"));
    if (c.cacheEnabled) {
        CacheTimes times{c.takenTtl, c.freeTtl};
        times.sweepEvery = SweepInterval(times);
        service->cache_ = Cache::Open(c.cachePath, times, error);
        if (!service->cache_) {
            return nullptr;
        }
        for (const std::string& notice : service->cache_->Notices()) {
            Log(LogLevel::Warning, notice);
        }
    }
    if (!c.redisHost.empty()) {
        redis::ShareOptions share;
        share.link.host = c.redisHost;
        share.link.port = c.redisPort;
        share.link.timeout = c.redisTimeout;
        share.lifetimes = {c.takenTtl, c.freeTtl};
        // As long as one check may take, so a lease outlives its holder's question but not its holder.
        share.leaseLength = service->DrainLimit();
        share.egressId = c.egressId;
        service->redis_ = redis::RedisShare::Open(share, &Log, error);
        if (!service->redis_) {
            return nullptr;
        }
    }
    rdap::FetchOptions fetch;
    fetch.timeout = c.registryTimeout;
    fetch.connectTimeout = std::min(c.registryTimeout, std::chrono::milliseconds(5000));
    fetch.maxBody = c.maxBody;
    fetch.allowHttp = c.allowHttpLoopback;
    fetch.userAgent = kalvora::config::kServiceUserAgent;
    rdap::PacingOptions pacing;
    pacing.perSecond = c.rate;
    pacing.burst = c.burst;
    pacing.retryAfterCap = c.retryAfterCap;
    pacing.retryAfterDefault = std::min(pacing.retryAfterDefault, c.retryAfterCap);
    service->worker_ = std::make_unique<rdap::CurlWorker>(fetch);
    service->client_ = std::make_unique<rdap::RegistryClient>(
        *service->worker_, pacing, service->redis_ ? &service->redis_->pacing() : nullptr);
    if (c.whoisEnabled) {
        service->whois_ = CreateWhoisClient(service->io_, c, error);
        if (!service->whois_) {
            return nullptr;
        }
    }
    service->canaries_ = std::make_unique<rdap::CanaryGuard>(*service->client_, CanaryScheduleOf(c), &Log);
    if (refreshing) {
        rdap::RefreshOptions refresh;
        refresh.url = c.bootstrapUrl;
        refresh.copyPath = BootstrapCopyPath(c);
        refresh.allowHttpLoopback = c.allowHttpLoopback;
        if (const auto refused = rdap::CheckBaseUrl(refresh.url, c.allowHttpLoopback)) {
            error = "--bootstrap-url " + refresh.url + ": " + *refused;
            return nullptr;
        }
        service->refresher_ = std::make_unique<rdap::BootstrapRefresher>(
            *service->worker_, *service->bootstrap_, rdap::BuiltInRdapExtras(), refresh, &Log);
    }
    if (c.dnsEnabled) {
        dns::DnsPathOptions dnsOptions;
        dnsOptions.serverHost = c.dnsServerHost;
        dnsOptions.serverPort = c.dnsServerPort;
        service->dns_ = dns::DnsPath::Create(dnsOptions, error);
        if (!service->dns_) {
            return nullptr;
        }
    }
    check::CheckSharing sharing;
    if (service->redis_) {
        sharing.cache = &service->redis_->cache();
        sharing.lease = &service->redis_->lease();
        sharing.longestWait = service->DrainLimit();
    }
    service->budget_ = std::make_unique<ClientBudget>(ClientBudgetOptions{c.clientRate, c.clientBurst});
    // RDAP first; WHOIS for the TLDs whose registry RDAP has no usable server for.
    service->rdap_ =
        std::make_unique<rdap::RdapProtocol>(*service->bootstrap_, *service->client_, *service->canaries_);
    std::vector<RegistryProtocol*> protocols{service->rdap_.get()};
    if (service->whois_) {
        protocols.push_back(service->whois_.get());
    }
    service->checker_ = std::make_unique<check::Checker>(
        std::move(protocols), service->cache_.get(), service->dns_.get(), sharing, service->budget_.get());
    service->AddStatusSections();
    service->AddMetricsSections();
    service->tlds_ = std::make_unique<tlds::TldCatalogue>(
        *service->bootstrap_, service->whois_ ? &service->whois_->table() : nullptr, c.dnsEnabled);
    service->tlds_->Json();  // rendered now, so that the first GET /tlds is as quick as the others
    service->router_ = std::make_unique<http::Router>(service->config_, *service->checker_, &service->status_,
                                                      service->tlds_.get(), &service->metrics_);
    http::ServerOptions serving{c.clientTimeout, c.accessLog, {}};
    serving.clients.budgetLoopback = c.budgetLoopback;
    for (const std::string& proxy : c.trustedProxies) {
        serving.clients.trustedProxies.push_back(
            boost::asio::ip::make_address(proxy));  // checked by the parser
    }
    service->server_ = std::make_unique<http::HttpServer>(service->io_, *service->router_, serving);
    const std::optional<int> passed = http::PassedListenSocket(error);
    if (!error.empty()) {
        return nullptr;
    }
    service->socketPassed_ = passed.has_value();
    if (passed ? !service->server_->Adopt(*passed, error)
               : !service->server_->Listen(c.listenHost, c.listenPort, error)) {
        return nullptr;
    }
    return service;
}

void Service::AddStatusSections() {
    status_.Add("bootstrap", [this] { return boost::json::value(bootstrap_->Status()); });
    status_.Add("registries", [this] {
        // Per registry host: its last answer, its Retry-After pause, and the canaries of the
        // servers on it.
        std::map<std::string, boost::json::object> hosts;
        const auto now = std::chrono::system_clock::now();
        for (const rdap::RegistryHostReport& report : client_->Hosts()) {
            boost::json::object& host = hosts[report.host];
            host["last_status"] = report.lastStatus;
            host["last_answer"] = Rfc3339(report.lastAnswer);
            const bool paused = report.pausedUntil > now;
            host["paused"] = paused;
            if (paused) {
                host["paused_until"] = Rfc3339(report.pausedUntil);
            }
        }
        for (auto& canary : canaries_->Status()) {
            boost::json::object& host = hosts[rdap::HostOf(canary.as_object().at("base").as_string())];
            if (!host.contains("canaries")) {
                host["canaries"] = boost::json::array();
            }
            host["canaries"].as_array().push_back(std::move(canary));
        }
        boost::json::array section;
        for (auto& [name, host] : hosts) {
            host["host"] = name;
            if (!host.contains("last_status")) {
                host["last_status"] = nullptr;
                host["paused"] = false;
            }
            if (!host.contains("canaries")) {
                host["canaries"] = boost::json::array();
            }
            section.push_back(std::move(host));
        }
        return boost::json::value(std::move(section));
    });
    if (whois_) {
        status_.Add("whois", [this] { return boost::json::value(whois_->Status()); });
    }
    status_.Add("dns", [this] {
        boost::json::object section;
        section["enabled"] = dns_ != nullptr;
        if (dns_) {
            section["server"] = config_.dnsServerHost.empty()
                                    ? std::string("each TLD's own")
                                    : config_.dnsServerHost + ":" + std::to_string(config_.dnsServerPort);
        }
        boost::json::object tlds;
        for (const auto& [tld, counts] : DnsCounters()) {
            tlds[tld] = {
                {"taken", counts.taken}, {"fell_through", counts.fellThrough}, {"failures", counts.failures}};
        }
        section["tlds"] = std::move(tlds);
        return boost::json::value(std::move(section));
    });
    if (redis_) {
        status_.Add("redis", [this] {
            const redis::LinkReport report = redis_->link().Report();
            boost::json::object section;
            section["address"] = redis_->link().Address();
            section["egress_id"] = redis_->egressId();
            // "shared": answers, leases and pacing go through Redis; "alone": it is unreachable
            // and this instance uses its own cache and pacing until it is back.
            section["state"] = report.up ? "shared" : "alone";
            section["since"] = Rfc3339(report.since);
            section["last_error"] = report.lastError;
            section["outages"] = report.outages;
            section["unavailable_answers"] = report.unavailableAnswers;
            return boost::json::value(std::move(section));
        });
    }
    status_.Add("clients", [this] {
        // Fair shares: how many clients have a bucket now, and how many checks their budget refused.
        boost::json::object section;
        section["rate"] = budget_->options().perSecond;
        section["burst"] = budget_->options().burst;
        section["tracked"] = budget_->Clients();
        section["budget_refusals"] = budget_->Refusals();
        return boost::json::value(std::move(section));
    });
    if (cache_) {
        status_.Add("cache", [this] {
            const CacheWriteCounts writes = cache_->WriteCounts();
            boost::json::object section;
            section["entries"] = cache_->Size();
            // Rows go to the file through a queue; a refused or dropped one leaves its answer in
            // memory only, so it is lost at the next start.
            section["writes"] = writes.written;
            section["failed_writes"] = writes.failed;
            section["dropped_writes"] = writes.dropped;
            section["queued_writes"] = writes.queued;
            return boost::json::value(std::move(section));
        });
    }
    status_.Add("http", [this] {
        boost::json::object section;
        section["access_log_dropped"] = server_->DroppedLogLines();
        section["accept_pauses"] = server_->AcceptBackoffs();
        return boost::json::value(std::move(section));
    });
}

Service::~Service() {
    Stop();
    // Redis' thread first: its callbacks reach the checker and the worker. Stopped, the link
    // answers "unavailable" at once, so the last callbacks of the others still find it.
    if (redis_) {
        redis_->link().Stop();
    }
    // The DNS thread and the worker first: their last callbacks still reach the checker, the
    // cache and io_.
    dns_.reset();
    worker_.reset();
}

std::map<std::string, dns::TldCounters> Service::DnsCounters() const {
    return dns_ ? dns_->Counters() : std::map<std::string, dns::TldCounters>{};
}

void Service::Start() {
    if (refresher_) {
        refresher_->Start();
    }
    server_->StartAccepting();
    for (int i = 0; i < config_.threads; ++i) {
        threads_.emplace_back([this] { io_.run(); });
    }
}

void Service::Stop() {
    if (server_) {
        server_->Close();
    }
    io_.stop();
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    threads_.clear();
}

void Service::CatchStopSignals() {
    if (signals_) {
        return;
    }
    signals_.emplace(io_, SIGINT, SIGTERM);
    signals_->async_wait([this](const boost::system::error_code& ec, int) {
        if (!ec) {
            server_->Close();
            drainTimer_.emplace(io_);
            Drain(std::chrono::steady_clock::now() + DrainLimit());
        }
    });
}

std::chrono::milliseconds Service::DrainLimit() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(kLongestHold) + config_.registryTimeout +
           std::chrono::milliseconds(1000);
}

// Checks now and then whether the last connection has closed; a poll rather than a signal from the
// sessions, as a stop happens once.
void Service::Drain(std::chrono::steady_clock::time_point deadline) {
    if (server_->OpenConnections() == 0 || std::chrono::steady_clock::now() >= deadline) {
        io_.stop();
        return;
    }
    drainTimer_->expires_after(std::chrono::milliseconds(50));
    drainTimer_->async_wait([this, deadline](const boost::system::error_code& ec) {
        if (!ec) {
            Drain(deadline);
        }
    });
}

void Service::RunUntilSignal() {
    CatchStopSignals();
    Start();
    for (auto& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

std::string Service::RunSummary() const {
    return std::to_string(server_->DroppedLogLines()) + " access-log lines dropped, " +
           std::to_string(server_->AcceptBackoffs()) + " accept pauses for want of file descriptors";
}

}  // namespace kalvora::service
