#include "model/collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kalvora {

namespace {

// Hyphen and apostrophe are ignored at the primary to tertiary levels, so "co-op" sorts beside
// "coop"; the identical level still tells them apart, which keeps the order total.
constexpr char16_t kHyphenApostropheRule[] = u"&[last tertiary ignorable] = '-' = ''";

std::string UserCollationLocale() {
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') {
            std::string locale(value);
            locale = locale.substr(0, locale.find_first_of(".@"));
            if (locale == "C" || locale == "POSIX") {
                return "en_US";
            }
            return locale;
        }
    }
    return "en_US";
}

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

}  // namespace

void NameCollator::Closer::operator()(UCollator* c) const {
    ucol_close(c);
}

NameCollator::NameCollator(const std::string& locale) {
    const std::string name = locale.empty() ? UserCollationLocale() : locale;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, Closer> base(ucol_open(name.c_str(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        base.reset(ucol_open("", &status));
    }
    if (U_FAILURE(status)) {
        throw std::runtime_error("cannot open the collator");
    }
    int32_t baseLength = 0;
    const UChar* baseRules = ucol_getRules(base.get(), &baseLength);
    std::u16string rules(reinterpret_cast<const char16_t*>(baseRules), static_cast<std::size_t>(baseLength));
    rules += kHyphenApostropheRule;

    status = U_ZERO_ERROR;
    collator_.reset(ucol_openRules(reinterpret_cast<const UChar*>(rules.data()),
                                   static_cast<int32_t>(rules.size()), UCOL_DEFAULT, UCOL_IDENTICAL, nullptr,
                                   &status));
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot build the collator: ") + u_errorName(status));
    }
    ucol_setAttribute(collator_.get(), UCOL_CASE_FIRST, UCOL_LOWER_FIRST, &status);
}

NameCollator::~NameCollator() = default;

int NameCollator::Compare(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(collator_.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                            static_cast<int32_t>(b.size()), &status);
}

std::string NameCollator::SortKey(std::string_view utf8) const {
    const std::u16string text = ToUtf16(utf8);
    const auto* chars = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string key(64, '\0');
    int32_t needed = ucol_getSortKey(collator_.get(), chars, length, reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed =
            ucol_getSortKey(collator_.get(), chars, length, reinterpret_cast<uint8_t*>(key.data()), needed);
    }
    key.resize(needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);  // drop the terminating 0
    return key;
}

std::vector<std::size_t> NameCollator::SortOrder(const std::vector<std::string_view>& names) const {
    // All keys in one arena: far fewer allocations than one string per name.
    std::vector<uint8_t> arena;
    arena.reserve(names.size() * 32);
    struct Item {
        uint64_t prefix;  // the key's first 8 bytes, big-endian: most comparisons end here
        uint64_t rest;    // arena offset of the key's 9th byte (valid when the key is longer)
        uint32_t index;
    };
    std::vector<Item> items(names.size());
    std::u16string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text = ToUtf16(names[i]);
        const auto* chars = reinterpret_cast<const UChar*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        const std::size_t at = arena.size();
        arena.resize(at + 64);
        int32_t needed = ucol_getSortKey(collator_.get(), chars, length, arena.data() + at, 64);
        if (needed > 64) {
            arena.resize(at + static_cast<std::size_t>(needed));
            needed = ucol_getSortKey(collator_.get(), chars, length, arena.data() + at, needed);
        }
        arena.resize(at + static_cast<std::size_t>(std::max(needed, 1)));  // keeps the terminating 0
        uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            const uint8_t byte = at + b < arena.size() ? arena[at + b] : 0;
            prefix = (prefix << 8) | byte;
        }
        items[i] = Item{prefix, at + 8, static_cast<uint32_t>(i)};
    }
    const auto* keys = reinterpret_cast<const char*>(arena.data());
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        // Equal first bytes: the keys (which hold no 0 but their end) went on past 8 bytes, or
        // both ended at the same place.
        if ((a.prefix & 0xFF) != 0) {
            const int rest = std::strcmp(keys + a.rest, keys + b.rest);
            if (rest != 0) {
                return rest < 0;
            }
        }
        return a.index < b.index;
    });
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        order[i] = items[i].index;
    }
    return order;
}

}  // namespace kalvora
