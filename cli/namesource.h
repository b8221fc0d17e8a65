#pragma once
// Where the names to ask come from: a list known in advance (the command line), or lines read from a
// file descriptor as they arrive (standard input), so the first names go out before the last are read.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora::cli {

class NameSource {
public:
    enum class Status {
        Ready,     // more names may be taken at once
        Waiting,   // none now; more may come once WaitFd() is readable
        Finished,  // none will come after those handed out
    };
    virtual ~NameSource() = default;
    // Moves up to `max` names to the end of `out`.
    virtual Status Take(std::vector<std::string>& out, std::size_t max) = 0;
    // The descriptor to wait on while Waiting; -1 when the source never waits.
    virtual int WaitFd() const { return -1; }
    // How many names there are in all, when known in advance.
    virtual std::optional<std::size_t> Total() const { return std::nullopt; }
};

class ListSource : public NameSource {
public:
    explicit ListSource(std::vector<std::string> names) : names_(std::move(names)) {}
    Status Take(std::vector<std::string>& out, std::size_t max) override;
    std::optional<std::size_t> Total() const override { return names_.size(); }

private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
};

// Turns one input line (already trimmed, not empty) into the names to ask.
using LineExpander = std::function<void(std::string_view line, std::vector<std::string>& names)>;

// Lines of a descriptor, read without blocking: Take hands out what has arrived and says Waiting when
// the rest has not. Blank lines and surrounding blanks (a CR before LF too) are dropped.
class LineSource : public NameSource {
public:
    LineSource(int fd, LineExpander expand) : fd_(fd), expand_(std::move(expand)) {}
    Status Take(std::vector<std::string>& out, std::size_t max) override;
    int WaitFd() const override { return fd_; }
    // The system's error when reading failed (the names before it were still handed out).
    const std::optional<int>& ReadError() const { return readError_; }

private:
    // Reads what is there now; false when nothing was (more may come later).
    bool ReadAvailable();
    void ExpandLine(std::string_view line);

    int fd_;
    LineExpander expand_;
    std::string buffer_;              // bytes after the last complete line
    std::vector<std::string> ready_;  // expanded names not handed out yet
    std::size_t readyFrom_ = 0;
    bool ended_ = false;
    std::optional<int> readError_;
};

}  // namespace kalvora::cli
