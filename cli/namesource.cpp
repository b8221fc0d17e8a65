#include "cli/namesource.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kalvora::cli {

namespace {

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\f\v") - first + 1);
}

// Bytes read from the input at a time: a pipe's buffer, so a full pipe empties in one read.
constexpr std::size_t kReadBlock = 64 * 1024;

}  // namespace

NameSource::Status ListSource::Take(std::vector<std::string>& out, std::size_t max) {
    for (std::size_t taken = 0; taken < max && next_ < names_.size(); ++taken) {
        out.push_back(std::move(names_[next_++]));
    }
    return next_ < names_.size() ? Status::Ready : Status::Finished;
}

void LineSource::ExpandLine(std::string_view line) {
    line = Trim(line);
    if (!line.empty()) {
        expand_(line, ready_);
    }
}

bool LineSource::ReadAvailable() {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) {
        return false;
    }
    char block[kReadBlock];
    const ssize_t n = ::read(fd_, block, sizeof block);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) {
            return false;
        }
        readError_ = errno;
    }
    if (n <= 0) {
        ended_ = true;
        ExpandLine(buffer_);  // a last line without its line end
        buffer_.clear();
        return true;
    }
    buffer_.append(block, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = buffer_.find('\n', start)) != std::string::npos; start = end + 1) {
        ExpandLine(std::string_view(buffer_).substr(start, end - start));
    }
    buffer_.erase(0, start);
    return true;
}

NameSource::Status LineSource::Take(std::vector<std::string>& out, std::size_t max) {
    while (ready_.size() - readyFrom_ < max && !ended_ && ReadAvailable()) {
    }
    std::size_t taken = 0;
    for (; taken < max && readyFrom_ < ready_.size(); ++taken) {
        out.push_back(std::move(ready_[readyFrom_++]));
    }
    if (readyFrom_ == ready_.size()) {
        ready_.clear();
        readyFrom_ = 0;
        if (ended_) {
            return Status::Finished;
        }
        return taken > 0 ? Status::Ready : Status::Waiting;
    }
    return Status::Ready;
}

}  // namespace kalvora::cli
