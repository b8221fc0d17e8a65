#pragma once
// The whole service put together: bootstrap, cache, registry worker, checker, router and the
// HTTP server with its threads. main() and the tests both run it through this class.

#include "service/check/checker.h"
#include "service/common/cache.h"
#include "service/common/client_budget.h"
#include "service/common/config.h"
#include "service/dns/dns_counters.h"
#include "service/http/http_server.h"
#include "service/http/router.h"
#include "service/http/status.h"
#include "service/metrics/exposition.h"
#include "service/rdap/bootstrap_refresh.h"
#include "service/rdap/bootstrap_store.h"
#include "service/rdap/canary_guard.h"
#include "service/rdap/curl_worker.h"
#include "service/rdap/rdap_protocol.h"
#include "service/rdap/registry_client.h"
#include "service/tlds/tld_catalogue.h"
#include "service/whois/whois_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kalvora::service {

namespace dns {
class DnsPath;
}
namespace redis {
class RedisShare;
}

class Service {
public:
    // Loads the bootstrap, opens the cache and binds the listening socket, or takes the one the
    // service manager passed (socket activation). Nothing runs yet.
    static std::unique_ptr<Service> Create(const Config& config, std::string& error);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    std::uint16_t Port() const { return server_->Port(); }
    std::string Address() const { return server_->Address(); }
    bool SocketWasPassed() const { return socketPassed_; }
    void Start();  // serves on config.threads threads; returns at once
    void Stop();   // stops accepting, ends the threads; safe to call twice
    // From now on SIGTERM and SIGINT stop the service gracefully (see RunUntilSignal).
    void CatchStopSignals();
    // Start, then block until SIGTERM or SIGINT. Then it stops accepting, lets the requests under
    // way be answered (for at most DrainLimit()) and ends its threads.
    void RunUntilSignal();
    // The DNS path's counters per TLD; empty with --no-dns.
    std::map<std::string, dns::TldCounters> DnsCounters() const;
    // How long a stop waits for requests under way: the longest hold for a registry slot plus
    // the registry's own time-out, and a second for the reply.
    std::chrono::milliseconds DrainLimit() const;
    // Registry-bound checks answered "?" because their client's budget was spent, since the start.
    std::uint64_t ClientBudgetRefusals() const { return budget_->Refusals(); }
    // One line on what was given up while running: dropped access-log lines, accept pauses.
    std::string RunSummary() const;

private:
    explicit Service(const Config& config);
    void Drain(std::chrono::steady_clock::time_point deadline);
    // The members of GET /status: one section per part of the service.
    void AddStatusSections();
    // The samples of GET /metrics, likewise (service_metrics.cpp).
    void AddMetricsSections();

    Config config_;
    boost::asio::io_context io_;
    std::unique_ptr<rdap::BootstrapStore> bootstrap_;
    std::unique_ptr<Cache> cache_;
    // Null without --redis. Before the worker: stopped first, destroyed last (see ~Service).
    std::unique_ptr<redis::RedisShare> redis_;
    std::unique_ptr<rdap::CurlWorker> worker_;
    std::unique_ptr<rdap::RegistryClient> client_;
    std::unique_ptr<whois::WhoisClient> whois_;  // null with --no-whois
    std::unique_ptr<rdap::CanaryGuard> canaries_;
    std::unique_ptr<rdap::RdapProtocol> rdap_;
    std::unique_ptr<rdap::BootstrapRefresher> refresher_;  // null when the bootstrap is not refreshed
    std::unique_ptr<dns::DnsPath> dns_;
    std::unique_ptr<ClientBudget> budget_;
    std::unique_ptr<check::Checker> checker_;
    http::StatusReport status_;
    metrics::MetricsReport metrics_;
    std::unique_ptr<tlds::TldCatalogue> tlds_;
    std::unique_ptr<http::Router> router_;
    std::unique_ptr<http::HttpServer> server_;
    std::vector<std::thread> threads_;
    std::optional<boost::asio::signal_set> signals_;
    std::optional<boost::asio::steady_timer> drainTimer_;
    bool socketPassed_ = false;
};

// Both protocols' canary schedule: --canary-recheck after a pass, at most 10 minutes after a failure.
CanarySchedule CanaryScheduleOf(const Config& config);

// The WHOIS client the configuration asks for: the built-in table with the --whois-server
// overrides applied (only those when `whoisOnlyOverridden`). Null and `error` when an override
// does not parse.
std::unique_ptr<whois::WhoisClient> CreateWhoisClient(boost::asio::io_context& io, const Config& config,
                                                      std::string& error);

// Where the last good bootstrap download is kept: beside the answer cache
// ($XDG_CACHE_HOME/kalvora/ or ~/.cache/kalvora/), as iana-rdap-dns.json.
std::string BootstrapCopyPath(const Config& config);

}  // namespace kalvora::service
