#include "service/redis/answer_value.h"

#include "service/common/cache_row.h"

#include <charconv>
#include <cstdint>

namespace kalvora::service::redis {

namespace {

// Layout: this tag, verdict text, learnt (Unix milliseconds), checksum, source length, each on a
// line of its own; then the source and the body, unseparated.
constexpr std::string_view kTag = "kalvora-answer/1";

std::int64_t Milliseconds(SharedCache::Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// The next line of `rest` (without its '\n'), or nothing when there is no '\n'.
std::optional<std::string_view> TakeLine(std::string_view& rest) {
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return line;
}

// A decimal number spanning the whole of `text`, in the canonical form EncodeAnswer writes.
template <typename Number>
std::optional<Number> WholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        std::to_string(value) != text) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string EncodeAnswer(std::string_view name, const Verdict& verdict,
                         SharedCache::Clock::time_point learnt) {
    const bool taken = verdict.state == Availability::Taken;
    const std::string_view text = taken ? kTakenText : kFreeText;
    const std::string_view body = taken ? std::string_view(verdict.body) : std::string_view();
    const std::int64_t at = Milliseconds(learnt);
    std::string value(kTag);
    value += '\n';
    value += text;
    value += '\n' + std::to_string(at);
    value += '\n' + std::to_string(RowChecksum(name, text, verdict.source, body, at));
    value += '\n' + std::to_string(verdict.source.size()) + '\n';
    value += verdict.source;
    value += body;
    return value;
}

std::optional<SharedCache::Answer> DecodeAnswer(std::string_view name, std::string_view value) {
    std::string_view rest = value;
    const auto tag = TakeLine(rest);
    const auto text = TakeLine(rest);
    const auto learntText = TakeLine(rest);
    const auto checksumText = TakeLine(rest);
    const auto sourceLengthText = TakeLine(rest);
    if (!sourceLengthText || *tag != kTag || (*text != kTakenText && *text != kFreeText)) {
        return std::nullopt;
    }
    const auto learnt = WholeNumber<std::int64_t>(*learntText);
    const auto checksum = WholeNumber<std::int64_t>(*checksumText);
    const auto sourceLength = WholeNumber<std::size_t>(*sourceLengthText);
    if (!learnt || !checksum || !sourceLength || *sourceLength > rest.size()) {
        return std::nullopt;
    }
    const std::string_view source = rest.substr(0, *sourceLength);
    const std::string_view body = rest.substr(*sourceLength);
    const bool taken = *text == kTakenText;
    if ((!taken && !body.empty()) || RowChecksum(name, *text, source, body, *learnt) != *checksum) {
        return std::nullopt;
    }
    SharedCache::Answer answer;
    answer.verdict =
        taken ? Verdict::Taken(std::string(source), std::string(body)) : Verdict::Free(std::string(source));
    answer.learnt = SharedCache::Clock::time_point(std::chrono::milliseconds(*learnt));
    return answer;
}

}  // namespace kalvora::service::redis
