// The log module: every line reaches the chosen sink whole, with the program's name, even when
// several threads write at once.
#include "service/common/log.h"
#include "tests/support/pipe.h"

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
        EXPECT_GE(pipe_.read, 0) << "no pipe";
        ChooseLogSink(pipe_.write);
        reader_ = std::async(std::launch::async, [this] { return pipe_.ReadAll(); });
    }
    ~LogToPipe() { Finish(); }
    // Everything logged so far; the log goes back to stderr.
    std::string Finish() {
        ChooseLogSink(STDERR_FILENO);
        pipe_.CloseWrite();
        return reader_.valid() ? reader_.get() : std::string();
    }

private:
    test::Pipe pipe_;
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
