#pragma once
// One connection to Redis, driven by a thread of its own: callers hand over a batch of commands
// and get the replies through a callback on that thread. While Redis is unreachable or too slow
// the link is "down": every batch is answered "unavailable" at once, on the caller's thread,
// without touching the network, and the thread reconnects with back-off. The change to down is
// logged once per outage, and so is the return.

#include "service/common/log.h"
#include "service/redis/hiredis_api.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kalvora::service::redis {

struct Reply {
    enum class Type { Nil, String, Integer, Array, Status, Error };
    Type type = Type::Nil;
    std::string text;  // String, Status, Error
    long long integer = 0;
    std::vector<Reply> elements;  // Array
};

using Command = std::vector<std::string>;

struct LinkOptions {
    std::string host;
    std::uint16_t port = 6379;
    // Redis answers in well under a millisecond on its own network; no answer within this means it
    // is stopped or swamped, and the checks waiting on it still have most of their 5 s hold left.
    std::chrono::milliseconds timeout{500};
    // Reconnecting: first after this, doubling up to backoffMax, so a Redis that is away for long
    // costs a connection attempt every few seconds.
    std::chrono::milliseconds backoffFirst{100};
    std::chrono::milliseconds backoffMax{5000};
    // Batches waiting for the connection; beyond this Redis is not keeping up and the instance
    // goes on alone for the excess.
    std::size_t queueLimit = 10000;
};

struct LinkReport {
    bool up = false;
    std::chrono::system_clock::time_point since{};  // the last change between up and down
    std::string lastError;                          // why it last went down; empty when never
    std::uint64_t outages = 0;                      // changes from up to down
    std::uint64_t unavailableAnswers = 0;           // batches answered "unavailable"
};

class Link {
public:
    using Clock = std::chrono::steady_clock;
    // Nothing: Redis was unavailable. Otherwise one reply per command, in order.
    using Done = std::function<void(std::optional<std::vector<Reply>>)>;

    // Starts the thread and waits for the first connection attempt (at most about `timeout`
    // twice: connect, then PING), so a service starts with Redis when Redis is there.
    Link(const HiredisApi& api, LinkOptions options, LogFunction log);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Runs `commands` (pipelined, in order) no earlier than `notBefore`. Batches run one after
    // another in the order of their times, so a later batch sees what an earlier one wrote.
    void Run(std::vector<Command> commands, Done done, Clock::time_point notBefore = {});
    // Ends the thread; from then on every batch is answered "unavailable" at once. Queued batches
    // are dropped unanswered (the service is stopping).
    void Stop();

    LinkReport Report() const;
    std::string Address() const;

private:
    struct Batch {
        std::vector<Command> commands;
        Done done;
    };
    void Loop();
    bool Connect(std::string& error);
    std::optional<std::vector<Reply>> Execute(const std::vector<Command>& commands, std::string& error);
    void GoDown(const std::string& error);
    void Unavailable(const Done& done);

    const HiredisApi& api_;
    LinkOptions options_;
    LogFunction log_;
    redisContext* context_ = nullptr;  // the thread's

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, Batch> queue_;  // guarded by mutex_
    bool up_ = false;                                // guarded by mutex_
    bool stopping_ = false;                          // guarded by mutex_
    bool firstAttemptDone_ = false;                  // guarded by mutex_
    bool everUp_ = false;                            // the thread's
    bool downLogged_ = false;                        // the thread's: this outage is in the log
    LinkReport report_;                              // guarded by mutex_
    std::atomic<std::uint64_t> unavailable_{0};
    std::thread thread_;
};

}  // namespace kalvora::service::redis
