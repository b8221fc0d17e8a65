/*
 * Keeps running totals per registry host and turns them into metric samples on demand. The
 * recording calls take the mutex, find or create the host's entry and add to it; Collect takes the
 * same mutex and writes the totals out as counters and a histogram, so one collection never shows
 * a half-made update. Nothing here resets a total. RdapAnswerLabel uses none of this state: it
 * reduces a status to a short label.
 */
#include "service/metrics/host_meter.h"

#include <algorithm>

namespace kalvora::service::metrics {

HostMeter::HostMeter(std::string protocol) : protocol_(std::move(protocol)) {}

// The first recording call that names a host creates its zeroed entry. Map nodes do not move, so
// the reference stays valid while other hosts are added.
HostMeter::Counts& HostMeter::CountsOf(const std::string& host) {
    return hosts_.try_emplace(host).first->second;
}

void HostMeter::Sent(const std::string& host) {
    std::lock_guard lock(mutex_);
    ++CountsOf(host).sent;
}

void HostMeter::Answered(const std::string& host, std::string_view answer,
                         std::chrono::duration<double> took) {
    std::lock_guard lock(mutex_);
    Counts& counts = CountsOf(host);
    // std::less<> lets the map be searched with the string_view itself, so a std::string is built
    // only for an answer new to this host.
    auto found = counts.answers.find(answer);
    if (found == counts.answers.end()) {
        found = counts.answers.emplace(std::string(answer), 0).first;
    }
    ++found->second;
    counts.seconds.Observe(took.count());
}

void HostMeter::Paused(const std::string& host, std::chrono::seconds pause) {
    std::lock_guard lock(mutex_);
    Counts& counts = CountsOf(host);
    ++counts.pauses;
    // A negative pause still counts as a pause but adds 0 seconds; without the clamp, -5 would
    // wrap to a huge unsigned number.
    counts.pausedSeconds += static_cast<std::uint64_t>(std::max<long long>(0, pause.count()));
}

void HostMeter::Collect(Families& out) const {
    std::lock_guard lock(mutex_);
    for (const auto& [host, counts] : hosts_) {
        const Labels labels{{"protocol", protocol_}, {"host", host}};
        AddCounter(out, "kalvora_registry_requests_total",
                   "Requests sent to a registry host (RDAP or WHOIS).", labels,
                   static_cast<double>(counts.sent));
        for (const auto& [answer, count] : counts.answers) {
            Labels withAnswer = labels;
            withAnswer.push_back({"answer", answer});
            AddCounter(out, "kalvora_registry_answers_total",
                       "Answers of a registry host: the HTTP status for RDAP (200, 404, 429, else by class), "
                       "the reading for WHOIS; failed when none came.",
                       std::move(withAnswer), static_cast<double>(count));
        }
        AddHistogram(out, "kalvora_registry_request_duration_seconds",
                     "Seconds from sending a registry request to its answer or failure.", labels,
                     counts.seconds);
        AddCounter(out, "kalvora_registry_pauses_total",
                   "Pauses a registry host imposed: 429 answers (Retry-After) and WHOIS limit notices.",
                   labels, static_cast<double>(counts.pauses));
        AddCounter(out, "kalvora_registry_pause_seconds_total",
                   "Seconds of pause those imposed (Retry-After as capped, or the default when absent).",
                   labels, static_cast<double>(counts.pausedSeconds));
    }
}

std::string RdapAnswerLabel(long status) {
    if (status == 200 || status == 404 || status == 429) {
        return std::to_string(status);
    }
    // Integer division keeps the first digit: 503 / 100 is 5, which gives "5xx". 100 and 600 fall
    // through to "other".
    if (status >= 200 && status < 600) {
        return std::to_string(status / 100) + "xx";
    }
    return "other";
}

}  // namespace kalvora::service::metrics
