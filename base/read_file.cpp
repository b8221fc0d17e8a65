#include "base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kalvora::base {

namespace {

// Bytes asked for per read when the size is unknown beforehand (a pipe, a file that grows).
constexpr std::size_t kReadBlock = 1u << 16;

struct Failure {
    const char* what = nullptr;  // nullptr: the read succeeded
    int error = 0;
};

Failure Read(const std::filesystem::path& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {"cannot open", errno};
    }
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        // One byte more, so that the read that finds the end needs no larger buffer.
        bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    }
    Failure failure;
    for (;;) {
        const std::size_t used = bytes.size();
        const std::size_t room = bytes.capacity() - used;
        bytes.resize(used + (room > 0 ? room : kReadBlock));
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        bytes.resize(used + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0) {
            failure = {"cannot read", errno};
        }
        if (got <= 0) {
            break;
        }
    }
    ::close(fd);
    if (failure.what == nullptr) {
        text = std::move(bytes);
    }
    return failure;
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::string text;
    if (const Failure failure = Read(path, text); failure.what != nullptr) {
        throw std::system_error(failure.error, std::generic_category(),
                                std::string(failure.what) + " " + path.string());
    }
    return text;
}

bool TryReadWholeFile(const std::filesystem::path& path, std::string& text) {
    return Read(path, text).what == nullptr;
}

}  // namespace kalvora::base
