#include "model/wordsort.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace kalvora {

namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The user's collation with case ignored. The POSIX locale's tailoring orders ASCII by code point
// (all capitals before all small letters), which is no locale order at all: use the root order there.
CollatorPtr OpenCaseBlindCollator() {
    const char* locale = uloc_getDefault();
    if (locale == nullptr || std::strncmp(locale, "en_US_POSIX", 11) == 0 || std::strcmp(locale, "c") == 0) {
        locale = "";
    }
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(locale, &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
    }
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot open the collation: ") + u_errorName(status));
    }
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    return collator;
}

}  // namespace

std::vector<std::size_t> CollationOrder(const std::vector<std::string_view>& words) {
    CollatorPtr collator = OpenCaseBlindCollator();

    // All sort keys back to back; key i spans [keyStart[i], keyStart[i + 1]).
    std::vector<std::uint8_t> keys;
    std::vector<std::size_t> keyStart;
    keyStart.reserve(words.size() + 1);
    std::size_t wordBytes = 0;
    for (std::string_view word : words) {
        wordBytes += word.size();
    }
    keys.reserve(2 * wordBytes + 8 * words.size());  // about what the keys of short words take
    std::u16string text;
    for (std::string_view word : words) {
        text.resize(word.size());
        for (std::size_t i = 0; i < word.size(); ++i) {  // bytes 0-255 are the code points U+0000-U+00FF
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(word[i]));
        }
        keyStart.push_back(keys.size());
        const auto length = static_cast<int32_t>(text.size());
        std::size_t room = std::max<std::size_t>(64, text.size() * 4 + 16);
        for (;;) {
            const std::size_t at = keyStart.back();
            keys.resize(at + room);
            const int32_t needed =
                ucol_getSortKey(collator.get(), reinterpret_cast<const UChar*>(text.data()), length,
                                keys.data() + at, static_cast<int32_t>(room));
            if (static_cast<std::size_t>(needed) <= room) {
                keys.resize(at + static_cast<std::size_t>(needed));
                break;
            }
            room = static_cast<std::size_t>(needed);
        }
    }
    keyStart.push_back(keys.size());

    // Sort on the first eight key bytes held beside each index; only ties there read the keys.
    struct Entry {
        std::uint64_t prefix;
        std::size_t index;
    };
    std::vector<Entry> entries(words.size());
    const std::uint8_t* base = keys.data();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t keyLength = keyStart[i + 1] - keyStart[i];
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            prefix = (prefix << 8) | (b < keyLength ? base[keyStart[i] + b] : 0);
        }
        entries[i] = {prefix, i};
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        // Sort keys end in their only zero byte: when the prefix holds it, the keys are equal.
        if ((a.prefix & 0xFF) != 0) {
            const int c = std::strcmp(reinterpret_cast<const char*>(base + keyStart[a.index] + 8),
                                      reinterpret_cast<const char*>(base + keyStart[b.index] + 8));
            if (c != 0) {
                return c < 0;
            }
        }
        return a.index < b.index;
    });
    std::vector<std::size_t> order(words.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        order[i] = entries[i].index;
    }
    return order;
}

}  // namespace kalvora
