#pragma once
// Asks a registry's RDAP server about one name: paces requests per registry host, honours 429
// Retry-After, follows redirects only where they are safe, and reads the answer.

#include "service/common/rate_limiter.h"
#include "service/common/shared_state.h"
#include "service/common/verdict.h"
#include "service/metrics/host_meter.h"
#include "service/rdap/curl_worker.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kalvora::service::rdap {

struct PacingOptions {
    double perSecond = 1.0;  // requests per second per registry host
    double burst = 3.0;
    std::chrono::seconds retryAfterCap{600};
    std::chrono::seconds retryAfterDefault{60};        // a 429 without a usable Retry-After
    std::chrono::seconds maxQueueWait = kLongestHold;  // longer than this: answer "?" instead of waiting
    int maxRedirects = 3;
};

// What the last answer of one registry host was, for GET /status.
struct RegistryHostReport {
    std::string host;
    std::string lastStatus;  // "200", "404", "429", or the transport failure
    std::chrono::system_clock::time_point lastAnswer{};
    std::chrono::system_clock::time_point pausedUntil{};  // by a Retry-After; the epoch when never
};

class RegistryClient {
public:
    // With `shared`, every instance leaving through the same address reserves its slots there; while
    // that is unavailable, this client paces on its own.
    RegistryClient(CurlWorker& worker, PacingOptions pacing, SharedPacing* shared = nullptr);

    // Thread-safe. `url` is the registry's URL for `name`; `done` runs on the worker thread.
    void Lookup(std::string name, std::string url, std::function<void(Verdict)> done);

    // Thread-safe: every host that answered or failed so far, by host name.
    std::vector<RegistryHostReport> Hosts() const;
    // Requests, answers, their durations and pauses per host the bootstrap named (after a
    // redirect too, so that the hosts stay those of the bootstrap).
    const metrics::HostMeter& meter() const { return meter_; }

private:
    struct Job;
    void Attempt(const std::shared_ptr<Job>& job);
    void Reserved(const std::shared_ptr<Job>& job, const RateLimiter::Slot& slot);
    void Send(const std::shared_ptr<Job>& job);
    void GiveUp(const std::shared_ptr<Job>& job, RateLimiter::Cause cause,
                CurlWorker::Clock::time_point until);
    void OnReply(const std::shared_ptr<Job>& job, FetchResult result);

    CurlWorker& worker_;
    PacingOptions pacing_;
    SharedPacing* shared_;
    void Record(const std::string& host, const FetchResult& result,
                std::optional<std::chrono::seconds> pause);

    RateLimiter limiter_;  // worker thread only
    mutable std::mutex reportsMutex_;
    std::map<std::string, RegistryHostReport> reports_;  // guarded by reportsMutex_
    metrics::HostMeter meter_{"rdap"};
};

}  // namespace kalvora::service::rdap
