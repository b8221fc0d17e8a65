#pragma once
// Name builders of the letter-pair and formula generators. Pure functions over texts of code points
// (one element per character), so that positions count characters as the user sees them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora {

inline constexpr std::u32string_view kPairExtension = U".com";

// The 676 letter pairs 'aa', 'ab', ..., 'az', 'ba', ..., 'zz': the second letter varies fastest.
std::vector<std::u32string> LetterPairs();

// Every pair followed by ".com", in pair order.
std::vector<std::u32string> TwoLetterNames();

enum class ConstantAt { Beginning, End };

// The 676 names of one letter-pair dialog: the constant part (used exactly as typed) before or after
// each pair, then ".com".
std::vector<std::u32string> ConstantPartNames(std::u32string_view constant, ConstantAt where);

// --- formula --------------------------------------------------------------------------------------

struct Wildcard {
    char32_t marker;
    std::u32string_view characters;  // in the order of the generated rows
};
// The wildcards in the order they are looked for: "*", "%", "&", "#".
inline constexpr Wildcard kWildcards[] = {
    {U'*', U"abcdefghijklmnopqrstuvwxyz"},
    {U'%', U"aeiou"},
    {U'&', U"bcdfghjklmnpqrstvwxyz"},
    {U'#', U"0123456789"},
};

// Number of positions of `text` that hold `c`.
std::int32_t HowMany(std::u32string_view text, char32_t c);

// The run of `length` characters of `text` that starts at the 1-based position `start`. A start
// below 1 is taken as 1 without shortening the run; a start past the end or a negative length gives
// an empty text; a run that would pass the end stops at the last character.
std::u32string_view TextRun(std::u32string_view text, std::int64_t start, std::int64_t length);

// With P the 1-based position of the first `marker` in `formula` (0 when missing):
// GetPartOfLine3 gives the run of (P - from) characters starting at `from`;
// GetPartOfLine4 gives the run of (to - P) characters starting at P.
std::u32string GetPartOfLine3(std::u32string_view formula, std::u32string_view marker, std::int64_t from);
std::u32string GetPartOfLine4(std::u32string_view formula, std::u32string_view marker, std::int64_t to);

struct FormulaResult {
    int wildcards = 0;                  // wildcard characters found in the formula
    std::vector<std::u32string> names;  // empty when wildcards > 1
};

// 0 wildcards: the formula itself plus the extension. 1 wildcard: one name per character of its set,
// the wildcard replaced. More: no names.
FormulaResult ExpandFormula(std::u32string_view formula, std::u32string_view extension);

}  // namespace kalvora
