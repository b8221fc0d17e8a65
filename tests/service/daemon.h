#pragma once
// A server program a test starts in the foreground (redis-server, nginx), with its output in a log
// file. The destructor kills it (SIGKILL after a short grace for SIGTERM) and reaps it, so a
// failing test leaves nothing running.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kalvora::test {

// A TCP port on 127.0.0.1 that nothing listens on right now (bound, then released).
std::uint16_t FreeLoopbackPort();

// `name` in PATH, /usr/sbin or /sbin, or nothing.
std::optional<std::string> FindProgram(const std::string& name);

// Waits (up to `seconds`) until 127.0.0.1:`port` accepts a TCP connection.
bool WaitForListener(std::uint16_t port, int seconds = 20);

class Daemon {
public:
    // Starts `argv` (argv[0] the program's path) with stdout and stderr appended to `log`.
    Daemon(std::vector<std::string> argv, std::filesystem::path log);
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    void Signal(int signal) const;  // SIGSTOP, SIGCONT, ...
    void Kill();                    // SIGKILL and reap; nothing more to stop afterwards
    bool Running() const;
    std::string Log() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
};

}  // namespace kalvora::test
