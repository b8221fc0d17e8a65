#pragma once
// A check's outcome, the step that decided it, and the counts of outcomes and cache look-ups
// since the service started. Counting is a relaxed atomic add: it runs for every cached answer.

#include "service/common/verdict.h"
#include "service/metrics/exposition.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace kalvora::service::check {

struct CheckOutcome {
    std::string name;  // the normalised name, empty when the input was refused
    Verdict verdict;
    bool overBudget = false;  // undecided because the asking client's budget is spent
};

// The step that gave an answer. For an undecided answer that asked nobody: the protocol its TLD
// would be asked over (the verdict's body format names it).
enum class Via { Cache, Dns, Rdap, Whois };
inline constexpr std::size_t kViaCount = 4;

Via ViaOf(const CheckOutcome& outcome);
// "cache", "dns", "rdap" or "whois".
const char* ViaWord(Via via);
inline const char* ViaWord(const CheckOutcome& outcome) {
    return ViaWord(ViaOf(outcome));
}

class CheckCounters {
public:
    void Answered(const CheckOutcome& outcome);
    void Refused() { refused_.fetch_add(1, std::memory_order_relaxed); }
    // A look-up in this instance's cache, or in the cache shared through Redis.
    void LookedUpLocal(bool hit) {
        (hit ? localHits_ : localMisses_).fetch_add(1, std::memory_order_relaxed);
    }
    void LookedUpShared(bool hit) {
        (hit ? sharedHits_ : sharedMisses_).fetch_add(1, std::memory_order_relaxed);
    }

    // kalvora_verdicts_total, kalvora_refused_names_total, and the hits and misses of the caches
    // that are there.
    void Collect(metrics::Families& out, bool localCache, bool sharedCache) const;

private:
    using Count = std::atomic<std::uint64_t>;
    std::array<std::array<Count, 3>, kViaCount> verdicts_{};  // [via][Availability]
    Count refused_{0};
    Count localHits_{0};
    Count localMisses_{0};
    Count sharedHits_{0};
    Count sharedMisses_{0};
};

}  // namespace kalvora::service::check
