#pragma once
// Orders words by the user's locale collation with case ignored (digits before letters, accents
// weighed after the base letters), not by byte values.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kalvora {

// The positions of `words` in collation order; words that compare equal keep their given order.
// The words are single-byte texts whose bytes 128-255 stand for U+0080-U+00FF (Windows-1252 in the
// range 192-255 that word bytes use). Each word's sort key is computed once.
std::vector<std::size_t> CollationOrder(const std::vector<std::string_view>& words);

}  // namespace kalvora
