#pragma once
// One canary life cycle for every registry protocol. A server's "not found" means free only while
// its canary, a name that is certainly registered (canary_name.h), has passed: the server answered
// it as found. The protocol knows how to ask its canary and what counts as passing; the gate keeps,
// per server, when to ask, who waits for the answer, and what the last one was.
//
// The rule, the same for RDAP and WHOIS: a canary is asked at the server's first use, and again
// `recheck` after it passed or `retryFailed` after it failed (whatever the failure). A passed
// canary vouches for the server until a re-check concludes otherwise; a "not found" that arrives
// while the first ask, or the re-ask after a failure, is under way waits for it.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kalvora::service {

struct CanarySchedule {
    // A registry's behaviour changes rarely; once every four hours costs one request per server (for
    // WHOIS one query of the 12 a minute the strictest server allows) and catches a server that went
    // bad within a working session.
    std::chrono::seconds recheck{std::chrono::hours(4)};
    // A canary that failed (often a passing outage or a limit) is asked again this soon, so a server
    // is not left undecided for hours after one time-out.
    std::chrono::seconds retryFailed{std::chrono::minutes(10)};
};

// What asking a canary found.
struct CanaryFinding {
    bool passed = false;
    // The server gave its word on the canary (found, or not found): false for a time-out, a limit,
    // an answer that could not be read.
    bool answered = false;
    std::string detail;  // why it did not pass
};

class CanaryGate {
public:
    using Clock = std::chrono::steady_clock;
    // Asks the canary; calls its argument once with what it found, on any thread.
    using Ask = std::function<void(std::function<void(CanaryFinding)>)>;

    explicit CanaryGate(CanarySchedule schedule) : schedule_(schedule) {}

    // Thread-safe. Asks the canary `canary` of the server `key` when it is due (see above), so that
    // it goes out ahead of the name about to be asked.
    void Prepare(const std::string& key, const std::string& canary, const Ask& ask);

    // Thread-safe. For a "not found" from the server `key`: calls `done` with the canary's standing,
    // at once when it is known, else once the ask under way (started here when due) concludes.
    // `done` runs on the calling thread or the one that concluded the canary.
    void Vet(const std::string& key, const std::string& canary, const Ask& ask,
             std::function<void(const CanaryFinding&)> done);

    struct Standing {
        std::string canary;
        bool asking = false;
        bool concluded = false;  // asked and answered at least once
        CanaryFinding finding;   // the last conclusion
        std::chrono::system_clock::time_point checked{};
        Clock::time_point checkedAt{};
    };
    // Every server whose canary was asked, by key.
    std::map<std::string, Standing> Standings() const;

private:
    struct State {
        Standing standing;
        Clock::time_point due{};
        std::vector<std::function<void(const CanaryFinding&)>> waiting;
    };
    // Under mutex_: the server's state, made on first use.
    State& StateFor(const std::string& key, const std::string& canary);
    // Under mutex_: marks the canary asked when it is due; true when the caller is to ask it now.
    bool StartIfDue(State& state, Clock::time_point now);
    void Start(const std::string& key, const Ask& ask);
    void Conclude(const std::string& key, CanaryFinding finding);

    const CanarySchedule schedule_;
    mutable std::mutex mutex_;
    std::map<std::string, State> states_;
};

}  // namespace kalvora::service
