#include "model/collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "model/sortkeys.h"

namespace kalvora {

namespace {

// Hyphen and apostrophe are ignored at the primary to tertiary levels, so "co-op" sorts beside
// "coop"; the identical level still tells them apart, which keeps the order total.
constexpr char16_t kHyphenApostropheRule[] = u"&[last tertiary ignorable] = '-' = ''";

// The other ASCII punctuation in the order of Windows' default sort, taken from the primary weights
// of Microsoft's "Windows Sorting Weight Table" (the Windows 10 and 11 "Sorting Weight Tables"
// download, https://www.microsoft.com/download/details.aspx?id=10921; its layout is described in
// [MS-UCODEREF] 3.1.5.2.3.1). There, after the space (script member 7, weight 0x02), come
//   ! " # $ % & ( ) * , . / : ; ? @ [ \ ] ^ _ ` { | } ~   (script member 7, 0x1C to 0x50)
//   + < = >                                                  (script member 8, 0x03 to 0x14)
// and then the digits (13) and the letters (14). The hyphen and the apostrophe (script member 6)
// are left out of the word sort, as above. ICU's root order puts these signs in another sequence
// ("_" first, ":" before ".", "$" last); the rule moves just them, as one block where ICU's
// punctuation begins, so letters, digits and everything else keep their places.
constexpr char16_t kWindowsPunctuationRule[] =
    u"&[before 1]'_' < '!' < '\"' < '#' < '$' < '%' < '&' < '(' < ')' < '*' < ',' < '.' < '/' < ':' < ';'"
    u" < '?' < '@' < '[' < '\\' < ']' < '^' < '_' < '`' < '{' < '|' < '}' < '~' < '+' < '<' < '=' < '>'";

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

std::string UserCollationLocale() {
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0') {
            std::string locale(value);
            locale = locale.substr(0, locale.find_first_of(".@"));
            return locale == "C" || locale == "POSIX" ? std::string() : locale;
        }
    }
    return {};
}

void NameCollator::Closer::operator()(UCollator* c) const {
    ucol_close(c);
}

NameCollator::NameCollator(const std::string& locale) {
    // An empty name opens the root order.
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
    rules += kWindowsPunctuationRule;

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
    std::vector<uint8_t> key;
    AppendSortKey(collator_.get(), ToUtf16(utf8), key);
    return std::string(key.begin(), key.end() - 1);  // without the terminating 0
}

std::vector<std::size_t> NameCollator::SortOrder(const std::vector<std::string_view>& names) const {
    return SortByCollation(collator_.get(), names.size(),
                           [&](std::size_t i, std::u16string& text) { text = ToUtf16(names[i]); });
}

}  // namespace kalvora
