#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>

namespace kalvora::base {

namespace {

namespace fs = std::filesystem;

// Bytes collected before one write call: large enough that a million rows take a few dozen calls,
// small enough not to matter next to the rows themselves.
constexpr std::size_t kWriteBlock = 1u << 20;
// Attempts at a temporary name nobody else holds; a clash needs a same-named save from another
// process at the same moment, so a handful is plenty.
constexpr int kNameAttempts = 16;

fs::filesystem_error Error(const char* what, const fs::path& path, int error) {
    return fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// ".NAME.PID-COUNTER-RANDOM.tmp": hidden, in the target's folder (so the rename stays on one file
// system), and different for every writer of this and any other process.
fs::path TemporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter++);
    name += '-';
    name += std::to_string(random() % 1000000);
    name += ".tmp";
    return target.parent_path() / name;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {
    if (target_.filename().empty()) {
        throw Error("cannot save", target_, EISDIR);
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary_ = TemporaryName(target_);
        // 0666 so the user's umask decides, as for any new file; an existing target's bits are
        // copied over at Commit().
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        Fail("cannot save", errno);
    }
    buffer_.reserve(kWriteBlock);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void AtomicFileWriter::Fail(const char* what, int error) const {
    throw Error(what, target_, error);
}

void AtomicFileWriter::Write(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kWriteBlock) {
        Flush();
    }
}

void AtomicFileWriter::Flush() {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("cannot save", errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    buffer_.clear();
}

void AtomicFileWriter::Commit() {
    Flush();
    // The old file's own bits. The rename replaces a symlink itself, not the file it points to, so
    // the new file must not take over that file's bits: it gets the usual ones, like any new file.
    struct stat existing {};
    if (::lstat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(fd_, existing.st_mode & 07777) != 0) {
        Fail("cannot save", errno);
    }
    // The data must be on the disk before the name points at it, or a crash could leave an empty file
    // under the old name.
    if (::fsync(fd_) != 0) {
        Fail("cannot save", errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail("cannot save", errno);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail("cannot save", errno);
    }
    committed_ = true;
    // Make the rename itself durable. The new content is in place whatever this gives; a folder that
    // cannot be synced (some network file systems) is no reason to call the save failed.
    const fs::path folder = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void WriteFileAtomically(const fs::path& target, std::string_view bytes) {
    AtomicFileWriter file(target);
    file.Write(bytes);
    file.Commit();
}

}  // namespace kalvora::base
