#pragma once
// Ordering many texts by ICU collation: each text's sort key is computed once, all keys live in one
// block, and the sort compares the keys' first eight bytes held beside each entry, reading the rest
// of a key only on a tie there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct UCollator;

namespace kalvora {

// Appends the sort key of `text`, ending in its only zero byte, to `keys` (a std::vector or a
// LargeVector of bytes).
template <class Bytes>
void AppendSortKey(const UCollator* collator, const std::u16string& text, Bytes& keys);

// The positions 0 to count - 1 in collation order; `textAt(i, text)` puts the i-th text in `text`.
// Texts that compare equal keep their given order. Many texts are keyed by several threads at once,
// so `textAt` must be safe to call from several threads.
std::vector<std::size_t> SortByCollation(const UCollator* collator, std::size_t count,
                                         const std::function<void(std::size_t, std::u16string&)>& textAt);

}  // namespace kalvora
