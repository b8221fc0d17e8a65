#pragma once
// What several instances of the service share when they run side by side (service/redis keeps it
// in Redis): the answers, who is asking the registry about a name right now, and the pacing of
// each registry. Every call answers through its callback and never blocks its caller for long;
// "unavailable" tells the caller to go on with its own cache and pacing.

#include "service/common/rate_limiter.h"
#include "service/common/verdict.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kalvora::service {

// Answers learnt by any instance, each kept for its verdict's lifetime.
class SharedCache {
public:
    using Clock = std::chrono::system_clock;
    enum class Lookup { Hit, Miss, Unavailable };
    struct Answer {
        Verdict verdict;           // as the registry or DNS gave it (source without "cache (...)")
        Clock::time_point learnt;  // when it was learnt; its lifetime runs from then
    };

    virtual ~SharedCache() = default;
    // `answer` is set only with Lookup::Hit.
    virtual void Find(const std::string& name, std::function<void(Lookup, std::optional<Answer>)> done) = 0;
    // A free or taken answer; undecided ones are not shared.
    virtual void Store(const std::string& name, const Verdict& verdict, Clock::time_point learnt) = 0;
};

// One question in flight per name across instances: the holder of a name's lease asks the
// registry and stores the answer; the others wait until it lets go, then read the answer.
class NameLease {
public:
    enum class Outcome {
        Ours,           // this instance asks; Release() when the answer is stored
        Answered,       // an answer is stored (perhaps since the last look): read it
        Released,       // another instance held it and let go (or its lease ran out): look again
        WaitedTooLong,  // still held after `longestWait`: ask without it
        Unavailable,
    };
    virtual ~NameLease() = default;
    virtual void Acquire(const std::string& name, std::chrono::milliseconds longestWait,
                         std::function<void(Outcome)> done) = 0;
    virtual void Release(const std::string& name) = 0;
};

// Registry pacing shared by every instance that leaves through one outgoing address: the same
// slot-reserving token bucket as RateLimiter, kept where all of them reserve their slots.
class SharedPacing {
public:
    struct Slot {
        bool reserved = false;              // false: the wait would be longer than allowed; nothing was taken
        std::chrono::microseconds wait{0};  // from now until the request may go
        RateLimiter::Cause cause = RateLimiter::Cause::None;
    };
    virtual ~SharedPacing() = default;
    // `done` gets nothing when the shared pacing is unavailable (then pace on your own).
    virtual void Reserve(const std::string& host, double perSecond, double burst,
                         std::chrono::microseconds longestWait,
                         std::function<void(std::optional<Slot>)> done) = 0;
    // The registry asked for a pause (429 Retry-After): no instance asks it before it is over.
    virtual void Pause(const std::string& host, std::chrono::microseconds length) = 0;
};

}  // namespace kalvora::service
