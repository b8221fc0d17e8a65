// The access log's queue: a reader that does not read costs dropped lines, never a blocked caller.
#include "service/http/access_log_queue.h"
#include "tests/support/pipe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

namespace kalvora::service::http {
namespace {

using test::Pipe;

TEST(AccessLogQueue, FullQueueDropsAndCountsWhatTheReaderLaterMisses) {
    Pipe pipe(4096);  // the smallest pipe: full after four lines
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
    pipe.CloseWrite();
    reader.join();
    EXPECT_EQ(static_cast<std::uint64_t>(std::count(received.begin(), received.end(), '\n')) + dropped,
              static_cast<std::uint64_t>(kLines));
}

TEST(AccessLogQueue, StopsWithinItsGraceWhenNobodyEverReads) {
    Pipe pipe(4096);
    ASSERT_GE(pipe.read, 0);
    std::optional<AccessLogQueue> queue(std::in_place, pipe.write, 64);
    for (int i = 0; i < 64; ++i) {
        queue->Submit(std::string(999, 'y') + "\n");
    }
    queue.reset();  // must return (after about two seconds), not wait for a reader for ever
}

}  // namespace
}  // namespace kalvora::service::http
