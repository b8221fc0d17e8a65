// The log module: every line reaches the chosen sink whole, with the program's name, even when
// several threads write at once.
#include "service/common/log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kalvora::service {
namespace {

// Points the log at a pipe for one test and reads everything written to it.
class LogToPipe {
public:
    LogToPipe() {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        read_ = fds[0];
        write_ = fds[1];
        ChooseLogSink(write_);
        reader_ = std::async(std::launch::async, [fd = read_] {
            std::string text;
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            }
            return text;
        });
    }
    ~LogToPipe() {
        ChooseLogSink(STDERR_FILENO);
        if (write_ >= 0) {
            close(write_);
        }
        if (read_ >= 0) {
            close(read_);
        }
    }
    // Everything logged so far; the log goes back to stderr.
    std::string Finish() {
        ChooseLogSink(STDERR_FILENO);
        close(write_);
        write_ = -1;
        return reader_.get();
    }

private:
    int read_ = -1;
    int write_ = -1;
    std::future<std::string> reader_;
};

TEST(Log, EveryLevelReachesTheChosenSinkAsOneNamedLine) {
    LogToPipe sink;
    Log(LogLevel::Error, "cache folder cannot be made");
    Log(LogLevel::Warning, "canary x at y: failed");
    Log(LogLevel::Info, "listening on 127.0.0.1:1");
    EXPECT_EQ(sink.Finish(),
              "kalvora-service: cache folder cannot be made\n"
              "kalvora-service: canary x at y: failed\n"
              "kalvora-service: listening on 127.0.0.1:1\n");
}

TEST(Log, LinesOfConcurrentThreadsNeverRunIntoEachOther) {
    LogToPipe sink;
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    // Long lines (but under the pipe's atomic size), so a line written in pieces would be cut.
    const std::string body(3000, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                Log(LogLevel::Info, std::to_string(t) + " " + body);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    std::istringstream lines(sink.Finish());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_EQ(line.substr(0, 17), "kalvora-service: ") << "line " << count;
        ASSERT_EQ(line.substr(line.find(' ', 17) + 1), body) << "line " << count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace kalvora::service
