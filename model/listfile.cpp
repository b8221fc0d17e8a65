#include "model/listfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "base/atomic_file.h"
#include "model/utf8.h"

namespace kalvora {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A line longer than this is passed over without being held: no name of at most 253 bytes with any
// status text makes one, and a file of one endless line (a 100 MB line) must not fill the memory.
constexpr std::size_t kLongestListLine = 4096;
// A file is read 4 MiB at a time: about 200,000 rows of a usual list, parsed in a few milliseconds,
// so the window is kept alive many times a second; the read calls cost nothing beside the parsing.
constexpr std::size_t kStretchBytes = 4 << 20;

std::filesystem::filesystem_error Error(const char* what, const std::filesystem::path& path, int error) {
    return std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

std::uint8_t StatusPlace(std::string_view field, StatusTexts statusTexts) {
    for (std::size_t i = 0; i < statusTexts.size(); ++i) {
        if (field == statusTexts[i]) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return 0;
}

}  // namespace

void AppendListLine(std::string& out, const ListRow& row) {
    out.append(row.name);
    out.push_back('\t');
    out.append(row.status);
    out.push_back('\n');
}

void SaveList(const std::filesystem::path& path, std::size_t count, const RowAt& rowAt) {
    base::AtomicFileWriter file(path);
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        line.clear();
        AppendListLine(line, rowAt(i));
        file.Write(line);
    }
    file.Commit();
}

void ListParser::Reserve(std::size_t rows) {
    list_.names.reserve(rows);
    list_.statuses.reserve(rows);
}

void ListParser::Feed(std::string_view bytes) {
    std::size_t at = 0;
    if (afterCr_ && !bytes.empty() && bytes.front() == '\n') {
        at = 1;  // the LF of a CR LF cut between two pieces
    }
    afterCr_ = false;
    // Where the next LF lies, found once per LF: a file whose lines end in a lone CR must not have its
    // whole rest searched again for every line.
    std::size_t nextLf = 0;
    bool lfFound = false;
    while (at < bytes.size()) {
        if (!lfFound || nextLf < at) {
            lfFound = true;
            const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
            nextLf = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data())
                                   : bytes.size();
        }
        std::size_t end = nextLf;
        if (const void* cr = std::memchr(bytes.data() + at, '\r', end - at); cr != nullptr) {
            end = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
        }
        const std::string_view line = bytes.substr(at, end - at);
        if (end == bytes.size()) {
            // The line goes on in the next piece.
            if (!partialTooLong_ && partial_.size() + line.size() > kLongestListLine) {
                partialTooLong_ = true;
                partial_.clear();
            }
            if (!partialTooLong_) {
                partial_.append(line);
            }
            return;
        }
        at = end + 1;
        if (bytes[end] == '\r') {
            if (at == bytes.size()) {
                afterCr_ = true;
            } else if (bytes[at] == '\n') {
                ++at;
            }
        }
        EndLine(line);
    }
}

void ListParser::EndLine(std::string_view end) {
    if (partialTooLong_ || partial_.size() + end.size() > kLongestListLine) {
        ++lineNumber_;
        ++list_.longNames;
        partialTooLong_ = false;
        partial_.clear();
        return;
    }
    if (partial_.empty()) {
        TakeLine(end);
        return;
    }
    partial_.append(end);
    TakeLine(partial_);
    partial_.clear();
}

void ListParser::TakeLine(std::string_view line) {
    ++lineNumber_;
    if (lineNumber_ == 1 && line.starts_with(kByteOrderMark)) {
        line.remove_prefix(kByteOrderMark.size());
    }
    if (line.empty()) {
        return;
    }
    if (line.find('\0') != std::string_view::npos || !IsValidUtf8(line)) {
        list_.unreadableLines.push_back(lineNumber_);
        return;
    }
    std::string_view name = line;
    std::uint8_t status = 0;
    if (const std::size_t tab = line.rfind('\t'); tab != std::string_view::npos) {
        name = line.substr(0, tab);
        status = StatusPlace(line.substr(tab + 1), statusTexts_);
    }
    if (name.size() > kLongestListName) {
        ++list_.longNames;
        return;
    }
    list_.names.emplace_back(name);
    list_.statuses.push_back(status);
}

ParsedList ListParser::Finish() {
    if (partialTooLong_ || !partial_.empty()) {
        EndLine({});
    }
    return std::move(list_);
}

ParsedList ParseList(std::string_view text, StatusTexts statusTexts) {
    ListParser parser(statusTexts);
    // Reserved once from the count of line ends, so a million rows do not regrow the vectors twenty times.
    parser.Reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    parser.Feed(text);
    return parser.Finish();
}

ParsedList OpenList(const std::filesystem::path& path, StatusTexts statusTexts,
                    const BetweenStretches& between) {
    // O_NONBLOCK: opening a named pipe without a writer would otherwise wait for one; for a regular
    // file it changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw Error("cannot open", path, errno);
    }
    const FileCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw Error("cannot open", path, errno);
    }
    // A device or a pipe has no end to read up to (/dev/zero fills the memory).
    if (!S_ISREG(info.st_mode)) {
        throw Error("cannot open", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    ListParser parser(statusTexts);
    const auto stretch = std::make_unique<char[]>(kStretchBytes);
    std::uintmax_t read = 0;
    for (;;) {
        const ssize_t got = ::read(fd, stretch.get(), kStretchBytes);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error("cannot read", path, errno);
        }
        if (got == 0) {
            break;
        }
        if (read == 0 && static_cast<std::uintmax_t>(got) < static_cast<std::uintmax_t>(info.st_size)) {
            // Rows reserved from the first stretch's lines, so a million rows do not regrow the
            // vectors twenty times. The size is a hint only: the file may change while it is read.
            const std::string_view first(stretch.get(), static_cast<std::size_t>(got));
            const auto lines = static_cast<std::uintmax_t>(std::count(first.begin(), first.end(), '\n')) + 1;
            parser.Reserve(static_cast<std::size_t>(lines * static_cast<std::uintmax_t>(info.st_size) /
                                                    static_cast<std::uintmax_t>(got)));
        }
        read += static_cast<std::uintmax_t>(got);
        parser.Feed(std::string_view(stretch.get(), static_cast<std::size_t>(got)));
        if (between) {
            between();
        }
    }
    return parser.Finish();
}

}  // namespace kalvora
