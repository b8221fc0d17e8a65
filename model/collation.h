#pragma once
// Locale collation for "Sort Entries": alphabetical first, case only between names that are otherwise
// equal (a lower-case letter before its capital), hyphens and apostrophes weighing less than any
// other sign, the other ASCII punctuation in the order Windows sorts it. Built on ICU with the user's
// locale (UserCollationLocale).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace kalvora {

// The one policy for "the user's locale" of every sort: the first of LC_ALL, LC_COLLATE and LANG that
// is set, without its character set and modifier ("de_DE.UTF-8@euro" is "de_DE"). The C and POSIX
// locales, and none at all, give "" (ICU's root order): their own tailoring puts all capitals before
// all small letters, which is byte order rather than any language's.
std::string UserCollationLocale();

class NameCollator {
public:
    // `locale` empty: the user's default locale.
    explicit NameCollator(const std::string& locale = {});
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    // <0, 0, >0 like strcmp, for UTF-8 texts.
    int Compare(std::string_view a, std::string_view b) const;
    // Byte string whose memcmp order is the collation order.
    std::string SortKey(std::string_view utf8) const;

    // The positions of `names` in collation order (names that compare equal keep their order).
    // Each sort key is computed once.
    std::vector<std::size_t> SortOrder(const std::vector<std::string_view>& names) const;

private:
    struct Closer {
        void operator()(UCollator* c) const;
    };
    std::unique_ptr<UCollator, Closer> collator_;
};

}  // namespace kalvora
