#include "service/http/api_answer.h"

#include "service/common/name_check.h"
#include "service/common/time_text.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace kalvora::service::http {

std::string DomainJson(const check::CheckOutcome& outcome, std::chrono::system_clock::time_point now) {
    const Verdict& verdict = outcome.verdict;
    boost::json::object object;
    object.reserve(8);
    object.emplace("name", UnicodeName(outcome.name));
    object.emplace("ascii", outcome.name);
    object.emplace("verdict", VerdictWord(verdict.state));
    object.emplace("reason", verdict.reason);
    object.emplace("source", verdict.source);
    object.emplace("via", check::ViaWord(outcome));
    const bool dated = verdict.checkedAt.time_since_epoch().count() != 0;
    object.emplace("checkedAt", Rfc3339(dated ? verdict.checkedAt : now));
    if (verdict.state == Availability::Unknown && verdict.retryAfter.count() > 0) {
        object.emplace("retryAfter", verdict.retryAfter.count());
    }
    return boost::json::serialize(object);
}

Reply JsonError(unsigned status, std::string_view error, std::string_view detail) {
    boost::json::object object;
    object.emplace("error", error);
    object.emplace("detail", detail);
    Reply reply;
    reply.status = status;
    reply.contentType = kJsonType;
    reply.body = boost::json::serialize(object) + "\n";
    return reply;
}

}  // namespace kalvora::service::http
