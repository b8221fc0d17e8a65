#include "model/wordfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "model/wordextract.h"
#include "model/wordsort.h"

namespace kalvora {

namespace {

NameList SortedNames(WordCollector& collector, std::string_view extension) {
    collector.ReleaseLookup();
    std::size_t shown = 0;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < collector.size(); ++i) {
        if (collector[i].size() > 1) {
            ++shown;
            bytes += 2 * collector[i].size() + extension.size();
        }
    }
    NameList names;
    names.Reserve(shown, bytes);
    for (std::size_t index : CollationOrder(collector.size(), [&](std::size_t i) { return collector[i]; })) {
        const std::string_view word = collector[index];
        if (word.size() > 1) {  // words of one byte give no name
            std::string& text = names.Begin();
            AppendUtf8(word, text);
            text.append(extension);
            names.End();
        }
    }
    return names;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void ThrowFileError(int error, const std::filesystem::path& file, const char* what) {
    throw std::system_error(error, std::generic_category(), std::string(what) + " \"" + file.string() + "\"");
}

}  // namespace

std::vector<std::string> NameList::Strings() const {
    std::vector<std::string> strings;
    strings.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        strings.emplace_back((*this)[i]);
    }
    return strings;
}

void NameList::Reserve(std::size_t names, std::size_t bytes) {
    ends_.reserve(names);
    text_.reserve(bytes);
}

NameList WordListNames(std::string_view text, std::string_view extension) {
    WordCollector collector;
    collector.Feed(text);
    collector.Finish();
    return SortedNames(collector, extension);
}

NameList WordListNamesFromFile(const std::filesystem::path& file, std::string_view extension) {
    std::error_code ignored;
    const std::filesystem::path fullPath = std::filesystem::absolute(file, ignored);
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(fullPath.c_str(), "rb"));
    if (!stream) {
        ThrowFileError(errno != 0 ? errno : EIO, fullPath, "Cannot open file");
    }
    constexpr std::size_t kBlock = 256 << 10;
    const auto block = std::make_unique<char[]>(kBlock);
    WordCollector collector;
    // Texts of natural language hold far fewer distinct words than this; more are still taken.
    const std::uintmax_t size = std::filesystem::file_size(fullPath, ignored);
    if (!ignored) {
        const auto expected =
            static_cast<std::size_t>(std::min<std::uintmax_t>(size / 64, std::uintmax_t{1} << 22));
        collector.Reserve(expected, 8 * expected);
    }
    for (;;) {
        const std::size_t got = std::fread(block.get(), 1, kBlock, stream.get());
        if (got > 0 && !collector.Feed({block.get(), got})) {
            break;  // a zero byte ended the text
        }
        if (got < kBlock) {
            if (std::ferror(stream.get())) {
                ThrowFileError(errno != 0 ? errno : EIO, fullPath, "Cannot read file");
            }
            break;
        }
    }
    collector.Finish();
    return SortedNames(collector, extension);
}

}  // namespace kalvora
