#include "service/http/api_router.h"

#include "config/service_paths.h"
#include "service/common/ascii.h"
#include "service/common/name_check.h"
#include "service/http/api_answer.h"
#include "service/http/api_batch.h"
#include "service/http/request_target.h"

#include <boost/json/parse.hpp>
#include <boost/url/decode_view.hpp>

#include <chrono>

namespace kalvora::service::http {

// openapi.json, compiled in (kalvora_embed_text in CMakeLists.txt).
extern const std::string_view kOpenApiJson;

namespace {

namespace paths = kalvora::config::paths;

bool IsGetOrHead(std::string_view method) {
    return method == "GET" || method == "HEAD";
}

Reply WrongMethod(std::string allow) {
    Reply reply = JsonError(405, "method not allowed", "this resource answers " + allow);
    reply.allow = std::move(allow);
    return reply;
}

Reply Json(std::string body) {
    Reply reply;
    reply.contentType = kJsonType;
    reply.body = std::move(body);
    return reply;
}

std::string_view PathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

// "application/json; charset=utf-8" -> "application/json".
std::string MediaType(std::string_view contentType) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.remove_suffix(1);
    }
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) {
        type.remove_prefix(1);
    }
    return AsciiLower(std::string(type));
}

// The names of a text/plain body: one a line, blank lines skipped, surrounding blanks dropped.
std::vector<std::string> LinesOf(std::string_view body) {
    std::vector<std::string> names;
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (!line.empty()) {
            names.emplace_back(line);
        }
    }
    return names;
}

// "invalid name: empty label" -> "empty label".
std::string_view WhyInvalid(std::string_view reason) {
    constexpr std::string_view prefix = "invalid name: ";
    return reason.starts_with(prefix) ? reason.substr(prefix.size()) : reason;
}

}  // namespace

ApiRouter::ApiRouter(check::Checker& checker, const tlds::TldCatalogue* tlds)
    : checker_(checker), tlds_(tlds) {}

bool ApiRouter::Serves(std::string_view target) {
    const std::string_view path = PathOf(target);
    return path == paths::kApi || (path.starts_with(paths::kApi) && path[paths::kApi.size()] == '/') ||
           path == "/openapi.json";
}

std::optional<std::size_t> ApiRouter::BodyLimit(std::string_view method, std::string_view target) const {
    if (method == "POST" && PathOf(target) == paths::kApiCheck) {
        return kMaxBatchBody;
    }
    return std::nullopt;
}

void ApiRouter::Handle(Request request, std::function<void(Reply)> respond) {
    const std::optional<RequestTarget> parsed = ParseRequestTarget(request.target);
    if (!parsed) {
        respond(JsonError(400, "bad request", "the request target does not parse"));
        return;
    }
    const std::string& path = parsed->path;
    const bool read = IsGetOrHead(request.method);
    if (path == paths::kApiCheck) {
        respond(request.method == "POST" ? Batch(request) : WrongMethod("POST"));
    } else if (path.starts_with(paths::kApiDomainsPrefix)) {
        if (!read) {
            respond(WrongMethod("GET, HEAD"));
            return;
        }
        Domain(std::string_view(path).substr(paths::kApiDomainsPrefix.size()), request.client,
               std::move(respond));
    } else if (path == paths::kApiTlds && tlds_ != nullptr) {
        respond(read ? Json(*tlds_->Json()) : WrongMethod("GET, HEAD"));
    } else if (path == "/openapi.json") {
        respond(read ? Json(std::string(OpenApiDocument())) : WrongMethod("GET, HEAD"));
    } else {
        respond(JsonError(404, "not found", "no such resource: " + path));
    }
}

void ApiRouter::Domain(std::string_view encodedName, std::optional<ClientId> client,
                       std::function<void(Reply)> respond) {
    const auto encoded = boost::urls::make_pct_string_view(encodedName);
    if (!encoded) {
        respond(JsonError(400, "invalid name", "the name is not correctly percent-encoded"));
        return;
    }
    std::string decoded;
    decoded.reserve(encoded->decoded_size());
    for (const char c : **encoded) {
        decoded.push_back(c);
    }
    const NameResult name = NormalizeName(decoded);
    if (!name.ok) {
        respond(JsonError(400, "invalid name", WhyInvalid(name.reason)));
        return;
    }
    checker_.Check(
        name.name,
        [respond = std::move(respond)](check::CheckOutcome outcome) {
            if (outcome.overBudget) {
                Reply reply = JsonError(429, "too many requests", outcome.verdict.reason);
                reply.retryAfter = outcome.verdict.retryAfter;
                respond(std::move(reply));
                return;
            }
            respond(Json(DomainJson(outcome, std::chrono::system_clock::now()) + "\n"));
        },
        check::CheckMode::Quick, client);
}

Reply ApiRouter::Batch(const Request& request) {
    if (request.bodyTooLarge) {
        return JsonError(413, "too large",
                         "the body is longer than " + std::to_string(kMaxBatchBody) + " bytes");
    }
    const std::string media = MediaType(request.contentType);
    std::vector<std::string> names;
    if (media == "application/json") {
        boost::system::error_code ec;
        const boost::json::value list = boost::json::parse(request.body, ec);
        if (ec || !list.is_array()) {
            return JsonError(400, "bad request", "the body is not a JSON array of names");
        }
        if (list.as_array().size() > kMaxBatchNames) {
            return JsonError(413, "too many names",
                             "at most " + std::to_string(kMaxBatchNames) + " names a request");
        }
        names.reserve(list.as_array().size());
        for (const boost::json::value& item : list.as_array()) {
            if (!item.is_string()) {
                return JsonError(400, "bad request", "the body is not a JSON array of names");
            }
            names.emplace_back(item.as_string());
        }
    } else if (media == "text/plain") {
        names = LinesOf(request.body);
    } else {
        return JsonError(415, "unsupported media type",
                         "send the names as application/json (an array) or text/plain (one a line)");
    }
    if (names.empty()) {
        return JsonError(400, "empty list", "no names to check");
    }
    if (names.size() > kMaxBatchNames) {
        return JsonError(413, "too many names",
                         "at most " + std::to_string(kMaxBatchNames) + " names a request");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        NameResult name = NormalizeName(names[i]);
        if (!name.ok) {
            return JsonError(400, "invalid name",
                             "name " + std::to_string(i + 1) + ": " + std::string(WhyInvalid(name.reason)));
        }
        names[i] = std::move(name.name);
    }
    Reply reply;
    reply.contentType = "application/x-ndjson";
    reply.stream = [&checker = checker_, names = std::move(names),
                    client = request.client](std::shared_ptr<ReplyStream> stream) mutable {
        RunBatchCheck(checker, std::move(names), client, std::move(stream));
    };
    return reply;
}

std::string_view OpenApiDocument() {
    return kOpenApiJson;
}

}  // namespace kalvora::service::http
