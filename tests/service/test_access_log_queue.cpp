// The access log's queue: a reader that does not read costs dropped lines, never a blocked caller.
#include "service/http/access_log_queue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

namespace kalvora::service::http {
namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
            fcntl(write, F_SETPIPE_SZ, 4096);  // the smallest pipe: full after four lines
        }
    }
    ~Pipe() {
        close(read);
        close(write);
    }
    // Everything until the write end is closed.
    std::string ReadAll() {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(read, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
};

TEST(AccessLogQueue, FullQueueDropsAndCountsWhatTheReaderLaterMisses) {
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    const std::string line = std::string(999, 'x') + "\n";
    constexpr int kLines = 200;
    std::optional<AccessLogQueue> queue(std::in_place, pipe.write, 8);
    for (int i = 0; i < kLines; ++i) {
        queue->Submit(line);  // the pipe is full after four: returning at all is the point
    }
    const std::uint64_t dropped = queue->Dropped();
    EXPECT_GE(dropped, static_cast<std::uint64_t>(kLines - 8 - 8));
    std::string received;
    std::thread reader([&] { received = pipe.ReadAll(); });
    queue.reset();  // writes what is still queued, now that somebody reads
    close(pipe.write);
    pipe.write = -1;
    reader.join();
    EXPECT_EQ(static_cast<std::uint64_t>(std::count(received.begin(), received.end(), '\n')) + dropped,
              static_cast<std::uint64_t>(kLines));
}

TEST(AccessLogQueue, StopsWithinItsGraceWhenNobodyEverReads) {
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    std::optional<AccessLogQueue> queue(std::in_place, pipe.write, 64);
    for (int i = 0; i < 64; ++i) {
        queue->Submit(std::string(999, 'y') + "\n");
    }
    queue.reset();  // must return (after about two seconds), not wait for a reader for ever
}

}  // namespace
}  // namespace kalvora::service::http
