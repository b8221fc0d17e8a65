#include "service/redis/redis_link.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>

namespace kalvora::service::redis {

namespace {

timeval ToTimeval(std::chrono::milliseconds length) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(length.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((length.count() % 1000) * 1000);
    return tv;
}

Reply Convert(const redisReply& raw) {
    Reply reply;
    switch (raw.type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
        case REDIS_REPLY_ERROR:
            reply.type = raw.type == REDIS_REPLY_STRING   ? Reply::Type::String
                         : raw.type == REDIS_REPLY_STATUS ? Reply::Type::Status
                                                          : Reply::Type::Error;
            reply.text.assign(raw.str, raw.len);
            break;
        case REDIS_REPLY_INTEGER:
            reply.type = Reply::Type::Integer;
            reply.integer = raw.integer;
            break;
        case REDIS_REPLY_ARRAY:
            reply.type = Reply::Type::Array;
            for (std::size_t i = 0; i < raw.elements; ++i) {
                reply.elements.push_back(Convert(*raw.element[i]));
            }
            break;
        default:
            reply.type = Reply::Type::Nil;
            break;
    }
    return reply;
}

}  // namespace

Link::Link(const HiredisApi& api, LinkOptions options, LogFunction log)
    : api_(api), options_(std::move(options)), log_(std::move(log)) {
    thread_ = std::thread([this] { Loop(); });
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return firstAttemptDone_; });
}

Link::~Link() {
    Stop();
    if (context_ != nullptr) {
        api_.free(context_);
    }
}

std::string Link::Address() const {
    const bool v6 = options_.host.find(':') != std::string::npos;
    return (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(options_.port);
}

void Link::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        up_ = false;
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Link::Run(std::vector<Command> commands, Done done, Clock::time_point notBefore) {
    {
        std::lock_guard lock(mutex_);
        if (up_ && !stopping_ && queue_.size() < options_.queueLimit) {
            queue_.emplace(notBefore, Batch{std::move(commands), std::move(done)});
            wake_.notify_all();
            return;
        }
    }
    Unavailable(done);
}

void Link::Unavailable(const Done& done) {
    ++unavailable_;
    done(std::nullopt);
}

LinkReport Link::Report() const {
    std::lock_guard lock(mutex_);
    LinkReport report = report_;
    report.up = up_;
    report.unavailableAnswers = unavailable_;
    return report;
}

void Link::Loop() {
    auto backoff = options_.backoffFirst;
    for (;;) {
        if (context_ == nullptr) {
            std::string error;
            const bool connected = Connect(error);
            {
                std::lock_guard lock(mutex_);
                firstAttemptDone_ = true;
                if (connected && !stopping_) {
                    up_ = true;
                    report_.since = std::chrono::system_clock::now();
                } else if (!connected && report_.lastError.empty()) {
                    report_.since = std::chrono::system_clock::now();
                    report_.lastError = error;
                }
            }
            wake_.notify_all();
            if (connected) {
                log_(LogLevel::Info, "redis at " + Address() + (everUp_ ? " is back" : " connected") +
                                         ": answers and registry pacing are shared with the other instances");
                everUp_ = true;
                downLogged_ = false;
                backoff = options_.backoffFirst;
                continue;
            }
            if (!downLogged_) {
                log_(LogLevel::Warning,
                     "redis at " + Address() + " unreachable (" + error +
                         "): this instance answers from its own cache and paces on its own until it is back");
                downLogged_ = true;
            }
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, backoff, [this] { return stopping_; })) {
                return;
            }
            backoff = std::min(backoff * 2, options_.backoffMax);
            continue;
        }
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stopping_) {
                    return;
                }
                if (!queue_.empty() && queue_.begin()->first <= Clock::now()) {
                    break;
                }
                if (queue_.empty()) {
                    wake_.wait(lock);
                } else {
                    wake_.wait_until(lock, queue_.begin()->first);
                }
            }
            batch = std::move(queue_.begin()->second);
            queue_.erase(queue_.begin());
        }
        std::string error;
        auto replies = Execute(batch.commands, error);
        if (!replies) {
            GoDown(error);
            Unavailable(batch.done);
            continue;
        }
        batch.done(std::move(replies));
    }
}

bool Link::Connect(std::string& error) {
    const timeval tv = ToTimeval(options_.timeout);
    context_ = api_.connectWithTimeout(options_.host.c_str(), options_.port, tv);
    if (context_ == nullptr || context_->err != 0) {
        error = context_ != nullptr ? context_->errstr : "cannot allocate a connection";
        if (context_ != nullptr) {
            api_.free(context_);
            context_ = nullptr;
        }
        return false;
    }
    api_.setTimeout(context_, tv);
    // A stopped server still completes the TCP handshake (the kernel does it): only an answer
    // shows that it serves.
    const auto pong = Execute({{"PING"}}, error);
    if (!pong || pong->front().type == Reply::Type::Error) {
        if (pong) {
            error = pong->front().text;
        }
        api_.free(context_);
        context_ = nullptr;
        return false;
    }
    return true;
}

std::optional<std::vector<Reply>> Link::Execute(const std::vector<Command>& commands, std::string& error) {
    for (const Command& command : commands) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (const std::string& arg : command) {
            argv.push_back(arg.data());
            lengths.push_back(arg.size());
        }
        if (api_.appendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()) !=
            REDIS_OK) {
            error = context_->errstr;
            return std::nullopt;
        }
    }
    std::vector<Reply> replies;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        if (api_.getReply(context_, &raw) != REDIS_OK || raw == nullptr) {
            // A time-out reads as "Resource temporarily unavailable".
            error = context_->err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK)
                        ? "no answer within " + std::to_string(options_.timeout.count()) + " ms"
                        : std::string(context_->errstr);
            return std::nullopt;
        }
        replies.push_back(Convert(*static_cast<redisReply*>(raw)));
        api_.freeReplyObject(raw);
    }
    return replies;
}

void Link::GoDown(const std::string& error) {
    api_.free(context_);
    context_ = nullptr;
    std::multimap<Clock::time_point, Batch> dropped;
    {
        std::lock_guard lock(mutex_);
        up_ = false;
        ++report_.outages;
        report_.since = std::chrono::system_clock::now();
        report_.lastError = error;
        dropped.swap(queue_);
    }
    log_(LogLevel::Warning,
         "redis at " + Address() + " unreachable (" + error +
             "): this instance answers from its own cache and paces on its own until it is back");
    downLogged_ = true;
    for (auto& [when, batch] : dropped) {
        Unavailable(batch.done);
    }
}

}  // namespace kalvora::service::redis
