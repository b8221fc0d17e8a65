#pragma once
// Reading an answer of the availability service back from its scratch file: the bytes cut into
// lines (ReadAnswerLines, ReadAnswerFile), then what the lines mean (ReadAvailabilityAnswer,
// ReadVersionAnswer) and the status a row takes from them (StatusFromAnswer).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/domainlist.h"

namespace kalvora {

// Cuts `bytes` into lines. A line ends at CR LF, at a lone LF or at a lone CR; a last line without
// a line end still counts; a NUL byte ends the text. Nothing is trimmed, no byte-order mark is
// removed and no character set is converted. Empty input (or input starting with NUL) gives no line.
std::vector<std::string> ReadAnswerLines(std::string_view bytes);

// Reads the whole file (base::ReadWholeFile) and cuts it as above. Throws std::system_error (with the errno of the
// failing call) when the file cannot be opened or read.
std::vector<std::string> ReadAnswerFile(const std::filesystem::path& path);

// What an availability answer says about a name. The first line decides, compared byte for byte:
// exactly "0" is free, exactly "1" is taken; any other first line (blanks, "?", an error page)
// leaves the name undecided; no line at all is no result.
enum class Availability { Free, Taken, Undecided, NoResult };

struct AvailabilityAnswer {
    Availability verdict = Availability::NoResult;
    std::string reason;  // line 2, when there is one: "available", "rate-limited ...", ...
    std::string source;  // line 3, when there is one: the registry host, or "cache (host)"
};

AvailabilityAnswer ReadAvailabilityAnswer(const std::vector<std::string>& lines);

// The status a row takes from a verdict: free or taken; nothing when the verdict decides nothing
// (undecided or no result), and the row stays as it was, for the next run to try again.
std::optional<DomainStatus> StatusFromAnswer(Availability verdict);

// What a version answer says: its first line is the newest version, compared byte for byte.
// No line at all means nothing is known (the service could not be reached).
enum class VersionAnswer { Unknown, Same, Other };

VersionAnswer ReadVersionAnswer(const std::vector<std::string>& lines, std::string_view ownVersion);

}  // namespace kalvora
