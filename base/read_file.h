#pragma once
// Reading a whole file into memory, byte for byte.

#include <filesystem>
#include <string>

namespace kalvora::base {

// The file's bytes. Throws std::system_error carrying the errno of the failing call, with the text
// "cannot open PATH" or "cannot read PATH" (a folder opens but cannot be read: EISDIR).
std::string ReadWholeFile(const std::filesystem::path& path);

// The same without an exception: false (and `text` unchanged) when the file cannot be opened or read.
bool TryReadWholeFile(const std::filesystem::path& path, std::string& text);

}  // namespace kalvora::base
