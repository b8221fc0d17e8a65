#include "service/whois/whois_answer.h"

#include "service/common/ascii.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace kalvora::service::whois {

std::vector<std::string> WhoisAnswerLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(FoldBlanks(line));
        start = end + 1;
    }
    return lines;
}

const char* WhoisReadingWord(WhoisReading reading) {
    switch (reading) {
        case WhoisReading::NotFound:
            return "not found";
        case WhoisReading::Registered:
            return "registered";
        case WhoisReading::Limited:
            return "limit notice";
        case WhoisReading::Undecided:
            break;
    }
    return "undecided";
}

namespace {

bool LineIsAny(std::string_view line, const std::vector<std::string>& texts, std::string_view name) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return LineIsText(line, text, name); });
}

bool AnyLineIsAny(const std::vector<std::string>& lines, const std::vector<std::string>& texts,
                  std::string_view name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return LineIsAny(line, texts, name); });
}

// Whether a text (its "%s" read as the name) occurs anywhere inside one of the lines.
bool AnyLineContains(const std::vector<std::string>& lines, const std::vector<std::string>& texts,
                     std::string_view name, bool ignoreCase) {
    for (const std::string& text : texts) {
        std::string pattern = FoldBlanks(text);
        if (const std::size_t at = pattern.find("%s"); at != std::string::npos) {
            pattern.replace(at, 2, name);
        }
        if (ignoreCase) {
            pattern = AsciiLower(pattern);
        }
        for (const std::string& line : lines) {
            if (!pattern.empty() &&
                (ignoreCase ? AsciiLower(line) : line).find(pattern) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// "key: value", "[key] value" or "a. [key] value", the key lower-cased; nothing when the line has
// no key short enough to be a field name (prose with a colon in it).
struct Field {
    std::string key;
    std::string_view value;
};

std::optional<Field> FieldOf(std::string_view line) {
    // Numbered fields: "a. [Domain Name] EXAMPLE.JP".
    if (line.size() > 3 && line[1] == '.' && line[2] == ' ' && line[3] == '[') {
        line.remove_prefix(3);
    }
    std::size_t keyEnd = 0;
    std::size_t valueStart = 0;
    if (!line.empty() && line.front() == '[') {
        keyEnd = line.find(']');
        if (keyEnd == std::string_view::npos) {
            return std::nullopt;
        }
        valueStart = keyEnd + 1;
        line.remove_prefix(1);
        --keyEnd;
        --valueStart;
    } else {
        keyEnd = line.find(':');
        if (keyEnd == std::string_view::npos) {
            return std::nullopt;
        }
        valueStart = keyEnd + 1;
    }
    // Field names are a few words; a longer "key" is a sentence that happens to hold a colon.
    static constexpr std::size_t kLongestKey = 40;
    std::string_view key = TrimBlanks(line.substr(0, keyEnd));
    while (!key.empty() && key.back() == '.') {
        key.remove_suffix(1);  // "Domain Name.......: x"
    }
    if (key.empty() || key.size() > kLongestKey) {
        return std::nullopt;
    }
    return Field{AsciiLower(key), TrimBlanks(line.substr(valueStart))};
}

// A key that only registration data has: a registrar, a holder, dates, name servers. "Status" is
// not one: servers state "available" there too; nor is "Updated" or "Last updated on", with which
// some servers date their database in every answer.
bool IsRegistrationKey(std::string_view key) {
    static constexpr std::string_view kParts[] = {"registrar",  "registrant",   "holder", "creat",
                                                  "registered", "registration", "expir",  "name server",
                                                  "nameserver", "nserver"};
    return std::any_of(std::begin(kParts), std::end(kParts),
                       [&](std::string_view part) { return key.find(part) != std::string::npos; });
}

bool IsDomainKey(std::string_view key) {
    return key == "domain" || key.ends_with("domain name") || key == "domainname" || key == "domain_name" ||
           key == "query" || key == "nombre de dominio";
}

bool IsLdh(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
}

// The name a "Domain:" value gives: its first word, without quotes or a root dot.
std::string_view NameIn(std::string_view value) {
    value = value.substr(0, value.find(' '));
    while (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == '"' || value.back() == '\'' || value.back() == '.')) {
        value.remove_suffix(1);
    }
    return value;
}

struct Mentions {
    bool registrationData = false;  // a registrar, holder, date or name server with a value
    bool namesTheName = false;      // a "Domain:" line with exactly the asked name
    bool namesAnother = false;      // a "Domain:" line with any other name
};

Mentions MentionsIn(const std::vector<std::string>& lines, std::string_view name) {
    Mentions mentions;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto field = FieldOf(lines[i]);
        if (!field) {
            continue;
        }
        std::string_view value = field->value;
        if (value.empty()) {
            // "Registrar:" with its value on the next line, as some servers lay records out.
            const bool valueBelow = i + 1 < lines.size() && !lines[i + 1].empty() && !FieldOf(lines[i + 1]);
            if (!valueBelow) {
                continue;
            }
            value = lines[i + 1];
        }
        if (IsRegistrationKey(field->key)) {
            mentions.registrationData = true;
        } else if (IsDomainKey(field->key)) {
            const std::string_view named = NameIn(value);
            if (!IsLdh(named)) {
                continue;  // "Domain: (Handle example)": a handle, not a name
            }
            // Some servers (EURid) give the name without its TLD: "Domain: example".
            const std::size_t lastDot = name.rfind('.');
            const bool same =
                EqualsIgnoreCase(named, name) ||
                (named.find('.') == std::string_view::npos && lastDot != std::string_view::npos &&
                 EqualsIgnoreCase(named, name.substr(0, lastDot)));
            (same ? mentions.namesTheName : mentions.namesAnother) = true;
        }
    }
    return mentions;
}

std::string TransportReason(const WhoisReply& reply) {
    switch (reply.transport) {
        case WhoisTransport::Closed:
            break;
        case WhoisTransport::TimedOut:
            return "WHOIS server unreachable: time-out";
        case WhoisTransport::Refused:
            return "WHOIS server unreachable: connection refused";
        case WhoisTransport::Reset:
            return "WHOIS server broke off its answer: " + reply.detail;
        case WhoisTransport::TooLong:
            return "unexpected answer: the WHOIS answer is too long (" + reply.detail + ")";
        case WhoisTransport::Unreachable:
            return "WHOIS server unreachable: " + reply.detail;
        case WhoisTransport::Failed:
            return "WHOIS server unreachable: " + reply.detail;
    }
    return {};
}

WhoisResult Unrecognised(const std::string& detail) {
    return {WhoisReading::Undecided,
            "unexpected answer: the WHOIS server's wording was not recognised (" + detail + ")", true};
}

std::vector<std::string> WithoutCr(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string plain = line;
        std::erase(plain, '\r');
        out.push_back(FoldBlanks(plain));
    }
    return out;
}

}  // namespace

