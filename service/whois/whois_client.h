#pragma once
// Asks WHOIS servers about names of TLDs without RDAP. Paces each server host with a token bucket
// of its own (slower than for RDAP), rests a host for a while after it sent a limit notice, and
// lets a server's "not found" mean free only once the server has answered "registered" for its
// canary (on the service's one canary schedule, canary_gate.h). The canary is asked before the
// names it guards, so it never waits behind them.
// Everything runs asynchronously on the given io_context.

#include "service/common/canary_gate.h"
#include "service/common/rate_limiter.h"
#include "service/common/registry_protocol.h"
#include "service/common/verdict.h"
#include "service/metrics/host_meter.h"
#include "service/whois/whois_answer.h"
#include "service/whois/whois_exchange.h"
#include "service/whois/whois_table.h"

#include <boost/asio/io_context.hpp>
#include <boost/json/object.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kalvora::service::whois {

struct WhoisPacing {
    // EURid allows 15 queries a minute on whois.eu, the strictest per-minute limit a registry we ask
    // publishes; 12 a minute (one every 5 s) stays under it. A burst of 3 answers a few names typed
    // by hand at once. Hourly caps (DNS Belgium: 100 an hour) end in a limit notice and a pause.
    double perSecond = 0.2;
    double burst = 3.0;
    std::chrono::seconds limitPause{600};  // no query to a host for this long after a limit notice
    std::chrono::seconds maxQueueWait = kLongestHold;  // a longer wait is answered "?" at once
    // While a server's answers keep matching none of its texts, the log says so once per this long:
    // enough for an operator to notice a changed wording, without a line per query.
    std::chrono::minutes unrecognisedLogEvery{60};
};

class WhoisClient : public RegistryProtocol {
public:
    WhoisClient(boost::asio::io_context& io, WhoisTable table, WhoisPacing pacing,
                WhoisExchangeOptions exchange, CanarySchedule canaries = {});
    ~WhoisClient() override;
    WhoisClient(const WhoisClient&) = delete;
    WhoisClient& operator=(const WhoisClient&) = delete;

    // The server for `tld`, or null when the table has none.
    const WhoisEntry* ServerFor(std::string_view tld) const { return table_.Find(tld); }
    const WhoisTable& table() const { return table_; }

    // Thread-safe. `server` comes from ServerFor; `done` runs once, on a thread of the io_context.
    void Lookup(const WhoisEntry& server, std::string name, std::function<void(Verdict)> done);

    // As one of the checker's protocols: asks the server of the name's TLD, if the table has one
    // (and has no word on the name otherwise).
    BodyFormat Format() const override { return BodyFormat::WhoisText; }
    RegistryRoute Route(const std::string& name) override;

    // The WHOIS section of /status: per server host its TLDs, canary state, pause, last outcome and
    // the answers in a wording none of its texts matched (count, time of the last, its shape).
    boost::json::object Status() const;
    // Queries, answers (by reading), their durations and limit pauses per server.
    const metrics::HostMeter& meter() const { return meter_; }

private:
    using Finish = std::function<void(const WhoisResult&, WhoisReply)>;
    struct Job;
    struct HostState;
    void Submit(const WhoisEntry& server, std::string name, Finish finish);
    // How to ask `server`'s canary `canary`: through the same pacing as the names.
    CanaryGate::Ask AskCanary(const WhoisEntry& server, const std::string& canary);
    void Attempt(const std::shared_ptr<Job>& job);
    void OnReply(const std::shared_ptr<Job>& job, WhoisReply reply);
    HostState& StateFor(const WhoisEntry& server);  // mutex_ held
    // Counts an answer none of the server's texts matched; returns the log line to write, if one is
    // due. mutex_ held.
    std::string NoteUnrecognised(HostState& state, const std::string& source, std::string_view text);

    boost::asio::io_context& io_;
    const WhoisTable table_;
    const WhoisPacing pacing_;
    const WhoisExchangeOptions exchange_;
    mutable std::mutex mutex_;
    CanaryGate canaries_;
    RateLimiter limiter_;                     // guarded by mutex_
    std::map<std::string, HostState> hosts_;  // by "host:port"; guarded by mutex_
    metrics::HostMeter meter_{"whois"};
};

}  // namespace kalvora::service::whois
