#include "service/common/client_budget.h"

#include <algorithm>
#include <cmath>

namespace kalvora::service {

namespace {

std::chrono::duration<double> Seconds(double seconds) {
    return std::chrono::duration<double>(seconds);
}

}  // namespace

ClientBudget::ClientBudget(ClientBudgetOptions options)
    : options_(options),
      fillTime_(std::chrono::duration_cast<Clock::duration>(Seconds(options.burst / options.perSecond))) {}

ClientBudget::Charge ClientBudget::Spend(const ClientId& client, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto found = buckets_.find(client);
    if (found == buckets_.end()) {
        recent_.push_front({client, options_.burst, now});
        found = buckets_.emplace(client, recent_.begin()).first;
    } else {
        recent_.splice(recent_.begin(), recent_, found->second);
    }
    Bucket& bucket = *found->second;
    const double elapsed =
        std::chrono::duration<double>(std::max(now - bucket.at, Clock::duration{})).count();
    bucket.tokens = std::min(options_.burst, bucket.tokens + elapsed * options_.perSecond);
    bucket.at = std::max(now, bucket.at);
    Charge charge;
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
    } else {
        charge.granted = false;
        const double wait = std::ceil((1.0 - bucket.tokens) / options_.perSecond);
        charge.retryAfter = std::chrono::seconds(std::max(1LL, static_cast<long long>(wait)));
        refusals_.fetch_add(1, std::memory_order_relaxed);
    }
    Evict(now);
    return charge;
}

void ClientBudget::Evict(Clock::time_point now) {
    // The front is the bucket just charged: it stays.
    while (recent_.size() > 1 &&
           (now - recent_.back().at >= fillTime_ || recent_.size() > options_.maxClients)) {
        buckets_.erase(recent_.back().client);
        recent_.pop_back();
    }
}

std::size_t ClientBudget::Clients() const {
    std::lock_guard lock(mutex_);
    return recent_.size();
}

}  // namespace kalvora::service
