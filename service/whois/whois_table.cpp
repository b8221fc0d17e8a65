#include "service/whois/whois_table.h"

#include "service/common/ascii.h"
#include "service/common/config.h"
#include "service/whois/whois_canary.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>

namespace kalvora::service::whois {

// whois_servers.txt, compiled in (kalvora_embed_text in CMakeLists.txt).
extern const std::string_view kWhoisServersText;

namespace {

bool IsLdhLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool IsLdhName(std::string_view name) {
    if (name.empty() || name.size() > 253) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        if (!IsLdhLabel(name.substr(start, dot == std::string_view::npos ? dot : dot - start))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

// "key = value" with blanks around both trimmed; false when there is no '='.
bool SplitSetting(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    key = TrimBlanks(line.substr(0, equals));
    value = TrimBlanks(line.substr(equals + 1));
    return true;
}

// Checks a finished section; returns the reason it is incomplete.
std::string Incomplete(const WhoisEntry& entry) {
    if (entry.host.empty()) {
        return "no server";
    }
    if (entry.notFound.empty()) {
        return "no not-found text";
    }
    if (entry.sources.empty()) {
        return "no source";
    }
    return {};
}

}  // namespace

bool IsHostName(std::string_view host) {
    const std::size_t lastDot = host.rfind('.');
    if (!IsLdhName(host) || lastDot == std::string_view::npos) {
        return false;
    }
    // An all-digit last label would make an IPv4 address look like a name.
    const std::string_view top = host.substr(lastDot + 1);
    return std::any_of(top.begin(), top.end(), [](char c) { return c < '0' || c > '9'; });
}

bool IsHostOrAddress(std::string_view host) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(std::string(host), ec);
    return !ec || IsHostName(host);
}

std::optional<WhoisTable> WhoisTable::Parse(std::string_view text, std::string& error) {
    WhoisTable table;
    WhoisEntry* current = nullptr;
    std::size_t currentLine = 0;
    auto finish = [&]() -> bool {
        if (current == nullptr) {
            return true;
        }
        if (std::string reason = Incomplete(*current); !reason.empty()) {
            error = "line " + std::to_string(currentLine) + ": [" + current->tld + "] has " + reason;
            return false;
        }
        return true;
    };
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = TrimBlanks(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        };
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                return fail("a section header needs a closing ]");
            }
            const std::string tld = AsciiLower(line.substr(1, line.size() - 2));
            if (!IsLdhLabel(tld)) {
                return fail("\"" + tld + "\" is no TLD");
            }
            if (!finish()) {
                return std::nullopt;
            }
            auto [it, inserted] = table.entries_.try_emplace(tld);
            if (!inserted) {
                return fail("[" + tld + "] appears twice");
            }
            it->second.tld = tld;
            current = &it->second;
            currentLine = lineNumber;
            continue;
        }
        std::string_view key;
        std::string_view value;
        if (!SplitSetting(line, key, value)) {
            return fail("expected \"key = value\", a [tld] header or a # comment");
        }
        if (current == nullptr) {
            return fail("a setting before the first [tld] header");
        }
        if (value.empty()) {
            return fail(std::string(key) + " is empty");
        }
        if (key == "server") {
            if (!current->host.empty()) {
                return fail("a second server");
            }
            if (!IsHostName(value)) {
                return fail("\"" + std::string(value) + "\" is no host name");
            }
            current->host = AsciiLower(value);
        } else if (key == "query") {
            const std::size_t at = value.find("%s");
            if (at == std::string_view::npos || value.find("%s", at + 2) != std::string_view::npos ||
                value.find_first_of("\r\n") != std::string_view::npos) {
                return fail("a query form needs exactly one %s");
            }
            current->query = std::string(value);
        } else if (key == "not-found") {
            current->notFound.emplace_back(value);
        } else if (key == "limit") {
            current->limits.emplace_back(value);
        } else if (key == "registered") {
            current->registered.emplace_back(value);
        } else if (key == "canary") {
            const std::string canary = AsciiLower(value);
            if (!IsLdhName(canary) || !IsUnderTld(canary, current->tld)) {
                return fail("the canary must be a name under ." + current->tld);
            }
            current->canary = canary;
        } else if (key == "source") {
            current->sources.emplace_back(value);
        } else {
            return fail("unknown key \"" + std::string(key) + "\"");
        }
    }
    if (!finish()) {
        return std::nullopt;
    }
    return table;
}

const WhoisTable& WhoisTable::BuiltIn() {
    static const WhoisTable table = [] {
        std::string error;
        auto parsed = Parse(BuiltInWhoisTableText(), error);
        // The table file is checked by its own test; a broken build must not start half-working.
        if (!parsed) {
            std::abort();
        }
        return std::move(*parsed);
    }();
    return table;
}

const WhoisEntry* WhoisTable::Find(std::string_view tld) const {
    const auto it = entries_.find(std::string(tld));
    return it == entries_.end() ? nullptr : &it->second;
}

std::string WhoisQueryFor(const WhoisEntry& entry, std::string_view name) {
    std::string query = entry.query;
    if (const std::size_t at = query.find("%s"); at != std::string::npos) {
        query.replace(at, 2, name);
    }
    return query;
}

std::string WhoisTable::CanaryFor(const WhoisEntry& entry) const {
    std::string canary = WhoisCanaryFor(entry);
    for (auto it = entries_.begin(); canary.empty() && it != entries_.end(); ++it) {
        if (it->second.host == entry.host && it->second.port == entry.port) {
            canary = WhoisCanaryFor(it->second);
        }
    }
    return canary;
}

bool WhoisTable::Override(std::string_view assignment, std::string& error) {
    const std::size_t equals = assignment.find('=');
    std::string host;
    std::uint16_t port = 0;
    const std::string tld = AsciiLower(assignment.substr(0, std::min(equals, assignment.size())));
    if (equals == std::string_view::npos || !IsLdhLabel(tld) ||
        !SplitHostPort(std::string(assignment.substr(equals + 1)), host, port) || !IsHostOrAddress(host) ||
        port == 0) {
        error = "--whois-server needs TLD=HOST:PORT, got \"" + std::string(assignment) + "\"";
        return false;
    }
    auto [it, inserted] = entries_.try_emplace(tld);
    WhoisEntry& entry = it->second;
    if (inserted) {
        entry.tld = tld;
        entry.sources.push_back("--whois-server");
    } else {
        // Keep the canary the table's own server gives, for a replacement that gives none.
        entry.canary = CanaryFor(entry);
    }
    entry.host = AsciiLower(host);
    entry.port = port;
    return true;
}

void WhoisTable::KeepOnly(const std::vector<std::string>& tlds) {
    std::erase_if(entries_, [&](const auto& item) {
        return std::find(tlds.begin(), tlds.end(), item.first) == tlds.end();
    });
}

std::string_view BuiltInWhoisTableText() {
    return kWhoisServersText;
}

}  // namespace kalvora::service::whois
