#pragma once
// One question in flight per name across instances, in Redis: a lease key that one instance sets
// (only when no answer is stored yet) and removes once it has stored the answer; it expires by
// itself should that instance die.

#include "service/common/shared_state.h"
#include "service/redis/redis_link.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kalvora::service::redis {

class RedisLease : public NameLease {
public:
    // `length`: how long a lease lasts unless released: the longest one check may take.
    RedisLease(Link& link, std::chrono::milliseconds length);

    void Acquire(const std::string& name, std::chrono::milliseconds longestWait,
                 std::function<void(Outcome)> done) override;
    void Release(const std::string& name) override;

private:
    void Wait(const std::string& name, Link::Clock::time_point deadline, std::function<void(Outcome)> done);

    Link& link_;
    std::chrono::milliseconds length_;
    std::string instance_;  // random: tells this instance's leases from the others'
    std::mutex mutex_;
    std::uint64_t counter_ = 0;                          // guarded by mutex_
    std::unordered_map<std::string, std::string> held_;  // name -> token; guarded by mutex_
};

}  // namespace kalvora::service::redis
