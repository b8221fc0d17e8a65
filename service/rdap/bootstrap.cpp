#include "service/rdap/bootstrap.h"

#include "service/common/ascii.h"
#include "service/common/name_check.h"
#include "service/rdap/url_policy.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kalvora::service::rdap {

// Generated from data/ by cmake/embed_text.cmake.
extern const std::string_view kIanaRdapDnsJson;
extern const std::string_view kRdapExtrasText;

Bootstrap Bootstrap::BuiltIn() {
    std::string error;
    auto table = FromJson(kIanaRdapDnsJson, false, error);
    if (!table) {
        throw std::logic_error("the built-in RDAP bootstrap does not load: " + error);
    }
    return std::move(*table);
}

namespace {

// One label of a TLD entry as DNS allows it: letters, digits and hyphens, 1 to 63 bytes, no
// hyphen at either end, and "--" in the third and fourth place only for an A-label ("xn--").
bool IsTldLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    for (char c : label) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return label.size() < 4 || label.substr(2, 2) != "--" || label.starts_with("xn--");
}

// `suffix` is lower-case already.
bool IsTldEntry(std::string_view suffix) {
    while (true) {
        const std::size_t dot = suffix.find('.');
        if (!IsTldLabel(suffix.substr(0, dot))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        suffix.remove_prefix(dot + 1);
    }
}

// Reads exactly `count` digits at `pos`; nothing when any is missing.
std::optional<int> Digits(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<std::chrono::sys_seconds> ParseRfc3339(std::string_view text) {
    using namespace std::chrono;
    // date-time = YYYY-MM-DD "T" hh:mm:ss [.fraction] ("Z" / ("+" / "-") hh:mm)
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2);
    const auto minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // 60: a leap second, counted as the second before it.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t first = ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
        }
        if (pos == first) {
            return std::nullopt;
        }
    }
    seconds offset{0};
    if (pos + 1 == text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos + 6 == text.size() && (text[pos] == '+' || text[pos] == '-') && text[pos + 3] == ':') {
        const auto offsetHours = Digits(text, pos + 1, 2);
        const auto offsetMinutes = Digits(text, pos + 4, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        offset = hours(*offsetHours) + minutes(*offsetMinutes);
        if (text[pos] == '-') {
            offset = -offset;
        }
        pos += 6;
    } else {
        return std::nullopt;  // no time zone: not one instant
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(std::min(*second, 59)) - offset;
}

std::optional<Bootstrap> Bootstrap::FromJson(std::string_view json, bool allowHttpLoopback,
                                             std::string& error) {
    boost::system::error_code ec;
    const boost::json::value root = boost::json::parse(json, ec);
    if (ec) {
        error = "bootstrap file is not JSON: " + ec.message();
        return std::nullopt;
    }
    const auto* services = root.is_object() ? root.as_object().if_contains("services") : nullptr;
    if (services == nullptr || !services->is_array()) {
        error = "bootstrap file has no \"services\" array";
        return std::nullopt;
    }
    Bootstrap table;
    if (const auto* publication = root.as_object().if_contains("publication");
        publication != nullptr && publication->is_string()) {
        // Only a real time is kept: a text that is none would be compared with later files.
        table.publicationTime_ = ParseRfc3339(publication->as_string());
        if (table.publicationTime_) {
            table.publication_ = std::string(publication->as_string());
        }
    }
    for (const auto& service : services->as_array()) {
        if (!service.is_array() || service.as_array().size() < 2 || !service.as_array()[0].is_array() ||
            !service.as_array()[1].is_array()) {
            error = "bootstrap service entry is not a pair of arrays";
            return std::nullopt;
        }
        std::optional<std::string> base;
        std::string plainHttp;
        std::vector<std::string> internal;
        for (const auto& url : service.as_array()[1].as_array()) {
            if (!url.is_string()) {
                continue;
            }
            if (!CheckBaseUrl(url.as_string(), allowHttpLoopback)) {
                base = std::string(url.as_string());
                break;
            }
            if (NamesInternalHost(url.as_string())) {
                internal.emplace_back(url.as_string());
            } else if (plainHttp.empty() && AsciiLower(url.as_string().subview().substr(0, 7)) == "http://") {
                plainHttp = std::string(url.as_string());
            }
        }
        std::shared_ptr<RdapServer> server;
        if (base) {
            server = std::make_shared<RdapServer>();
            server->base = *base;
            table.servers_.push_back(server);
        }
        std::vector<std::string> tlds;
        for (const auto& suffix : service.as_array()[0].as_array()) {
            const std::string key = suffix.is_string() ? AsciiLower(suffix.as_string()) : std::string();
            if (!IsTldEntry(key)) {
                error = "bootstrap file lists a TLD that is not a DNS label";
                return std::nullopt;
            }
            if (table.routes_.contains(key)) {
                error = "bootstrap file lists ." + key + " twice";
                return std::nullopt;
            }
            if (server) {
                server->tlds.push_back(key);
            }
            table.routes_[key] =
                Entry{server, plainHttp, internal.empty() ? std::string() : internal.front()};
            tlds.push_back(key);
        }
        for (auto& url : internal) {
            table.internal_.push_back({std::move(url), tlds});
        }
    }
    table.fileTlds_ = table.routes_.size();
    table.DeriveCanaries({});
    return table;
}

std::size_t Bootstrap::FileTldsAlsoIn(const Bootstrap& other) const {
    std::size_t shared = 0;
    for (const auto& [tld, entry] : routes_) {
        if (entry.fromFile) {
            const auto it = other.routes_.find(tld);
            shared += it != other.routes_.end() && it->second.fromFile ? 1 : 0;
        }
    }
    return shared;
}

void Bootstrap::AddExtras(const std::vector<RdapExtra>& extras) {
    NamedCanaries named;
    std::map<std::string, std::shared_ptr<RdapServer>> added;  // base -> server
    for (const auto& extra : extras) {
        if (!extra.canary.empty()) {
            named.emplace(extra.tld, extra.canary);
        }
        if (extra.base.empty() || routes_.contains(extra.tld)) {
            continue;  // IANA's file has its own answer for this TLD
        }
        auto& server = added[extra.base];
        if (!server) {
            server = std::make_shared<RdapServer>();
            server->base = extra.base;
            server->extra = true;
            servers_.push_back(server);
        }
        server->tlds.push_back(extra.tld);
        routes_[extra.tld] = Entry{server, {}, {}, false};
    }
    DeriveCanaries(named);
}

void Bootstrap::DeriveCanaries(const NamedCanaries& named) {
    for (auto& server : servers_) {
        server->canary = DeriveCanary(HostOf(server->base), server->tlds, named);
    }
}

RdapRoute Bootstrap::RouteFor(std::string_view name) const {
    RdapRoute route;
    route.tld = std::string(TopLevelLabel(name));
    // Longest suffix first: the whole name, then without its first label, and so on.
    std::string_view rest = name;
    while (!rest.empty()) {
        if (auto it = routes_.find(std::string(rest)); it != routes_.end()) {
            route.server = it->second.server;
            route.plainHttpUrl = it->second.plainHttpUrl;
            route.internalUrl = it->second.internalUrl;
            return route;
        }
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return route;
}

std::vector<std::string> Bootstrap::Suffixes() const {
    std::vector<std::string> suffixes;
    suffixes.reserve(routes_.size());
    for (const auto& [suffix, entry] : routes_) {
        suffixes.push_back(suffix);
    }
    return suffixes;
}

std::optional<std::string> Bootstrap::BaseFor(std::string_view name) const {
    const RdapRoute route = RouteFor(name);
    if (!route.server) {
        return std::nullopt;
    }
    return route.server->base;
}

std::string DomainUrl(std::string_view base, std::string_view name) {
    std::string url(base);
    if (url.empty() || url.back() != '/') {
        url += '/';
    }
    url += "domain/";
    url += name;
    return url;
}

std::optional<std::vector<RdapExtra>> ParseRdapExtras(std::string_view text, std::string& error) {
    std::vector<RdapExtra> extras;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream fields(line);
        RdapExtra extra;
        std::string rest;
        if (!(fields >> extra.tld)) {
            continue;  // blank or comment only
        }
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (!(fields >> extra.base)) {
            return fail("no base URL");
        }
        fields >> extra.canary;
        if (fields >> rest) {
            return fail("more than three fields");
        }
        extra.tld = AsciiLower(extra.tld);
        extra.canary = AsciiLower(extra.canary);
        if (extra.base == "-") {
            extra.base.clear();
            if (extra.canary.empty()) {
                return fail("\"-\" needs a canary");
            }
        } else if (const auto refused = CheckBaseUrl(extra.base, false)) {
            return fail(*refused);
        }
        extras.push_back(std::move(extra));
    }
    return extras;
}

const std::vector<RdapExtra>& BuiltInRdapExtras() {
    static const std::vector<RdapExtra> extras = [] {
        std::string error;
        auto parsed = ParseRdapExtras(kRdapExtrasText, error);
        if (!parsed) {
            throw std::logic_error("the built-in RDAP extras do not load: " + error);
        }
        return std::move(*parsed);
    }();
    return extras;
}

}  // namespace kalvora::service::rdap
