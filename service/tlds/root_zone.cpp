#include "service/tlds/root_zone.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace kalvora::service::tlds {

// Generated from data/ by cmake/embed_text.cmake.
extern const std::string_view kRootZoneTldsText;

namespace {

constexpr std::array<std::string_view, 4> kKinds = {"generic", "country-code", "sponsored", "infrastructure"};

bool IsTldLabel(std::string_view label) {
    if (label.empty() || label.size() > 63) {
        return false;
    }
    for (char c : label) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<RootZoneTlds> ParseRootZoneTlds(std::string_view text, std::string& error) {
    RootZoneTlds tlds;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t blank = line.find(' ');
        const std::string_view tld = line.substr(0, blank);
        const std::string_view kind = blank == std::string_view::npos ? "" : line.substr(blank + 1);
        const auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (!IsTldLabel(tld)) {
            return fail("not a lower-case A-label: " + std::string(tld));
        }
        if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end()) {
            return fail("unknown kind: " + std::string(kind));
        }
        if (!tlds.emplace(tld, kind).second) {
            return fail("listed twice: " + std::string(tld));
        }
    }
    return tlds;
}

const RootZoneTlds& BuiltInRootZoneTlds() {
    static const RootZoneTlds tlds = [] {
        std::string error;
        auto parsed = ParseRootZoneTlds(kRootZoneTldsText, error);
        if (!parsed) {
            throw std::logic_error("the built-in root zone list does not load: " + error);
        }
        return std::move(*parsed);
    }();
    return tlds;
}

}  // namespace kalvora::service::tlds
