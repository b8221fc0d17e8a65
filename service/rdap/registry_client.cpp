#include "service/rdap/registry_client.h"

#include "service/rdap/rdap_answer.h"
#include "service/rdap/url_policy.h"

#include <algorithm>

namespace kalvora::service::rdap {

struct RegistryClient::Job {
    std::string name;
    std::string url;
    std::string host;    // pacing key: the host the next request goes to
    std::string source;  // the host the bootstrap named
    int hops = 0;
    CurlWorker::Clock::time_point giveUpAt;
    CurlWorker::Clock::time_point sentAt;
    std::function<void(Verdict)> done;
};

RegistryClient::RegistryClient(CurlWorker& worker, PacingOptions pacing, SharedPacing* shared)
    : worker_(worker), pacing_(pacing), shared_(shared), limiter_(pacing.perSecond, pacing.burst) {}

void RegistryClient::Lookup(std::string name, std::string url, std::function<void(Verdict)> done) {
    auto job = std::make_shared<Job>();
    job->name = std::move(name);
    job->host = HostOf(url);
    job->source = job->host;
    job->url = std::move(url);
    job->giveUpAt = CurlWorker::Clock::now() + pacing_.maxQueueWait;
    job->done = std::move(done);
    worker_.Post([this, job] { Attempt(job); });
}

// Reserves this job's own slot with the registry host, or answers "?" at once when the slot is
// further away than the job may still wait. Only this job wakes when its slot comes.
void RegistryClient::Attempt(const std::shared_ptr<Job>& job) {
    const auto now = CurlWorker::Clock::now();
    const auto longestWait = std::max(job->giveUpAt - now, CurlWorker::Clock::duration{});
    if (shared_ != nullptr) {
        shared_->Reserve(job->host, pacing_.perSecond, pacing_.burst,
                         std::chrono::duration_cast<std::chrono::microseconds>(longestWait),
                         [this, job](std::optional<SharedPacing::Slot> shared) {
                             // The reply comes on the shared store's thread; pacing state is the
                             // worker's.
                             worker_.Post([this, job, shared] {
                                 const auto now = CurlWorker::Clock::now();
                                 if (!shared) {
                                     Reserved(job, limiter_.Reserve(job->host, now,
                                                                    std::max(job->giveUpAt - now,
                                                                             CurlWorker::Clock::duration{})));
                                     return;
                                 }
                                 RateLimiter::Slot slot;
                                 slot.reserved = shared->reserved;
                                 slot.at = now + shared->wait;
                                 slot.cause = shared->cause;
                                 Reserved(job, slot);
                             });
                         });
        return;
    }
    Reserved(job, limiter_.Reserve(job->host, now, longestWait));
}

void RegistryClient::Reserved(const std::shared_ptr<Job>& job, const RateLimiter::Slot& slot) {
    const auto now = CurlWorker::Clock::now();
    if (!slot.reserved) {
        GiveUp(job, slot.cause, slot.at);
        return;
    }
    if (slot.at <= now) {
        Send(job);
        return;
    }
    worker_.PostAt(slot.at, [this, job] { Send(job); });
}

void RegistryClient::Send(const std::shared_ptr<Job>& job) {
    // A 429 may have come in since the slot was given.
    const auto now = CurlWorker::Clock::now();
    const auto paused = limiter_.PausedUntil(job->host);
    if (paused > now) {
        if (paused > job->giveUpAt) {
            GiveUp(job, RateLimiter::Cause::RegistryPause, paused);
        } else {
            worker_.PostAt(paused, [this, job] { Send(job); });
        }
        return;
    }
    // Loopback only for a test registry the bootstrap names by its loopback address; never after
    // a redirect.
    const bool loopbackAllowed =
        job->hops == 0 && worker_.options().allowHttp && NamesLoopbackAddress(job->url);
    meter_.Sent(job->source);
    job->sentAt = now;
    worker_.Fetch(job->url, loopbackAllowed,
                  [this, job](FetchResult result) { OnReply(job, std::move(result)); });
}

void RegistryClient::GiveUp(const std::shared_ptr<Job>& job, RateLimiter::Cause cause,
                            CurlWorker::Clock::time_point until) {
    const auto left = until - CurlWorker::Clock::now();
    // Whole seconds, rounded up: "retry in 0 s" would invite the same answer again.
    const auto seconds = std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(left).count());
    const std::string retry = ", retry in " + std::to_string(seconds) + " s";
    Verdict verdict =
        cause == RateLimiter::Cause::RegistryPause
            ? Verdict::Unknown("rate-limited: " + job->host + " asked us to wait" + retry, job->source)
            : Verdict::Unknown("rate-limited: our own pacing of requests to " + job->host + retry,
                               job->source);
    verdict.retryAfter = std::chrono::seconds(seconds);
    job->done(std::move(verdict));
}

void RegistryClient::OnReply(const std::shared_ptr<Job>& job, FetchResult result) {
    const long status = result.status;
    meter_.Answered(job->source, result.failure.empty() ? metrics::RdapAnswerLabel(status) : "failed",
                    CurlWorker::Clock::now() - job->sentAt);
    if (result.failure.empty() && status == 429) {
        const auto wait =
            ParseRetryAfter(result.retryAfter, std::chrono::system_clock::now(), pacing_.retryAfterCap)
                .value_or(pacing_.retryAfterDefault);
        meter_.Paused(job->source, wait);
        limiter_.PauseUntil(job->host, CurlWorker::Clock::now() + wait);
        if (shared_ != nullptr) {
            shared_->Pause(job->host, wait);
        }
        Record(job->host, result, wait);
        job->done(Verdict::Unknown(
            "rate-limited by the registry, retry after " + std::to_string(wait.count()) + " s", job->source));
        return;
    }
    Record(job->host, result, std::nullopt);
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (result.failure.empty() && redirect) {
        if (result.location.empty()) {
            job->done(Verdict::Unknown("unexpected answer: redirect without a target", job->source));
            return;
        }
        if (job->hops >= pacing_.maxRedirects) {
            job->done(Verdict::Unknown("unexpected answer: too many redirects", job->source));
            return;
        }
        std::string reason;
        auto target = CheckRedirect(job->url, result.location, reason);
        if (!target) {
            job->done(Verdict::Unknown("unexpected answer: " + reason, job->source));
            return;
        }
        ++job->hops;
        job->url = std::move(*target);
        job->host = HostOf(job->url);
        Attempt(job);
        return;
    }
    RegistryReply reply;
    reply.status = status;
    reply.body = std::move(result.body);
    reply.bodyTooLarge = result.bodyTooLarge;
    reply.failure = std::move(result.failure);
    reply.heldUp = result.heldUp;
    reply.redirected = job->hops > 0;
    job->done(InterpretReply(reply, job->name, job->source));
}

void RegistryClient::Record(const std::string& host, const FetchResult& result,
                            std::optional<std::chrono::seconds> pause) {
    const auto now = std::chrono::system_clock::now();
    std::lock_guard lock(reportsMutex_);
    RegistryHostReport& report = reports_[host];
    report.host = host;
    report.lastStatus = result.failure.empty() ? std::to_string(result.status) : result.failure;
    report.lastAnswer = now;
    if (pause) {
        report.pausedUntil = now + *pause;
    }
}

std::vector<RegistryHostReport> RegistryClient::Hosts() const {
    std::lock_guard lock(reportsMutex_);
    std::vector<RegistryHostReport> hosts;
    for (const auto& [host, report] : reports_) {
        hosts.push_back(report);
    }
    return hosts;
}

}  // namespace kalvora::service::rdap
