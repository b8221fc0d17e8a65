#include "model/answer.h"

#include "base/read_file.h"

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

std::vector<std::string> ReadAnswerFile(const std::filesystem::path& path) {
    return ReadAnswerLines(base::ReadWholeFile(path));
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
