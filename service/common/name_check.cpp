#include "service/common/name_check.h"

#include <unicode/uidna.h>

#include <memory>

namespace kalvora::service {

namespace {

constexpr std::size_t kMaxInputBytes = 1024;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxName = 253;

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The service's one UTS-46 set-up, for names (NormalizeName, UnicodeName) and TLD labels alike.
const UIDNA* Uts46() {
    static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        const uint32_t options =
            UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII;
        std::unique_ptr<UIDNA, IdnaCloser> made(uidna_openUTS46(options, &status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    return idna.get();
}

NameResult Refuse(std::string reason) {
    return {false, {}, std::move(reason)};
}

bool IsLdh(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Checks what ICU produced: it reports some faults only in its info flags and lets some
// unsafe ASCII pass, so the result is checked byte by byte here.
NameResult CheckAscii(std::string name) {
    if (name.size() > kMaxName) {
        return Refuse("invalid name: longer than 253 bytes");
    }
    std::size_t labels = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string_view label =
            std::string_view(name).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty()) {
            return Refuse("invalid name: empty label");
        }
        if (label.size() > kMaxLabel) {
            return Refuse("invalid name: label longer than 63 bytes");
        }
        for (char c : label) {
            if (!IsLdh(c)) {
                return Refuse("invalid name: only letters, digits and hyphens are allowed");
            }
        }
        if (label.front() == '-' || label.back() == '-') {
            return Refuse("invalid name: a label starts or ends with a hyphen");
        }
        ++labels;
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    if (labels < 2) {
        return Refuse("invalid name: a name and a top-level domain are needed");
    }
    return {true, std::move(name), {}};
}

}  // namespace

NameResult NormalizeName(std::string_view input) {
    if (input.empty()) {
        return Refuse("invalid name: empty");
    }
    if (input.size() > kMaxInputBytes) {
        return Refuse("invalid name: too long");
    }
    for (unsigned char c : input) {
        if (c <= 0x20 || c == 0x7f) {
            return Refuse("invalid name: contains a space or a control character");
        }
    }
    const UIDNA* idna = Uts46();
    if (idna == nullptr) {
        return Refuse("invalid name: IDNA processing unavailable");
    }
    std::string out(kMaxInputBytes * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, input.data(), static_cast<int32_t>(input.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        return Refuse("invalid name: not a valid internationalised domain name");
    }
    if (info.errors != 0) {
        return Refuse("invalid name: not a valid internationalised domain name");
    }
    out.resize(static_cast<std::size_t>(length));
    // "example.com." names the same domain as "example.com" (the empty root label written out),
    // as every resolver reads it; one such dot only.
    if (!out.empty() && out.back() == '.') {
        out.pop_back();
    }
    return CheckAscii(std::move(out));
}

std::string UnicodeName(std::string_view name) {
    if (name.find("xn--") == std::string_view::npos) {
        return std::string(name);  // no A-label: the name reads the same in both forms
    }
    const UIDNA* idna = Uts46();
    if (idna == nullptr) {
        return std::string(name);
    }
    std::string out(name.size() * 4 + 16, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uidna_nameToUnicodeUTF8(idna, name.data(), static_cast<int32_t>(name.size()), out.data(),
                                static_cast<int32_t>(out.size()), &info, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || info.errors != 0) {
        return std::string(name);
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string_view TopLevelLabel(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

}  // namespace kalvora::service
