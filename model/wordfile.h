#pragma once
// The word-list import from reading to sorted names: the distinct words of a text file, lower-cased,
// in collation order with case ignored, each followed by an extension. Words of one byte give no name.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora {

// Names from the bytes of a text, in UTF-8 (bytes 192-255 as the Windows-1252 letters).
std::vector<std::string> WordListNames(std::string_view text, std::string_view extension);

// The same from a file, read in blocks: memory grows with the distinct words, not the file's size.
// Throws std::system_error naming the file's full path and the system's reason when it cannot be
// opened or read.
std::vector<std::string> WordListNamesFromFile(const std::filesystem::path& file, std::string_view extension);

}  // namespace kalvora
