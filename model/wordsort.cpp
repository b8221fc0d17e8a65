#include "model/wordsort.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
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

std::vector<std::size_t> CollationOrder(std::size_t count,
                                        const std::function<std::string_view(std::size_t)>& wordAt) {
    CollatorPtr collator = OpenCaseBlindCollator();

    // Sorting runs on the first eight key bytes held beside each word; only ties there read the keys.
    struct Entry {
        std::uint64_t prefix;
        std::uint32_t index;
        std::uint32_t key;  // where the word's sort key begins in `keys`
    };
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many words to sort");
    }
    std::vector<Entry> entries(count);
    std::vector<std::uint8_t> keys;  // all sort keys back to back, each ending in its only zero byte
    keys.reserve(16 * count);        // about what the keys of short words take
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view word = wordAt(i);
        text.resize(word.size());
        for (std::size_t c = 0; c < word.size(); ++c) {  // bytes 0-255 are the code points U+0000-U+00FF
            text[c] = static_cast<char16_t>(static_cast<unsigned char>(word[c]));
        }
        const std::size_t at = keys.size();
        if (at > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("too many words to sort");
        }
        std::size_t room = std::max<std::size_t>(64, text.size() * 4 + 16);
        for (;;) {
            keys.resize(at + room);
            const int32_t needed = ucol_getSortKey(
                collator.get(), reinterpret_cast<const UChar*>(text.data()),
                static_cast<int32_t>(text.size()), keys.data() + at, static_cast<int32_t>(room));
            if (static_cast<std::size_t>(needed) <= room) {
                keys.resize(at + static_cast<std::size_t>(needed));
                break;
            }
            room = static_cast<std::size_t>(needed);
        }
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            prefix = (prefix << 8) | (at + b < keys.size() ? keys[at + b] : 0);
        }
        entries[i] = {prefix, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(at)};
    }

    const std::uint8_t* base = keys.data();
    std::sort(entries.begin(), entries.end(), [base](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        // When the prefix holds the key's zero byte, the keys are equal.
        if ((a.prefix & 0xFF) != 0) {
            const int c = std::strcmp(reinterpret_cast<const char*>(base + a.key + 8),
                                      reinterpret_cast<const char*>(base + b.key + 8));
            if (c != 0) {
                return c < 0;
            }
        }
        return a.index < b.index;
    });
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = entries[i].index;
    }
    return order;
}

}  // namespace kalvora
