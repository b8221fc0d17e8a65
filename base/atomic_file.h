#pragma once
// Writing a file so that it is either left as it was or replaced whole: the bytes go to a temporary
// file in the same folder, which is flushed to the disk and then renamed over the target. A save that
// fails half-way (disk full, no right to write, a crash) never leaves a half file behind.

#include <filesystem>
#include <string>
#include <string_view>

namespace kalvora::base {

class AtomicFileWriter {
public:
    // Creates the temporary file beside `target`. Throws std::filesystem::filesystem_error naming
    // `target` and carrying the system's error when the folder cannot take it.
    explicit AtomicFileWriter(std::filesystem::path target);
    // Removes the temporary file unless Commit() succeeded; the target is left as it was.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Appends bytes; they are passed on to the file in large blocks. Throws as above.
    void Write(std::string_view bytes);
    // Writes what is buffered, flushes the file to the disk and renames it over the target, which
    // keeps its permission bits (a new file, and one that replaces a symlink, gets the usual ones for
    // the user's umask). Throws as above.
    void Commit();

private:
    void Flush();
    [[noreturn]] void Fail(const char* what, int error) const;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::string buffer_;
    bool committed_ = false;
};

// Replaces (or creates) `target` with `bytes` through an AtomicFileWriter. Throws as above.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kalvora::base
