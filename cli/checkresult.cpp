#include "cli/checkresult.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace kalvora::cli {

namespace {

std::string StringMember(const boost::json::object& object, std::string_view key) {
    const boost::json::value* value = object.if_contains(key);
    if (value == nullptr || !value->is_string()) {
        return {};
    }
    return std::string(value->get_string());
}

std::optional<Verdict> VerdictFrom(std::string_view text) {
    if (text == "free") {
        return Verdict::Free;
    }
    if (text == "taken") {
        return Verdict::Taken;
    }
    if (text == "undecided") {
        return Verdict::Undecided;
    }
    return std::nullopt;
}

}  // namespace

std::string_view VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Free:
            return "free";
        case Verdict::Taken:
            return "taken";
        case Verdict::Undecided:
            break;
    }
    return "undecided";
}

std::optional<CheckResult> ReadCheckResult(std::string_view line, std::string& error) {
    boost::system::error_code code;
    const boost::json::value value = boost::json::parse(line, code);
    if (code || !value.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    const boost::json::object& object = value.get_object();
    CheckResult result;
    result.name = StringMember(object, "name");
    const std::optional<Verdict> verdict = VerdictFrom(StringMember(object, "verdict"));
    if (result.name.empty() || !verdict) {
        error = "an answer without a name or verdict";
        return std::nullopt;
    }
    result.verdict = *verdict;
    result.ascii = StringMember(object, "ascii");
    result.reason = StringMember(object, "reason");
    result.source = StringMember(object, "source");
    result.via = StringMember(object, "via");
    result.checkedAt = StringMember(object, "checkedAt");
    if (const boost::json::value* retry = object.if_contains("retryAfter");
        retry != nullptr && retry->is_number()) {
        result.retryAfter = retry->to_number<double>();
    }
    result.line = std::string(line);
    return result;
}

}  // namespace kalvora::cli
