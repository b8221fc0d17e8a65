#include "cli/outputwriter.h"

#include <unistd.h>

#include <cerrno>

namespace kalvora::cli {

bool OutputWriter::Write(std::string_view text) {
    if (readerGone_ || error_) {
        return false;
    }
    while (!text.empty()) {
        const ssize_t written = ::write(fd_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EPIPE) {
                readerGone_ = true;
            } else {
                error_ = errno;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace kalvora::cli
