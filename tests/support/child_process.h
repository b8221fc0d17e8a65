#pragma once
// A program as a child process for tests: arguments, standard input through a pipe the test
// writes, standard output and error read back (by lines, until a pattern shows, or to their end),
// the exit status or the signal that ended it. The destructor kills a child that is still running.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <regex>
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
    // `softFiles`/`hardFiles` > 0: the child's limit of open files.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, rlim_t softFiles = 0,
                 rlim_t hardFiles = 0);
    ~ChildProcess();  // kills a child that is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void WriteStdin(std::string_view text);
    void CloseStdin();
    // Reads standard output until it holds `lines` line ends, or the deadline passes; what was read.
    const std::string& ReadStdoutLines(std::size_t lines,
                                       std::chrono::seconds deadline = std::chrono::seconds(60));
    // Reads until standard error matches `pattern`, or the deadline passes; the match, empty when
    // none (it points into stderrText(), so read it before reading more).
    std::smatch WaitForStderr(const std::regex& pattern,
                              std::chrono::seconds deadline = std::chrono::seconds(20));
    // Reads standard output, or error, to its end: all of it that the child wrote.
    const std::string& ReadAllStdout();
    const std::string& ReadAllStderr();
    // Waits for the exit without reading: the exit code, or -1 when the child did not exit normally
    // within the deadline.
    int Wait(std::chrono::seconds deadline = std::chrono::seconds(20));
    // Closes standard input, reads both outputs to their end and waits for the exit.
    ChildEnd Finish(std::chrono::seconds deadline = std::chrono::seconds(120));

    pid_t pid() const { return pid_; }  // stays the child's id after it is reaped
    const std::string& stderrText() const { return errText_; }

private:
    // Reads what has come on the open outputs, waiting up to `timeoutMs` for anything.
    void Drain(int timeoutMs);
    // Reaps the child if it has ended; true when it has (now or before).
    bool Reaped();

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;  // as waitpid gave it, once reaped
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