std::string FoldBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out += ' ';
            blank = false;
        }
        out += c;
    }
    return out;
}

bool LineIsText(std::string_view line, std::string_view text, std::string_view name) {
    const std::string pattern = FoldBlanks(text);
    const std::size_t at = pattern.find("%s");
    if (at == std::string::npos) {
        return !pattern.empty() && line == pattern;
    }
    const std::string_view head = std::string_view(pattern).substr(0, at);
    const std::string_view tail = std::string_view(pattern).substr(at + 2);
    return line.size() == head.size() + name.size() + tail.size() && line.starts_with(head) &&
           line.ends_with(tail) && EqualsIgnoreCase(line.substr(head.size(), name.size()), name);
}

WhoisResult ReadWhoisAnswer(const WhoisEntry& server, std::string_view name, const WhoisReply& reply) {
    const std::vector<std::string> lines = WhoisAnswerLines(reply.text);
    // A limit notice counts even in a cut-off answer: it is why the host must rest.
    if (AnyLineContains(lines, server.limits, name, false)) {
        return {WhoisReading::Limited, "rate-limited: the WHOIS server sent a limit notice"};
    }
    if (reply.transport != WhoisTransport::Closed) {
        return {WhoisReading::Undecided, TransportReason(reply)};
    }
    if (std::all_of(lines.begin(), lines.end(), [](const std::string& line) { return line.empty(); })) {
        return {WhoisReading::Undecided, "unexpected answer: the WHOIS server sent nothing"};
    }
    const bool notFound = AnyLineIsAny(lines, server.notFound, name);
    const bool marked = AnyLineContains(lines, server.registered, name, false);
    const Mentions mentions = MentionsIn(lines, name);
    if (notFound) {
        if (marked || mentions.registrationData) {
            return {WhoisReading::Undecided,
                    "unexpected answer: the WHOIS answer says both free and registered"};
        }
        if (mentions.namesAnother) {
            return {WhoisReading::Undecided, "unexpected answer: the WHOIS answer speaks of another name"};
        }
        return {WhoisReading::NotFound, {}};
    }
    if (marked || (mentions.namesTheName && mentions.registrationData && !mentions.namesAnother)) {
        return {WhoisReading::Registered, {}};
    }
    if (AnyLineIsAny(WithoutCr(lines), server.notFound, name)) {
        return {WhoisReading::Undecided,
                "unexpected answer: a carriage return inside a line of the WHOIS answer"};
    }
    if (mentions.namesAnother) {
        return {WhoisReading::Undecided, "unexpected answer: the WHOIS answer speaks of another name"};
    }
    if (AnyLineContains(lines, server.notFound, name, true)) {
        return Unrecognised("its not-found text appears only in another case or inside a longer line");
    }
    return Unrecognised("it matches none of the server's texts");
}

std::string WhoisShapeFingerprint(std::string_view text) {
    // FNV-1a over one token per line: enough to tell one layout from another in a log or /status.
    std::uint32_t hash = 2166136261u;
    const auto mix = [&](std::string_view token) {
        for (char c : token) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        hash = (hash ^ 0x0Au) * 16777619u;
    };
    const std::vector<std::string> lines = WhoisAnswerLines(text);
    for (const std::string& line : lines) {
        if (line.empty()) {
            mix("_");
        } else if (line.front() == '%' || line.front() == '#' || line.starts_with(">>>")) {
            mix("#");
        } else if (const auto field = FieldOf(line)) {
            mix("k:" + field->key);
        } else {
            mix("t");
        }
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return std::to_string(lines.size()) + " lines, shape " + hex;
}

std::string DisplayableWhoisText(std::string_view text) {
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (byte == '\r') {
            ++i;
            continue;
        }
        // Length of a UTF-8 sequence led by `byte` (0 when it cannot lead one), then its checks:
        // continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
        const std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                                   : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                                  : 0;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        if (valid && length >= 3) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            valid = !(byte == 0xE0 && second < 0xA0) && !(byte == 0xED && second >= 0xA0) &&
                    !(byte == 0xF0 && second < 0x90) && !(byte == 0xF4 && second >= 0x90);
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

}  // namespace kalvora::service::whois
