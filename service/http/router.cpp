#include "service/http/router.h"

#include "service/http/pages.h"
#include "service/http/request_target.h"

#include "config/kalvora_config.h"
#include "config/service_paths.h"

namespace kalvora::service::http {

namespace {

namespace paths = kalvora::config::paths;

constexpr const char* kHtml = "text/html; charset=utf-8";

Reply Text(unsigned status, std::string body) {
    return {status, "text/plain; charset=utf-8", std::move(body), {}};
}
Reply Html(unsigned status, std::string body) {
    return {status, kHtml, std::move(body), {}};
}

}  // namespace

std::string AvailabilityText(const Verdict& verdict) {
    std::string text = AnswerCode(verdict.state);
    text += '\n';
    text += verdict.reason;
    text += '\n';
    if (!verdict.source.empty()) {
        text += verdict.source;
        text += '\n';
    }
    return text;
}

Router::Router(const Config& config, check::Checker& checker, const StatusReport* status,
               const tlds::TldCatalogue* tlds, const metrics::MetricsReport* metrics)
    : config_(config),
      checker_(checker),
      status_(status),
      tlds_(tlds),
      metrics_(metrics),
      api_(checker, tlds) {}

std::optional<std::size_t> Router::BodyLimit(std::string_view method, std::string_view target) const {
    return api_.BodyLimit(method, target);
}

void Router::Handle(Request request, std::function<void(Reply)> respond) {
    if (ApiRouter::Serves(request.target)) {
        api_.Handle(std::move(request), std::move(respond));
        return;
    }
    const std::string_view target = request.target;
    if (request.method != "GET" && request.method != "HEAD") {
        Reply reply = Text(405, "method not allowed\n");
        reply.allow = "GET, HEAD";
        respond(std::move(reply));
        return;
    }
    const std::optional<RequestTarget> parsed = ParseRequestTarget(target);
    if (!parsed) {
        respond(Text(400, "?\ninvalid name: the request does not parse\n"));
        return;
    }
    const std::string& path = parsed->path;
    if (path == paths::kAvailability) {
        const auto name = parsed->Param(paths::kAvailabilityName);
        if (!name) {
            respond(Text(200, "?\ninvalid name: no url parameter\n"));
            return;
        }
        CheckName(*name, request.client, std::move(respond));
    } else if (path == paths::kVersion) {
        if (parsed->Param(paths::kVersionProduct) ==
            std::optional<std::string>(kalvora::config::kProductId)) {
            respond(Text(200, config_.latestVersion + "\n"));
        } else {
            respond(Text(404, "unknown application\n"));
        }
    } else if (path == paths::kWhoisPage) {
        WhoisPage(parsed->Param(paths::kWhoisPageName).value_or(std::string()), request.client,
                  std::move(respond));
    } else if (path == paths::kProductPage) {
        respond(Html(200, ProductPage(config_.contactEmail, config_.latestVersion)));
    } else if (path == paths::kHomePage) {
        respond(Html(200, HomePage(config_.contactEmail, config_.latestVersion)));
    } else if (path == "/status" && status_ != nullptr) {
        respond({200, "application/json", status_->Render(), {}});
    } else if (path == "/metrics" && metrics_ != nullptr) {
        respond({200, metrics::kContentType, metrics_->Render(), {}});
    } else if (path == paths::kTlds && tlds_ != nullptr) {
        respond({200, "application/json", *tlds_->Json(), {}});
    } else if (path == "/healthz") {
        respond(Text(200, "ok\n"));
    } else {
        respond(Html(404, NotFoundPage()));
    }
}

void Router::CheckName(const std::string& name, std::optional<ClientId> client,
                       std::function<void(Reply)> respond) {
    checker_.Check(
        name,
        [respond = std::move(respond)](check::CheckOutcome outcome) {
            respond(Text(200, AvailabilityText(outcome.verdict)));
        },
        check::CheckMode::Quick, client);
}

void Router::WhoisPage(const std::string& query, std::optional<ClientId> client,
                       std::function<void(Reply)> respond) {
    checker_.Check(
        query,
        [query, respond = std::move(respond)](check::CheckOutcome outcome) {
            respond(Html(200, service::http::WhoisPage(query, outcome.name, outcome.verdict)));
        },
        check::CheckMode::Registration, client);
}

}  // namespace kalvora::service::http
