#include "model/answer.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace kalvora {

std::vector<std::string> ReadAnswerLines(std::string_view bytes) {
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
        bytes = bytes.substr(0, nul);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void ThrowErrno(const char* what, const std::filesystem::path& path) {
    const int code = errno != 0 ? errno : EIO;
    throw std::system_error(code, std::generic_category(), std::string(what) + " " + path.string());
}
}  // namespace

std::vector<std::string> ReadAnswerFile(const std::filesystem::path& path) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        ThrowErrno("cannot open", path);
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, got);
        if (got < sizeof buffer) {
            if (std::ferror(file.get())) {
                ThrowErrno("cannot read", path);
            }
            break;
        }
    }
    return ReadAnswerLines(bytes);
}

AvailabilityAnswer ReadAvailabilityAnswer(const std::vector<std::string>& lines) {
    AvailabilityAnswer answer;
    if (lines.empty()) {
        return answer;
    }
    const std::string& verdict = lines.front();
    answer.verdict = verdict == "0"   ? Availability::Free
                     : verdict == "1" ? Availability::Taken
                                      : Availability::Undecided;
    if (lines.size() > 1) {
        answer.reason = lines[1];
    }
    if (lines.size() > 2) {
        answer.source = lines[2];
    }
    return answer;
}

std::optional<DomainStatus> StatusFromAnswer(Availability verdict) {
    switch (verdict) {
        case Availability::Free:
            return DomainStatus::Free;
        case Availability::Taken:
            return DomainStatus::Taken;
        case Availability::Undecided:
        case Availability::NoResult:
            break;
    }
    return std::nullopt;
}

VersionAnswer ReadVersionAnswer(const std::vector<std::string>& lines, std::string_view ownVersion) {
    if (lines.empty()) {
        return VersionAnswer::Unknown;
    }
    return lines.front() == ownVersion ? VersionAnswer::Same : VersionAnswer::Other;
}

}  // namespace kalvora
