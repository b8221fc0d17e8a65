#pragma once
// Reading an answer of the availability service back from its scratch file. The answer is plain
// text cut into lines; only the callers decide what a line means.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora {

// Cuts `bytes` into lines. A line ends at CR LF, at a lone LF or at a lone CR; a last line without
// a line end still counts; a NUL byte ends the text. Nothing is trimmed, no byte-order mark is
// removed and no character set is converted. Empty input (or input starting with NUL) gives no line.
std::vector<std::string> ReadAnswerLines(std::string_view bytes);

// Reads the whole file and cuts it as above. Throws std::system_error (with the errno of the
// failing call) when the file cannot be opened or read.
std::vector<std::string> ReadAnswerFile(const std::filesystem::path& path);

}  // namespace kalvora
