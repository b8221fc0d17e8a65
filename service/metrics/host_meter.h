#pragma once
// What the service asked of each registry host and what came back: requests sent, answers by
// kind, how long they took, and the pauses the registry imposed (a 429 with its Retry-After, a
// WHOIS limit notice). Hosts are the ones the RDAP bootstrap and the WHOIS table name, so their
// number is bounded; names and clients are never labels. Thread-safe: one short lock per registry
// request, which pacing keeps to a few a second per host.

#include "service/metrics/exposition.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora::service::metrics {

// Seconds from sending a registry request to its answer. A registry nearby answers in tens of
// milliseconds, one across an ocean in a few hundred, a loaded one in seconds; the top bounds
// catch requests cut off by the default --timeout of 10 s and by a longer one.
inline const std::vector<double> kRegistrySecondsBuckets{0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

class HostMeter {
public:
    // `protocol` labels every sample: "rdap" or "whois".
    explicit HostMeter(std::string protocol);

    void Sent(const std::string& host);
    // `answer`: an HTTP status (see RdapAnswerLabel) or a WHOIS reading; "failed" when nothing
    // usable came back (time-out, connection refused, reset).
    void Answered(const std::string& host, std::string_view answer, std::chrono::duration<double> took);
    // The host told us to stop for `pause` (Retry-After, a limit notice, or our default for them).
    void Paused(const std::string& host, std::chrono::seconds pause);

    void Collect(Families& out) const;

private:
    struct Counts {
        std::uint64_t sent = 0;
        std::map<std::string, std::uint64_t, std::less<>> answers;
        Histogram seconds{kRegistrySecondsBuckets};
        std::uint64_t pauses = 0;
        std::uint64_t pausedSeconds = 0;
    };
    Counts& CountsOf(const std::string& host);  // mutex_ held

    const std::string protocol_;
    mutable std::mutex mutex_;
    std::map<std::string, Counts> hosts_;  // guarded by mutex_
};

// The answer label of an RDAP reply: the statuses the service acts on as themselves ("200",
// "404", "429"), the rest by class ("2xx" to "5xx", else "other"), so that a registry cannot
// make new series by inventing statuses.
std::string RdapAnswerLabel(long status);

}  // namespace kalvora::service::metrics
