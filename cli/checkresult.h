#pragma once
// One answer of the service's batch check: a line of its NDJSON stream, read into fields.

#include <optional>
#include <string>
#include <string_view>

namespace kalvora::cli {

enum class Verdict { Free, Taken, Undecided };

struct CheckResult {
    std::string name;   // as asked (IDN names in their Unicode form)
    std::string ascii;  // the A-label form
    Verdict verdict = Verdict::Undecided;
    std::string reason;
    std::string source;
    std::string via;                   // "dns", "rdap", "whois" or "cache"
    std::string checkedAt;             // "2026-12-16T04:42:44Z"
    std::optional<double> retryAfter;  // seconds, when the service said when to ask again
    std::string line;                  // the object as the service sent it, without the line end
};

// "free", "taken", "undecided".
std::string_view VerdictText(Verdict verdict);

// Reads one line of the stream. Nothing, with `error` set, when it is not an object with at least a
// name and one of the three verdicts.
std::optional<CheckResult> ReadCheckResult(std::string_view line, std::string& error);

}  // namespace kalvora::cli
