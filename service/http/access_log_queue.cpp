#include "service/http/access_log_queue.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace kalvora::service::http {

namespace {
// How long the writer waits for a full pipe at a time, and how long at exit before it gives up.
constexpr int kPollMillis = 200;
constexpr auto kExitGrace = std::chrono::seconds(2);
}  // namespace

AccessLogQueue::AccessLogQueue(int fd, std::size_t capacity)
    : fd_(fd), capacity_(std::max<std::size_t>(capacity, 1)), writer_([this] { Run(); }) {}

AccessLogQueue::~AccessLogQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopRequested_.store(
        true);  // from now on the writer gives up on a descriptor that takes nothing for kExitGrace
    wake_.notify_all();
    writer_.join();
}

void AccessLogQueue::Submit(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (lines_.size() >= capacity_) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        lines_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void AccessLogQueue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        if (lines_.empty()) {
            return;  // stopping, and everything written
        }
        std::deque<std::string> batch;
        batch.swap(lines_);
        lock.unlock();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!WriteLine(batch[i])) {
                dropped_.fetch_add(batch.size() - i, std::memory_order_relaxed);
                lock.lock();
                dropped_.fetch_add(lines_.size(), std::memory_order_relaxed);
                lines_.clear();
                return;
            }
        }
        lock.lock();
    }
}

bool AccessLogQueue::WriteLine(const std::string& line) {
    std::size_t done = 0;
    auto waitingSince = std::chrono::steady_clock::now();
    while (done < line.size()) {
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, kPollMillis);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            if (stopRequested_.load() && std::chrono::steady_clock::now() - waitingSince >= kExitGrace) {
                return false;
            }
            continue;
        }
        // At most PIPE_BUF at a time: a pipe that polls writable takes that much without blocking.
        const std::size_t chunk = std::min<std::size_t>(line.size() - done, PIPE_BUF);
        const ssize_t n = write(fd_, line.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;  // closed or broken: nothing more can be written
        }
        done += static_cast<std::size_t>(n);
        waitingSince = std::chrono::steady_clock::now();
    }
    return true;
}

}  // namespace kalvora::service::http
