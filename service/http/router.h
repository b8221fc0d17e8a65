#pragma once
// Maps a request (method and target) to the service's answer. No sockets here.

#include "service/check/checker.h"
#include "service/common/config.h"
#include "service/http/api_router.h"
#include "service/http/reply.h"
#include "service/http/status.h"
#include "service/metrics/exposition.h"
#include "service/tlds/tld_catalogue.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kalvora::service::http {

class Router {
public:
    // `status`, `tlds` and `metrics` may be null (GET /status, GET /tlds and GET /v1/tlds, GET
    // /metrics then answer 404).
    Router(const Config& config, check::Checker& checker, const StatusReport* status = nullptr,
           const tlds::TldCatalogue* tlds = nullptr, const metrics::MetricsReport* metrics = nullptr);

    // `respond` is called exactly once: on the calling thread, or later from the registry worker.
    // Methods other than GET and HEAD are answered 405, except where the JSON API takes them.
    void Handle(Request request, std::function<void(Reply)> respond);

    // The largest body read for a request with this method and target; nothing when its body is
    // not read at all.
    std::optional<std::size_t> BodyLimit(std::string_view method, std::string_view target) const;

private:
    void CheckName(const std::string& name, std::optional<ClientId> client,
                   std::function<void(Reply)> respond);
    void WhoisPage(const std::string& query, std::optional<ClientId> client,
                   std::function<void(Reply)> respond);

    const Config& config_;
    check::Checker& checker_;
    const StatusReport* status_;
    const tlds::TldCatalogue* tlds_;
    const metrics::MetricsReport* metrics_;
    ApiRouter api_;
};

// The availability answer: "0", "1" or "?" on the first line, the reason on the second and the
// source on the third.
std::string AvailabilityText(const Verdict& verdict);

}  // namespace kalvora::service::http
