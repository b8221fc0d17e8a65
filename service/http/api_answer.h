#pragma once
// The JSON the API answers with: one name's answer and the error object.

#include "service/check/checker.h"
#include "service/http/reply.h"

#include <chrono>
#include <string>
#include <string_view>

namespace kalvora::service::http {

inline constexpr const char* kJsonType = "application/json";

// {"name", "ascii", "verdict", "reason", "source", "via", "checkedAt", "retryAfter"?} on one line,
// without a line end. An answer without a time of its own was decided at `now`.
std::string DomainJson(const check::CheckOutcome& outcome, std::chrono::system_clock::time_point now);

// {"error": error, "detail": detail} with the given status.
Reply JsonError(unsigned status, std::string_view error, std::string_view detail);

}  // namespace kalvora::service::http
