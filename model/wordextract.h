#pragma once
// Word extraction from a single-byte text: one pass over the bytes, distinct words kept in the order
// of their first occurrence. A word is a maximal run of word bytes ('0'-'9', 'A'-'Z', 'a'-'z' and
// 192-255); every other byte separates words, line breaks included, so no word spans two lines.
// A zero byte ends the text. Words are lower-cased in 'A'-'Z' only; other bytes stay as they are.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora {

bool IsWordByte(unsigned char byte);

// The text of a word whose bytes 192-255 stand for the Windows-1252 letters U+00C0-U+00FF, in UTF-8.
std::string WordToUtf8(std::string_view word);

class WordCollector {
public:
    WordCollector();
    ~WordCollector();
    WordCollector(WordCollector&&) noexcept;
    WordCollector& operator=(WordCollector&&) noexcept;

    // Takes the next bytes of the text; a word may continue from one call into the next. Returns
    // false once a zero byte has ended the text: that call's later bytes and all later calls are
    // ignored.
    bool Feed(std::string_view bytes);
    // Ends the text, completing a word that runs up to its end.
    void Finish();

    std::size_t size() const { return spans_.size(); }
    // The distinct words, lower-cased, in order of first occurrence.
    std::string_view operator[](std::size_t index) const {
        return {arena_.get() + spans_[index].offset, spans_[index].length};
    }
    std::vector<std::string> Words() const;

private:
    struct Span {
        std::size_t offset;
        std::uint32_t length;
        std::uint32_t hash;
    };

    // Lower-cases [begin, end) onto the end of the arena (after any pending part of the word).
    void AppendLowered(const unsigned char* begin, const unsigned char* end);
    // Completes the word that stands at the arena's end from `wordStart_` on.
    void CompleteWord();
    void Reserve(std::size_t extra);
    void Grow();

    std::unique_ptr<char[]> arena_;  // the distinct words back to back, then the word being read
    std::size_t arenaSize_ = 0;      // bytes of distinct words
    std::size_t arenaCapacity_ = 0;
    std::size_t wordEnd_ = 0;  // end of the word being read; == arenaSize_ when none
    std::uint64_t wordHash_;
    std::vector<Span> spans_;
    std::vector<std::uint32_t> slots_;  // open addressing: index + 1 into spans_, 0 for a free slot
    bool ended_ = false;
};

// All distinct words of a whole text (the text ends at its end or at a zero byte).
std::vector<std::string> DistinctWords(std::string_view text);

}  // namespace kalvora
