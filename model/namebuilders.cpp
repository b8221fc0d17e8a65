#include "model/namebuilders.h"

#include <algorithm>

namespace kalvora {

std::vector<std::u32string> LetterPairs() {
    std::vector<std::u32string> pairs;
    pairs.reserve(26 * 26);
    for (char32_t first = U'a'; first <= U'z'; ++first) {
        for (char32_t second = U'a'; second <= U'z'; ++second) {
            pairs.push_back({first, second});
        }
    }
    return pairs;
}

std::vector<std::u32string> TwoLetterNames() {
    return ConstantPartNames({}, ConstantAt::Beginning);
}

std::vector<std::u32string> ConstantPartNames(std::u32string_view constant, ConstantAt where) {
    std::vector<std::u32string> names = LetterPairs();
    for (std::u32string& name : names) {
        if (where == ConstantAt::Beginning) {
            name.insert(0, constant);
        } else {
            name.append(constant);
        }
        name.append(kPairExtension);
    }
    return names;
}

std::int32_t HowMany(std::u32string_view text, char32_t c) {
    return static_cast<std::int32_t>(std::count(text.begin(), text.end(), c));
}

std::u32string_view TextRun(std::u32string_view text, std::int64_t start, std::int64_t length) {
    if (start < 1) {
        start = 1;
    }
    const auto size = static_cast<std::int64_t>(text.size());
    if (start > size || length <= 0) {
        return {};
    }
    const std::int64_t available = size - start + 1;
    return text.substr(static_cast<std::size_t>(start - 1),
                       static_cast<std::size_t>(std::min(length, available)));
}

namespace {

std::int64_t MarkerPosition(std::u32string_view formula, std::u32string_view marker) {
    const std::size_t found = formula.find(marker);
    return found == std::u32string_view::npos ? 0 : static_cast<std::int64_t>(found) + 1;
}

}  // namespace

std::u32string GetPartOfLine3(std::u32string_view formula, std::u32string_view marker, std::int64_t from) {
    const std::int64_t p = MarkerPosition(formula, marker);
    return std::u32string(TextRun(formula, from, p - from));
}

std::u32string GetPartOfLine4(std::u32string_view formula, std::u32string_view marker, std::int64_t to) {
    const std::int64_t p = MarkerPosition(formula, marker);
    return std::u32string(TextRun(formula, p, to - p));
}

FormulaResult ExpandFormula(std::u32string_view formula, std::u32string_view extension) {
    FormulaResult result;
    for (const Wildcard& w : kWildcards) {
        result.wildcards += HowMany(formula, w.marker);
    }
    if (result.wildcards == 0) {
        result.names.push_back(std::u32string(formula) + std::u32string(extension));
        return result;
    }
    if (result.wildcards > 1) {
        return result;
    }
    const Wildcard* wildcard =
        std::find_if(std::begin(kWildcards), std::end(kWildcards),
                     [&](const Wildcard& w) { return HowMany(formula, w.marker) > 0; });
    const std::u32string marker(1, wildcard->marker);
    const auto length = static_cast<std::int64_t>(formula.size());
    std::u32string prefix = GetPartOfLine3(formula, marker, 0);
    prefix.pop_back();
    std::u32string suffix = GetPartOfLine4(formula, marker, length + 1);
    suffix.erase(0, 1);
    for (char32_t c : wildcard->characters) {
        result.names.push_back(prefix + c + suffix + std::u32string(extension));
    }
    return result;
}

}  // namespace kalvora
