#pragma once
// Where the instances keep their shared state in Redis. Names reach these keys only after the
// name check (letters, digits, hyphens and dots); every key and value goes to Redis as a separate
// argument, never spliced into a command.

#include <string>
#include <string_view>

namespace kalvora::service::redis {

inline std::string AnswerKey(std::string_view name) {
    return "kalvora:answer:" + std::string(name);
}

inline std::string LeaseKey(std::string_view name) {
    return "kalvora:lease:" + std::string(name);
}

// The egress id goes in with its length, so that no id and host can make another pair's key.
inline std::string PacingKey(std::string_view egressId, std::string_view host) {
    return "kalvora:pace:" + std::to_string(egressId.size()) + ":" + std::string(egressId) + ":" +
           std::string(host);
}

}  // namespace kalvora::service::redis
