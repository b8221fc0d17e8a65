#pragma once
// The answer the service gives about one name: free, taken, or undecided with a reason.

#include <chrono>
#include <string>

namespace kalvora::service {

enum class Availability { Free, Taken, Unknown };

// What a verdict's `body` holds: the RDAP server's JSON or the WHOIS server's text. An answer
// without a body (free, undecided, taken by DNS) carries the format its TLD's registry answers in,
// which names the protocol that was, or would be, asked.
enum class BodyFormat { RdapJson, WhoisText };

struct Verdict {
    Availability state = Availability::Unknown;
    std::string reason;  // why the answer is Unknown; a short word for the other two
    std::string source;  // the registry host that answered, or "cache (host)"
    std::string body;    // the registry's record of a taken name (see `format`), for the whois page
    BodyFormat format = BodyFormat::RdapJson;
    // When the answer was decided; unset (epoch) for an answer decided just now.
    std::chrono::system_clock::time_point checkedAt{};
    // For an undecided answer held back by pacing: how long until asking again may help.
    std::chrono::seconds retryAfter{0};

    static Verdict Free(std::string source) {
        return {Availability::Free, "available", std::move(source), {}};
    }
    static Verdict Taken(std::string source, std::string body) {
        return {Availability::Taken, "registered", std::move(source), std::move(body)};
    }
    static Verdict Unknown(std::string reason, std::string source = {}) {
        return {Availability::Unknown, std::move(reason), std::move(source), {}};
    }
};

// "0", "1" or "?": the first line of the availability answer.
inline const char* AnswerCode(Availability state) {
    switch (state) {
        case Availability::Free:
            return "0";
        case Availability::Taken:
            return "1";
        case Availability::Unknown:
            break;
    }
    return "?";
}

// "free", "taken" or "undecided": the verdict as the JSON API and the metrics name it.
inline const char* VerdictWord(Availability state) {
    switch (state) {
        case Availability::Free:
            return "free";
        case Availability::Taken:
            return "taken";
        case Availability::Unknown:
            break;
    }
    return "undecided";
}

}  // namespace kalvora::service
