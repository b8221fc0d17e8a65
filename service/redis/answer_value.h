#pragma once
// A shared answer as it is kept in Redis, and the checks it must pass when read back: the same
// rule as the SQLite cache's rows (exact verdict text, a checksum over every field), so a value
// that was damaged, cut short or written by something else is dropped, never turned into an answer.

#include "service/common/shared_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace kalvora::service::redis {

// Only free and taken verdicts are encoded; `name` enters the checksum, so a value copied to
// another name's key does not read back.
std::string EncodeAnswer(std::string_view name, const Verdict& verdict,
                         SharedCache::Clock::time_point learnt);

// Nothing when `value` is not exactly what EncodeAnswer wrote for `name`.
std::optional<SharedCache::Answer> DecodeAnswer(std::string_view name, std::string_view value);

}  // namespace kalvora::service::redis
