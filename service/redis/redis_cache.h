#pragma once
// The answer cache shared by every instance, in Redis: one key per name, expiring with the
// verdict's lifetime.

#include "service/common/shared_state.h"
#include "service/redis/redis_link.h"

#include <chrono>
#include <functional>

namespace kalvora::service::redis {

struct AnswerLifetimes {
    std::chrono::seconds taken{std::chrono::hours(6)};
    std::chrono::seconds free{std::chrono::minutes(10)};
};

class RedisCache : public SharedCache {
public:
    RedisCache(Link& link, AnswerLifetimes lifetimes, LogFunction log);

    void Find(const std::string& name, std::function<void(Lookup, std::optional<Answer>)> done) override;
    void Store(const std::string& name, const Verdict& verdict, Clock::time_point learnt) override;

private:
    std::chrono::seconds LifetimeOf(const Verdict& verdict) const;

    Link& link_;
    AnswerLifetimes lifetimes_;
    LogFunction log_;
};

}  // namespace kalvora::service::redis
