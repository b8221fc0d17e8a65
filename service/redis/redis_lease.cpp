#include "service/redis/redis_lease.h"

#include "service/redis/redis_keys.h"

#include <random>

namespace kalvora::service::redis {

namespace {

// KEYS: answer, lease. ARGV: token, length in ms. 2: an answer is there; 1: the lease is ours;
// 0: another instance holds it. Atomic, so a lease is never taken for a name already answered.
constexpr const char* kAcquire = R"(
if redis.call('EXISTS', KEYS[1]) == 1 then return 2 end
if redis.call('SET', KEYS[2], ARGV[1], 'NX', 'PX', ARGV[2]) then return 1 end
return 0
)";

// Removes the lease only while it is still ours: one that ran out and was taken by another
// instance stays with that instance.
constexpr const char* kRelease = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0
)";

// A waiting check learns that the holder let go within this; each waiting name costs one small
// read per interval and instance.
constexpr std::chrono::milliseconds kPollEvery{50};

std::string RandomId() {
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
}

}  // namespace

RedisLease::RedisLease(Link& link, std::chrono::milliseconds length)
    : link_(link), length_(length), instance_(RandomId()) {}

void RedisLease::Acquire(const std::string& name, std::chrono::milliseconds longestWait,
                         std::function<void(Outcome)> done) {
    std::string token;
    {
        std::lock_guard lock(mutex_);
        token = instance_ + ":" + std::to_string(++counter_);
    }
    const auto deadline = Link::Clock::now() + longestWait;
    link_.Run(
        {{"EVAL", kAcquire, "2", AnswerKey(name), LeaseKey(name), token, std::to_string(length_.count())}},
        [this, name, token, deadline, done = std::move(done)](std::optional<std::vector<Reply>> replies) {
            if (!replies || replies->front().type != Reply::Type::Integer) {
                done(Outcome::Unavailable);
                return;
            }
            switch (replies->front().integer) {
                case 1: {
                    std::lock_guard lock(mutex_);
                    held_[name] = token;
                }
                    done(Outcome::Ours);
                    return;
                case 2:
                    done(Outcome::Answered);
                    return;
                default:
                    Wait(name, deadline, done);
                    return;
            }
        });
}

void RedisLease::Wait(const std::string& name, Link::Clock::time_point deadline,
                      std::function<void(Outcome)> done) {
    link_.Run(
        {{"EXISTS", LeaseKey(name)}},
        [this, name, deadline, done](std::optional<std::vector<Reply>> replies) {
            if (!replies || replies->front().type != Reply::Type::Integer) {
                done(Outcome::Unavailable);
            } else if (replies->front().integer == 0) {
                done(Outcome::Released);
            } else if (Link::Clock::now() >= deadline) {
                done(Outcome::WaitedTooLong);
            } else {
                Wait(name, deadline, done);
            }
        },
        Link::Clock::now() + kPollEvery);
}

void RedisLease::Release(const std::string& name) {
    std::string token;
    {
        std::lock_guard lock(mutex_);
        const auto it = held_.find(name);
        if (it == held_.end()) {
            return;
        }
        token = std::move(it->second);
        held_.erase(it);
    }
    link_.Run({{"EVAL", kRelease, "1", LeaseKey(name), token}}, [](std::optional<std::vector<Reply>>) {});
}

}  // namespace kalvora::service::redis
