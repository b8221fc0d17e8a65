#pragma once
// Pacing per registry host: a token bucket kept as the time the next request may go, so that every
// queued request reserves a slot of its own and the wait of the next one counts those queued
// before it; plus the pause a registry asked for with 429 Retry-After.
// Not thread-safe: the registry client uses it from its one worker thread.

#include <chrono>
#include <string>
#include <unordered_map>

namespace kalvora::service {

// The longest the service holds an availability request waiting for its turn with a registry or a
// WHOIS server (own pacing or a registry's pause). The app gives up on an answer that stalls for
// 10 s; a check that would wait longer is answered "?" at once, with the time left in the reason,
// and the half that is left covers the server's own answer time in the common case.
inline constexpr std::chrono::seconds kLongestHold{5};

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    enum class Cause {
        None,           // the request may go at once
        OwnPacing,      // our own requests-per-second limit for that host
        RegistryPause,  // the registry's Retry-After
    };

    struct Slot {
        bool reserved = false;   // false: the wait would be longer than allowed; nothing was taken
        Clock::time_point at{};  // when the request may go
        Cause cause = Cause::None;
    };

    // `perSecond` requests per second per host, of which `burst` (at least one) may go at once.
    RateLimiter(double perSecond, double burst);

    // Reserves the first free slot for a request to `host`, if it comes no later than
    // `now + longestWait`; otherwise reserves nothing and says when it would have come and why.
    Slot Reserve(const std::string& host, Clock::time_point now, Clock::duration longestWait);

    // No request to `host` before `until`; a shorter pause does not shorten a longer one.
    void PauseUntil(const std::string& host, Clock::time_point until);
    // The end of the pause the registry asked for (in the past when there is none).
    Clock::time_point PausedUntil(const std::string& host) const;

private:
    struct Bucket {
        Clock::time_point
            nextFree{};  // when the bucket is next full; a slot needs it within the burst window
        Clock::time_point pausedUntil{};
    };

    Clock::duration interval_;     // between two requests at the steady rate
    Clock::duration burstWindow_;  // (burst - 1) intervals: how far ahead slots may be given at once
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace kalvora::service
