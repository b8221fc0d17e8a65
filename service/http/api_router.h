#pragma once
// The JSON API under /v1/ and its OpenAPI document at /openapi.json:
//   GET  /v1/domains/NAME  one name's answer
//   POST /v1/check         many names; one answer a line (NDJSON) in the order they are decided
//   GET  /v1/tlds          the TLDs the service knows and how it decides there (as GET /tlds)
// Errors are {"error": ..., "detail": ...} with the status that fits.

#include "service/check/checker.h"
#include "service/http/reply.h"
#include "service/tlds/tld_catalogue.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kalvora::service::http {

// The most names one POST /v1/check may carry: a long shortlist or a whole letter-pair run fits,
// and one request cannot hold the service's registry budget for hours.
inline constexpr std::size_t kMaxBatchNames = 10000;
// The largest body of POST /v1/check: room for kMaxBatchNames names of the longest form (253
// bytes as A-labels, more as UTF-8) with their JSON quoting.
inline constexpr std::size_t kMaxBatchBody = 4 * 1024 * 1024;

class ApiRouter {
public:
    // `tlds` may be null (GET /v1/tlds then answers 404).
    ApiRouter(check::Checker& checker, const tlds::TldCatalogue* tlds);

    // Whether `target` belongs to the API (its path is /v1/... or /openapi.json).
    static bool Serves(std::string_view target);
    // The largest body read for this method and target; nothing when no body is read.
    std::optional<std::size_t> BodyLimit(std::string_view method, std::string_view target) const;
    // `respond` is called exactly once: on the calling thread, or later from a checker thread.
    void Handle(Request request, std::function<void(Reply)> respond);

private:
    void Domain(std::string_view encodedName, std::optional<ClientId> client,
                std::function<void(Reply)> respond);
    Reply Batch(const Request& request);

    check::Checker& checker_;
    const tlds::TldCatalogue* tlds_;
};

// The OpenAPI 3.1 document of the API (openapi.json, compiled in).
std::string_view OpenApiDocument();

}  // namespace kalvora::service::http
