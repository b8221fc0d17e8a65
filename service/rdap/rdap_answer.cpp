/*
 * Turns one finished registry request into a verdict, and a Retry-After value into a waiting time.
 * InterpretReply rules out stalled, failed and oversized requests before it looks at the HTTP
 * status, and a 200 goes on to InterpretFound, which checks that the body speaks of the name asked
 * for. Doubt ends in Unknown, not in Free or Taken. ParseRetryAfter stands apart and uses
 * ParseHttpDate when the value is not a plain number.
 */
#include "service/rdap/rdap_answer.h"

#include "service/common/ascii.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <charconv>
#include <ctime>

namespace kalvora::service::rdap {

namespace {

// A 200 alone proves nothing, since a web page or an RDAP error object may come with it; the body
// has to parse and be a domain object before it counts as taken.
Verdict InterpretFound(const RegistryReply& reply, std::string_view name, const std::string& source) {
    boost::system::error_code ec;
    const boost::json::value root = boost::json::parse(reply.body, ec);
    if (ec || !root.is_object()) {
        return Verdict::Unknown("unexpected answer: registry body is not a JSON object", source);
    }
    const auto& object = root.as_object();
    const auto* kind = object.if_contains("objectClassName");
    if (kind == nullptr || !kind->is_string() || kind->as_string() != "domain") {
        return Verdict::Unknown("unexpected answer: registry body is not a domain object", source);
    }
    // A missing ldhName is accepted, but one that is present must match apart from ASCII case:
    // "EXAMPLE.COM" answers for "example.com".
    if (const auto* ldh = object.if_contains("ldhName"); ldh != nullptr) {
        if (!ldh->is_string() || !EqualsIgnoreCase(ldh->as_string(), name)) {
            return Verdict::Unknown("unexpected answer: registry answered for another name", source);
        }
    }
    return Verdict::Taken(source, reply.body);
}

// IMF-fixdate, e.g. "Wed, 21 Oct 2015 07:28:00 GMT", as seconds since the epoch. Kept in seconds: a
// date centuries away does not fit the system clock's nanoseconds.
std::optional<std::time_t> ParseHttpDate(std::string_view text) {
    std::tm tm{};
    const std::string copy(text);
    const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    // strptime stops after the format, so text left over, as in "... GMT+1", has to be refused
    // here.
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    const std::time_t t = timegm(&tm);
    // timegm reports failure as -1, which is also the last second of 1969; that one date counts as
    // unreadable too.
    if (t == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return t;
}

}  // namespace

Verdict InterpretReply(const RegistryReply& reply, std::string_view name, const std::string& source) {
    // Has to come before the failure check: a held-up request is a time-out, and would otherwise
    // be reported as an unreachable registry.
    if (reply.heldUp > std::chrono::milliseconds::zero()) {
        // Our own stall, not the registry's silence: the registry was not given its whole time.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(reply.heldUp).count();
        return Verdict::Unknown("service busy: this service held the request up for " +
                                    std::to_string(seconds) + " s, so the registry was not waited for; retry",
                                source);
    }
    if (!reply.failure.empty()) {
        return Verdict::Unknown("registry unreachable: " + reply.failure, source);
    }
    if (reply.bodyTooLarge) {
        return Verdict::Unknown("unexpected answer: registry body too large", source);
    }
    switch (reply.status) {
        case 200:
            return InterpretFound(reply, name, source);
        case 404:
            // Another server's 404 may only mean that it does not hold the name, so it must not
            // make the name free.
            if (reply.redirected) {
                return Verdict::Unknown("unexpected answer: not found at a server the registry redirected to",
                                        source);
            }
            return Verdict::Free(source);
        case 429:
            return Verdict::Unknown("rate-limited by the registry", source);
        default:
            return Verdict::Unknown("unexpected answer: registry status " + std::to_string(reply.status),
                                    source);
    }
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now,
                                                    std::chrono::seconds cap) {
    using std::chrono::seconds;
    value = TrimBlanks(value);
    if (value.empty()) {
        return std::nullopt;
    }
    seconds wait{};
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        long long n = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // More digits than a long long holds still mean a very long wait, so they give the cap
        // rather than nothing.
        if (ec == std::errc::result_out_of_range) {
            return cap;
        }
        if (ec != std::errc() || ptr != value.data() + value.size()) {
            return std::nullopt;
        }
        wait = n > cap.count() ? cap : seconds(n);
    } else {
        const auto when = ParseHttpDate(value);
        if (!when) {
            return std::nullopt;
        }
        // The date is in whole seconds, so rounding `now` down rounds the wait up.
        wait = seconds(*when) - std::chrono::floor<seconds>(now.time_since_epoch());
    }
    // With a cap of 600 s, "120" stays 120, "0" becomes 1 and "86400" becomes 600; a date already
    // past gives a negative wait and also ends at 1. The cap must be at least one second, as clamp
    // needs ordered bounds.
    return std::clamp(wait, seconds(1), cap);
}

}  // namespace kalvora::service::rdap
