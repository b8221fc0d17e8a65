#include "model/wordextract.h"

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kalvora {

namespace {

// For every byte: its lower-cased form when it is a word byte, 0 when it separates words.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        if (b >= '0' && b <= '9') {
            table[b] = static_cast<unsigned char>(b);
        } else if (b >= 'A' && b <= 'Z') {
            table[b] = static_cast<unsigned char>(b - 'A' + 'a');
        } else if ((b >= 'a' && b <= 'z') || b >= 192) {
            table[b] = static_cast<unsigned char>(b);
        }
    }
    return table;
}
constexpr std::array<unsigned char, 256> kLower = MakeLowerTable();

constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kHashPrime = 0x100000001b3ULL;

std::uint32_t FinalHash(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

}  // namespace

bool IsWordByte(unsigned char byte) {
    return kLower[byte] != 0;
}

std::string WordToUtf8(std::string_view word) {
    std::string out;
    out.reserve(word.size() * 2);
    for (char ch : word) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

WordCollector::WordCollector() : wordHash_(kHashSeed), slots_(1024, 0) {}
WordCollector::~WordCollector() = default;
WordCollector::WordCollector(WordCollector&&) noexcept = default;
WordCollector& WordCollector::operator=(WordCollector&&) noexcept = default;

void WordCollector::Reserve(std::size_t extra) {
    const std::size_t needed = wordEnd_ + extra;
    if (needed <= arenaCapacity_) {
        return;
    }
    std::size_t capacity = arenaCapacity_ == 0 ? 64 * 1024 : arenaCapacity_;
    while (capacity < needed) {
        capacity *= 2;
    }
    auto bigger = std::make_unique<char[]>(capacity);
    if (wordEnd_ > 0) {
        std::memcpy(bigger.get(), arena_.get(), wordEnd_);
    }
    arena_ = std::move(bigger);
    arenaCapacity_ = capacity;
}

void WordCollector::AppendLowered(const unsigned char* begin, const unsigned char* end) {
    Reserve(static_cast<std::size_t>(end - begin));
    auto* out = reinterpret_cast<unsigned char*>(arena_.get()) + wordEnd_;
    std::uint64_t h = wordHash_;
    for (const unsigned char* p = begin; p != end; ++p) {
        const unsigned char lowered = kLower[*p];
        *out++ = lowered;
        h = (h ^ lowered) * kHashPrime;
    }
    wordHash_ = h;
    wordEnd_ += static_cast<std::size_t>(end - begin);
}

void WordCollector::Grow() {
    std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        std::size_t slot = spans_[i].hash & mask;
        while (slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
    slots_ = std::move(slots);
}

void WordCollector::CompleteWord() {
    const std::size_t length = wordEnd_ - arenaSize_;
    if (length == 0) {
        return;
    }
    const std::uint32_t hash = FinalHash(wordHash_);
    wordHash_ = kHashSeed;
    const char* word = arena_.get() + arenaSize_;
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (const std::uint32_t entry = slots_[slot]) {
        const Span& span = spans_[entry - 1];
        if (span.hash == hash && span.length == length &&
            std::memcmp(arena_.get() + span.offset, word, length) == 0) {
            wordEnd_ = arenaSize_;  // already known: drop the copy
            return;
        }
        slot = (slot + 1) & mask;
    }
    if (length > std::numeric_limits<std::uint32_t>::max() ||
        spans_.size() >= std::numeric_limits<std::uint32_t>::max() / 2) {
        throw std::length_error("too many or too long words");
    }
    spans_.push_back({arenaSize_, static_cast<std::uint32_t>(length), hash});
    slots_[slot] = static_cast<std::uint32_t>(spans_.size());
    arenaSize_ = wordEnd_;
    if (spans_.size() * 2 > slots_.size()) {
        Grow();
    }
}

bool WordCollector::Feed(std::string_view bytes) {
    if (ended_) {
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p != end) {
        // A run of word bytes, possibly continuing the word left open by the previous call.
        const unsigned char* start = p;
        while (p != end && kLower[*p] != 0) {
            ++p;
        }
        if (p != start) {
            AppendLowered(start, p);
            if (p == end) {
                return true;  // the word may go on in the next call
            }
        }
        CompleteWord();
        // The run of separators.
        while (p != end && kLower[*p] == 0) {
            if (*p == 0) {
                ended_ = true;
                return false;
            }
            ++p;
        }
    }
    return true;
}

void WordCollector::Finish() {
    CompleteWord();
    ended_ = true;
}

std::vector<std::string> WordCollector::Words() const {
    std::vector<std::string> words;
    words.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        words.emplace_back((*this)[i]);
    }
    return words;
}

std::vector<std::string> DistinctWords(std::string_view text) {
    WordCollector collector;
    collector.Feed(text);
    collector.Finish();
    return collector.Words();
}

}  // namespace kalvora
