#pragma once
// Writes results to a file descriptor at once, unbuffered, so each reaches a pipe as it arrives.
// A reader that went away (EPIPE, with SIGPIPE ignored) ends the writing quietly.

#include <optional>
#include <string_view>

namespace kalvora::cli {

class OutputWriter {
public:
    explicit OutputWriter(int fd) : fd_(fd) {}
    // False once the output is gone or failed; nothing is written after that.
    bool Write(std::string_view text);
    bool ReaderGone() const { return readerGone_; }
    // The system's error of a failed write other than a gone reader.
    const std::optional<int>& Error() const { return error_; }

private:
    int fd_;
    bool readerGone_ = false;
    std::optional<int> error_;
};

}  // namespace kalvora::cli
