#include "model/sortkeys.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace kalvora {

void AppendSortKey(const UCollator* collator, const std::u16string& text, std::vector<std::uint8_t>& keys) {
    const std::size_t at = keys.size();
    std::size_t room = std::max<std::size_t>(64, text.size() * 4 + 16);
    for (;;) {
        keys.resize(at + room);
        const int32_t needed =
            ucol_getSortKey(collator, reinterpret_cast<const UChar*>(text.data()),
                            static_cast<int32_t>(text.size()), keys.data() + at, static_cast<int32_t>(room));
        if (needed <= 0) {  // cannot happen for a valid collator; keep the key well formed
            keys.resize(at + 1);
            keys[at] = 0;
            return;
        }
        if (static_cast<std::size_t>(needed) <= room) {
            keys.resize(at + static_cast<std::size_t>(needed));
            return;
        }
        room = static_cast<std::size_t>(needed);
    }
}

std::vector<std::size_t> SortByCollation(const UCollator* collator, std::size_t count,
                                         const std::function<void(std::size_t, std::u16string&)>& textAt) {
    struct Entry {
        std::uint64_t prefix;  // the key's first eight bytes, big-endian: most comparisons end here
        std::uint64_t key;     // where the key begins in `keys`
        std::uint32_t index;
    };
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many texts to sort");
    }
    std::vector<Entry> entries(count);
    std::vector<std::uint8_t> keys;  // all sort keys back to back
    keys.reserve(24 * count);        // about what the keys of short texts take
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) {
        textAt(i, text);
        const std::size_t at = keys.size();
        AppendSortKey(collator, text, keys);
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            prefix = (prefix << 8) | (at + b < keys.size() ? keys[at + b] : 0);
        }
        entries[i] = {prefix, at, static_cast<std::uint32_t>(i)};
    }

    const auto* base = reinterpret_cast<const char*>(keys.data());
    std::sort(entries.begin(), entries.end(), [base](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        // A key holds no zero byte but its end: when the prefix holds it, both keys ended there.
        if ((a.prefix & 0xFF) != 0) {
            const int rest = std::strcmp(base + a.key + 8, base + b.key + 8);
            if (rest != 0) {
                return rest < 0;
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
