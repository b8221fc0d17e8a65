#pragma once
// What one registry answer means. Pure functions: no network, no clock of their own.

#include "service/common/verdict.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kalvora::service::rdap {

struct RegistryReply {
    long status = 0;   // HTTP status, 0 when no answer came
    std::string body;  // at most the size cap
    bool bodyTooLarge = false;
    std::string failure;      // transport failure (time-out, refused, ...), empty when an answer came
    bool redirected = false;  // the answer came from a server the registry redirected to
    std::chrono::milliseconds heldUp{0};  // a time-out while this service held the request up
};

// 200 with a domain object for `name`: taken. 404 from the registry itself: free. Everything
// else is Unknown with the reason; a redirect or 429 is handled by the caller before this.
Verdict InterpretReply(const RegistryReply& reply, std::string_view name, const std::string& source);

// Retry-After as seconds or an HTTP date, at most `cap`, at least one second. Nothing when the
// value is neither.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now,
                                                    std::chrono::seconds cap);

}  // namespace kalvora::service::rdap
