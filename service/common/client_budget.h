#pragma once
// Fair shares of the registries between the service's clients: a token bucket per client (an IPv4
// address, an IPv6 /64), charged for each check that has to ask a registry, so that one client
// asking about thousands of names cannot spend every registry's pace while the others wait.
// Cached and DNS answers cost nothing. Thread-safe.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

namespace kalvora::service {

// Who a budget belongs to: an IPv4 address, or the /64 an IPv6 address lies in (one subscriber's
// line is given a /64 or more, so its addresses are one client).
struct ClientId {
    std::uint8_t family = 4;  // 4 or 6
    std::uint64_t bits = 0;   // the IPv4 address, or the first 64 bits of the IPv6 address

    friend bool operator==(const ClientId&, const ClientId&) = default;
};

struct ClientIdHash {
    std::size_t operator()(const ClientId& id) const noexcept {
        return std::hash<std::uint64_t>()(id.bits ^ (std::uint64_t{id.family} << 56));
    }
};

struct ClientBudgetOptions {
    double perSecond = 10.0;  // registry-bound checks a second, once the burst is spent
    double burst = 1000.0;    // how many may come at once (at least one)
    // Buckets kept at most: a flood of addresses cannot grow memory without end (about 150 bytes
    // each, so some 10 MB). Past it the bucket charged longest ago is dropped, as if full.
    std::size_t maxClients = 65536;
};

class ClientBudget {
public:
    using Clock = std::chrono::steady_clock;

    struct Charge {
        bool granted = true;
        std::chrono::seconds retryAfter{0};  // refused: when the bucket holds a token again (>= 1 s)
    };

    explicit ClientBudget(ClientBudgetOptions options);

    // Takes one token from the client's bucket, or refuses and says when one will be there.
    Charge Spend(const ClientId& client, Clock::time_point now);

    std::uint64_t Refusals() const { return refusals_.load(std::memory_order_relaxed); }
    std::size_t Clients() const;  // buckets kept now
    const ClientBudgetOptions& options() const { return options_; }

private:
    struct Bucket {
        ClientId client;
        double tokens = 0;
        Clock::time_point at{};  // when `tokens` was counted
    };
    using Recent = std::list<Bucket>;  // the most recently charged first

    // Drops buckets that have been idle long enough to be full again (nothing is lost: a new one
    // starts full), then the oldest while there are too many.
    void Evict(Clock::time_point now);

    const ClientBudgetOptions options_;
    const Clock::duration fillTime_;  // an empty bucket is full again after this long
    mutable std::mutex mutex_;
    Recent recent_;                                                         // guarded by mutex_
    std::unordered_map<ClientId, Recent::iterator, ClientIdHash> buckets_;  // guarded by mutex_
    std::atomic<std::uint64_t> refusals_{0};
};

}  // namespace kalvora::service
