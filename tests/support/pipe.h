#pragma once
// A pipe for tests of writers to a file descriptor: the writer gets `write`, the test reads all of
// it back once the write end is closed.

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace kalvora::test {

struct Pipe {
    int read = -1;
    int write = -1;
    // `capacity` > 0: the pipe holds only about that many bytes (the smallest is one page).
    explicit Pipe(int capacity = 0) {
        int fds[2];
        if (pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
            if (capacity > 0) {
                fcntl(write, F_SETPIPE_SZ, capacity);
            }
        }
    }
    ~Pipe() {
        CloseWrite();
        if (read >= 0) {
            close(read);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void CloseWrite() {
        if (write >= 0) {
            close(write);
            write = -1;
        }
    }
    // Everything until the write end is closed.
    std::string ReadAll() const {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(read, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
};

}  // namespace kalvora::test
