#include "service/redis/redis_pacing.h"

#include "service/redis/redis_keys.h"

#include <algorithm>

namespace kalvora::service::redis {

namespace {

// The slot-reserving token bucket of RateLimiter::Reserve, in microseconds of Redis' clock.
// KEYS: the bucket (a hash: next = when it is full again with every slot given so far spent,
// paused = end of a registry's Retry-After). ARGV: interval, burst window, longest wait.
// Returns {reserved 0/1, wait from now, cause 0 none / 1 own pacing / 2 registry pause}.
// The bucket outlives its last slot by a minute, then goes.
constexpr const char* kReserve = R"(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000000 + tonumber(t[2])
local interval = tonumber(ARGV[1])
local window = tonumber(ARGV[2])
local longest = tonumber(ARGV[3])
local nextFree = tonumber(redis.call('HGET', KEYS[1], 'next') or '0')
local paused = tonumber(redis.call('HGET', KEYS[1], 'paused') or '0')
local paced = math.max(now, nextFree - window)
local at = math.max(paced, paused)
local cause = 0
if at > now then
  if paused >= paced then cause = 2 else cause = 1 end
end
if at - now > longest then return {0, at - now, cause} end
nextFree = math.max(nextFree, at) + interval
redis.call('HSET', KEYS[1], 'next', string.format('%.0f', nextFree))
redis.call('PEXPIRE', KEYS[1], math.ceil((math.max(nextFree, paused) - now) / 1000) + 60000)
return {1, at - now, cause}
)";

// KEYS: the bucket. ARGV: the pause's length. A shorter pause does not shorten a longer one.
constexpr const char* kPause = R"(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000000 + tonumber(t[2])
local paused = math.max(tonumber(redis.call('HGET', KEYS[1], 'paused') or '0'), now + tonumber(ARGV[1]))
redis.call('HSET', KEYS[1], 'paused', string.format('%.0f', paused))
local nextFree = tonumber(redis.call('HGET', KEYS[1], 'next') or '0')
redis.call('PEXPIRE', KEYS[1], math.ceil((math.max(nextFree, paused) - now) / 1000) + 60000)
return 1
)";

long long Microseconds(double seconds) {
    return static_cast<long long>(seconds * 1e6);
}

}  // namespace

RedisPacing::RedisPacing(Link& link, std::string egressId) : link_(link), egressId_(std::move(egressId)) {}

void RedisPacing::Reserve(const std::string& host, double perSecond, double burst,
                          std::chrono::microseconds longestWait,
                          std::function<void(std::optional<Slot>)> done) {
    // As RateLimiter's constructor: the steady interval, and (burst - 1) intervals of slots at once.
    const double rate = std::max(perSecond, 0.001);
    const long long interval = Microseconds(1.0 / rate);
    const long long window = Microseconds((std::max(burst, 1.0) - 1.0) / rate);
    link_.Run({{"EVAL", kReserve, "1", PacingKey(egressId_, host), std::to_string(interval),
                std::to_string(window), std::to_string(std::max<long long>(longestWait.count(), 0))}},
              [done = std::move(done)](std::optional<std::vector<Reply>> replies) {
                  if (!replies || replies->front().type != Reply::Type::Array ||
                      replies->front().elements.size() != 3) {
                      done(std::nullopt);
                      return;
                  }
                  const auto& fields = replies->front().elements;
                  Slot slot;
                  slot.reserved = fields[0].integer == 1;
                  slot.wait = std::chrono::microseconds(std::max<long long>(fields[1].integer, 0));
                  slot.cause = fields[2].integer == 2   ? RateLimiter::Cause::RegistryPause
                               : fields[2].integer == 1 ? RateLimiter::Cause::OwnPacing
                                                        : RateLimiter::Cause::None;
                  done(slot);
              });
}

void RedisPacing::Pause(const std::string& host, std::chrono::microseconds length) {
    link_.Run({{"EVAL", kPause, "1", PacingKey(egressId_, host), std::to_string(length.count())}},
              [](std::optional<std::vector<Reply>>) {});
}

}  // namespace kalvora::service::redis
