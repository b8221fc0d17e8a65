// The reading of a registry's answer: whatever the body, status and flags, the verdict is "free"
// only for a 404 from the registry itself and "taken" only for a 200; the registration data of any
// body keeps only http(s) links; a Retry-After value gives a wait within 1 s and the cap.
//
// Input: one byte of flags (status, redirected, body too large, transport failure), the name up to
// the first line feed, then the body; the Retry-After value is the name line.

#include "fuzz/fuzz_check.h"
#include "service/common/ascii.h"
#include "service/rdap/rdap_answer.h"
#include "service/rdap/registration.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using kalvora::fuzz::Require;
using namespace kalvora::service;
using namespace kalvora::service::rdap;

constexpr long kStatuses[8] = {200, 404, 429, 500, 301, 0, 200, 404};

// Schemes are case-insensitive: "HTTPS://" is a web link too.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    std::string_view rest = kalvora::fuzz::AsText(data + 1, size - 1);
    const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
    const std::string_view name = rest.substr(0, lineEnd);
    rest.remove_prefix(std::min(lineEnd + 1, rest.size()));

    RegistryReply reply;
    reply.status = kStatuses[flags & 7];
    reply.redirected = (flags & 8) != 0;
    reply.bodyTooLarge = (flags & 16) != 0;
    if ((flags & 32) != 0) {
        reply.failure = "time-out";
    }
    reply.body = std::string(rest);

    const Verdict verdict = InterpretReply(reply, name, "rdap.example");
    const bool cleanAnswer = reply.failure.empty() && !reply.bodyTooLarge;
    if (verdict.state == Availability::Free) {
        Require(cleanAnswer && reply.status == 404 && !reply.redirected,
                "free only for the registry's own 404");
    }
    if (verdict.state == Availability::Taken) {
        Require(cleanAnswer && reply.status == 200, "taken only for a 200");
        Require(verdict.body == reply.body, "a taken verdict keeps the registry's body");
    }
    if (cleanAnswer && reply.status == 404 && !reply.redirected) {
        Require(verdict.state == Availability::Free, "the registry's own 404 is free");
    }
    Require(verdict.source == "rdap.example", "the verdict names the registry");
    Require(verdict.state != Availability::Unknown || !verdict.reason.empty(),
            "an undecided verdict says why");

    const Registration registration = ReadRegistration(reply.body);
    for (const Link& link : registration.links) {
        Require(StartsWith(link.href, "http://") || StartsWith(link.href, "https://"), "only http(s) links");
    }

    const auto cap = std::chrono::seconds(600);
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    if (const auto wait = ParseRetryAfter(name, now, cap)) {
        Require(*wait >= std::chrono::seconds(1) && *wait <= cap,
                "a Retry-After wait within 1 s and the cap");
    }
    return 0;
}
