#include "service/common/log.h"

#include "config/kalvora_config.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace kalvora::service {

namespace {
std::atomic<int> sinkFd{STDERR_FILENO};
}  // namespace

void ChooseLogSink(int fd) {
    sinkFd.store(fd, std::memory_order_relaxed);
}

int LogDescriptor() {
    return sinkFd.load(std::memory_order_relaxed);
}

void Log(LogLevel /*level*/, std::string_view text) {
    // The sink takes every level; the level says how urgent the line is to whoever reads it.
    std::string line;
    line.reserve(kalvora::config::kServiceProgram.size() + 2 + text.size() + 1);
    line.append(kalvora::config::kServiceProgram).append(": ").append(text).push_back('\n');
    const int fd = LogDescriptor();
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // nowhere left to say so
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace kalvora::service
