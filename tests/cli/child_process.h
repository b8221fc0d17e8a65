#pragma once
// kalvora-check as a child process for tests: arguments, standard input through a pipe the test
// writes, standard output and error read back, the exit status or the signal that ended it.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora::test {

struct ChildEnd {
    int exitCode = -1;  // -1 when ended by a signal or still running at the deadline
    int signal = 0;     // the signal that ended it, else 0
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();  // kills a child that is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void WriteStdin(std::string_view text);
    void CloseStdin();
    // Reads standard output until it holds `lines` line ends, or the deadline passes; what was read.
    const std::string& ReadStdoutLines(std::size_t lines,
                                       std::chrono::seconds deadline = std::chrono::seconds(60));
    // Closes standard input, reads both outputs to their end and waits for the exit.
    ChildEnd Finish(std::chrono::seconds deadline = std::chrono::seconds(120));

private:
    void Drain(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
};

// Runs the program to its end with `input` on standard input.
ChildEnd RunChild(const std::string& program, const std::vector<std::string>& args,
                  std::string_view input = {});

}  // namespace kalvora::test
