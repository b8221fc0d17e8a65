#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace kalvora::test {

namespace {
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, rlim_t softFiles,
                           rlim_t hardFiles) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        if (hardFiles > 0) {
            const rlimit limit{softFiles, hardFiles};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    ::signal(SIGPIPE, SIG_IGN);  // a child that ends before reading all its input must not end the test
}

ChildProcess::~ChildProcess() {
    if (!Reaped()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
}

void ChildProcess::WriteStdin(std::string_view text) {
    while (!text.empty() && in_ >= 0) {
        const ssize_t n = ::write(in_, text.data(), text.size());
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ChildProcess::CloseStdin() {
    CloseFd(in_);
}

void ChildProcess::Drain(int timeoutMs) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};  // a closed one (-1) is passed over
    if (::poll(fds, 2, timeoutMs) <= 0) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? outText_ : errText_).append(buffer, static_cast<std::size_t>(n));
        } else {
            CloseFd(i == 0 ? out_ : err_);
        }
    }
}

bool ChildProcess::Reaped() {
    if (pid_ <= 0 || reaped_) {
        return true;
    }
    reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    return reaped_;
}

const std::string& ChildProcess::ReadStdoutLines(std::size_t lines, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (out_ >= 0 &&
           static_cast<std::size_t>(std::count(outText_.begin(), outText_.end(), '\n')) < lines &&
           std::chrono::steady_clock::now() < until) {
        Drain(100);
    }
    return outText_;
}

std::smatch ChildProcess::WaitForStderr(const std::regex& pattern, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::smatch match;
    while (err_ >= 0 && !std::regex_search(errText_, match, pattern) &&
           std::chrono::steady_clock::now() < until) {
        Drain(200);
    }
    std::regex_search(errText_, match, pattern);
    return match;
}

const std::string& ChildProcess::ReadAllStdout() {
    while (out_ >= 0) {
        Drain(200);
    }
    return outText_;
}

const std::string& ChildProcess::ReadAllStderr() {
    while (err_ >= 0) {
        Drain(200);
    }
    return errText_;
}

int ChildProcess::Wait(std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!Reaped() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

ChildEnd ChildProcess::Finish(std::chrono::seconds deadline) {
    CloseStdin();
    const auto until = std::chrono::steady_clock::now() + deadline;
    while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < until) {
        Drain(100);
    }
    while (!Reaped() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ChildEnd end;
    if (reaped_) {
        end.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
        end.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    }
    end.out = outText_;
    end.err = errText_;
    return end;
}

ChildEnd RunChild(const std::string& program, const std::vector<std::string>& args, std::string_view input) {
    ChildProcess child(program, args);
    child.WriteStdin(input);
    return child.Finish();
}

}  // namespace kalvora::test
