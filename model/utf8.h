#pragma once
// UTF-8 well-formedness, as files from elsewhere need it checked before their text becomes rows.

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvora {

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), or 0 when `text` is
// empty or starts with a byte that begins no well-formed sequence (a stray continuation byte, an
// overlong form, a surrogate, a code point above U+10FFFF, a sequence cut short).
std::size_t Utf8SequenceLength(std::string_view text);

// True when every byte of `text` belongs to a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view text);

// Code points of a UTF-8 text, one element per character; a byte that begins no well-formed
// sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
// The UTF-8 bytes of a text of code points.
std::string EncodeUtf8(std::u32string_view text);

}  // namespace kalvora
