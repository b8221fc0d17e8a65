#include "service/redis/redis_cache.h"

#include "service/redis/answer_value.h"
#include "service/redis/redis_keys.h"

namespace kalvora::service::redis {

RedisCache::RedisCache(Link& link, AnswerLifetimes lifetimes, LogFunction log)
    : link_(link), lifetimes_(lifetimes), log_(std::move(log)) {}

std::chrono::seconds RedisCache::LifetimeOf(const Verdict& verdict) const {
    return verdict.state == Availability::Taken ? lifetimes_.taken : lifetimes_.free;
}

void RedisCache::Find(const std::string& name, std::function<void(Lookup, std::optional<Answer>)> done) {
    link_.Run({{"GET", AnswerKey(name)}},
              [this, name, done = std::move(done)](std::optional<std::vector<Reply>> replies) {
                  if (!replies || replies->front().type == Reply::Type::Error) {
                      done(Lookup::Unavailable, std::nullopt);
                      return;
                  }
                  const Reply& reply = replies->front();
                  if (reply.type != Reply::Type::String) {
                      done(Lookup::Miss, std::nullopt);
                      return;
                  }
                  auto answer = DecodeAnswer(name, reply.text);
                  if (!answer) {
                      link_.Run({{"DEL", AnswerKey(name)}}, [](std::optional<std::vector<Reply>>) {});
                      log_(LogLevel::Warning,
                           "dropped the shared answer for " + name + ": it did not read back exactly");
                      done(Lookup::Miss, std::nullopt);
                      return;
                  }
                  // A clock that ran ahead does not make an answer live longer than its kind's lifetime.
                  const auto now = Clock::now();
                  answer->learnt = std::min(answer->learnt, now);
                  if (answer->learnt + LifetimeOf(answer->verdict) <= now) {
                      done(Lookup::Miss, std::nullopt);
                      return;
                  }
                  done(Lookup::Hit, std::move(answer));
              });
}

void RedisCache::Store(const std::string& name, const Verdict& verdict, Clock::time_point learnt) {
    if (verdict.state == Availability::Unknown) {
        return;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(learnt + LifetimeOf(verdict) - Clock::now());
    if (left.count() <= 0) {
        return;
    }
    link_.Run(
        {{"SET", AnswerKey(name), EncodeAnswer(name, verdict, learnt), "PX", std::to_string(left.count())}},
        [](std::optional<std::vector<Reply>>) {});
}

}  // namespace kalvora::service::redis
