// The sections of GET /metrics: each reads the counts its part of the service keeps.
#include "service/service.h"

#include "service/dns/dns_path.h"
#include "service/redis/redis_share.h"

#include <boost/json/object.hpp>

#include <string>

namespace kalvora::service {

namespace {

namespace json = boost::json;
using metrics::AddCounter;
using metrics::AddGauge;
using metrics::Families;

// The canary states as /status words them, per protocol.
const std::vector<std::string_view> kRdapCanaryStates{"asking", "passed", "failed"};
const std::vector<std::string_view> kWhoisCanaryStates{"not checked", "pending", "passed", "failed"};
constexpr const char* kCanaryHelp =
    "1 for the state of a registry server's canary (the registered name its \"not found\" is tested "
    "with), 0 for the others; a server's \"free\" is believed only in state passed.";
constexpr const char* kPausedHelp = "1 while a registry host is paused by its Retry-After or limit notice.";

std::string WhoisServerLabel(const json::object& server) {
    const std::string host(server.at("host").as_string());
    const auto port = server.at("port").to_number<long long>();
    return port == 43 ? host : host + ":" + std::to_string(port);
}

}  // namespace

void Service::AddMetricsSections() {
    metrics_.Add([this](Families& out) {
        server_->Requests().Collect(out);
        AddCounter(out, "kalvora_http_access_log_dropped_total",
                   "Access-log lines dropped because stderr took nothing.", {},
                   static_cast<double>(server_->DroppedLogLines()));
        AddCounter(out, "kalvora_http_accept_pauses_total",
                   "Pauses of accepting connections for want of file descriptors.", {},
                   static_cast<double>(server_->AcceptBackoffs()));
    });
    metrics_.Add([this](Families& out) { checker_->CollectMetrics(out); });
    metrics_.Add([this](Families& out) {
        client_->meter().Collect(out);
        const auto now = std::chrono::system_clock::now();
        for (const rdap::RegistryHostReport& report : client_->Hosts()) {
            AddGauge(out, "kalvora_registry_paused", kPausedHelp,
                     {{"protocol", "rdap"}, {"host", report.host}}, report.pausedUntil > now ? 1 : 0);
        }
        for (const json::value& canary : canaries_->Status()) {
            const json::object& entry = canary.as_object();
            metrics::AddStateSet(
                out, "kalvora_canary_state", kCanaryHelp,
                {{"protocol", "rdap"}, {"server", std::string(entry.at("base").as_string())}},
                kRdapCanaryStates, entry.at("state").as_string());
        }
    });
    if (whois_) {
        metrics_.Add([this](Families& out) {
            whois_->meter().Collect(out);
            const json::object status = whois_->Status();
            for (const json::value& value : status.at("servers").as_array()) {
                const json::object& server = value.as_object();
                const metrics::Labels labels{{"protocol", "whois"}, {"server", WhoisServerLabel(server)}};
                metrics::AddStateSet(out, "kalvora_canary_state", kCanaryHelp, labels, kWhoisCanaryStates,
                                     server.at("canary").at("state").as_string());
                AddGauge(out, "kalvora_registry_paused", kPausedHelp,
                         {{"protocol", "whois"}, {"host", WhoisServerLabel(server)}},
                         server.at("paused").as_bool() ? 1 : 0);
            }
        });
    }
    metrics_.Add([this](Families& out) {
        AddCounter(out, "kalvora_client_budget_refusals_total",
                   "Checks answered undecided because their client had spent its fair share (--client-rate).",
                   {}, static_cast<double>(budget_->Refusals()));
        AddGauge(out, "kalvora_client_budget_clients", "Clients that have a budget bucket now.", {},
                 static_cast<double>(budget_->Clients()));
    });
    if (dns_) {
        metrics_.Add([this](Families& out) {
            dns::TldCounters sum;
            for (const auto& [tld, counts] : DnsCounters()) {
                sum.taken += counts.taken;
                sum.fellThrough += counts.fellThrough;
                sum.failures += counts.failures;
            }
            // Per TLD in GET /status; summed here, as a label per TLD would make over a thousand series.
            constexpr const char* help =
                "Checks the DNS path handled: taken (a delegation, the registry not asked), fell_through (a "
                "clean answer without one), failed (no usable answer); both of the latter go on to the "
                "registry.";
            AddCounter(out, "kalvora_dns_checks_total", help, {{"result", "taken"}},
                       static_cast<double>(sum.taken));
            AddCounter(out, "kalvora_dns_checks_total", help, {{"result", "fell_through"}},
                       static_cast<double>(sum.fellThrough));
            AddCounter(out, "kalvora_dns_checks_total", help, {{"result", "failed"}},
                       static_cast<double>(sum.failures));
        });
    }
    if (redis_) {
        metrics_.Add([this](Families& out) {
            const redis::LinkReport report = redis_->link().Report();
            metrics::AddStateSet(
                out, "kalvora_redis_state",
                "1 for how this instance runs: shared (answers, leases and pacing through Redis) "
                "or alone (Redis unreachable: its own cache and pacing).",
                {}, {"shared", "alone"}, report.up ? "shared" : "alone");
            AddCounter(out, "kalvora_redis_outages_total", "Times Redis went from reachable to unreachable.",
                       {}, static_cast<double>(report.outages));
            AddCounter(
                out, "kalvora_redis_fallbacks_total",
                "Operations on Redis that went on without it (answered unavailable): the instance used its "
                "own cache and pacing instead.",
                {}, static_cast<double>(report.unavailableAnswers));
        });
    }
}

}  // namespace kalvora::service
