#pragma once
// The access log's writer: lines are queued by the serving threads and written to a file
// descriptor by a thread of its own, so a slow or stuck sink (a pipe nobody reads) never holds
// a serving thread. When the queue is full a line is dropped and counted, never waited for.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kalvora::service::http {

class AccessLogQueue {
public:
    // A few seconds of lines at a busy rate (about 10,000 requests a second), about 1 MB at most.
    static constexpr std::size_t kDefaultCapacity = 8192;

    // `fd`: the log sink's (LogDescriptor()) in the service, a pipe in tests.
    explicit AccessLogQueue(int fd, std::size_t capacity = kDefaultCapacity);
    // Writes what is still queued, but gives up when `fd` has taken nothing for a short while.
    ~AccessLogQueue();
    AccessLogQueue(const AccessLogQueue&) = delete;
    AccessLogQueue& operator=(const AccessLogQueue&) = delete;

    // Thread-safe, never blocks.
    void Submit(std::string line);
    std::uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void Run();
    // Writes all of `line`; false when stopping and `fd_` has taken nothing for kExitGrace.
    bool WriteLine(const std::string& line);

    int fd_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> lines_;           // guarded by mutex_
    bool stopping_ = false;                   // guarded by mutex_
    std::atomic<bool> stopRequested_{false};  // stopping_ for the writer outside the lock
    std::atomic<std::uint64_t> dropped_{0};
    std::thread writer_;
};

}  // namespace kalvora::service::http
