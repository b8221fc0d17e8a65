#pragma once
// Maps a request (method and target) to the service's answer. No sockets here.

#include "service/check/checker.h"
#include "service/common/config.h"
#include "service/http/status.h"
#include "service/tlds/tld_catalogue.h"

#include <functional>
#include <string>
#include <string_view>

namespace kalvora::service {

struct Reply {
    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::string allow;  // the Allow header of a 405
};

class Router {
public:
    // `status` and `tlds` may be null (GET /status, GET /tlds then answer 404).
    Router(const Config& config, Checker& checker, const StatusReport* status = nullptr,
           const TldCatalogue* tlds = nullptr);

    // `respond` is called exactly once: on the calling thread, or later from the registry worker.
    // `isGetOrHead` false gives 405.
    void Handle(bool isGetOrHead, std::string_view target, std::function<void(Reply)> respond);

private:
    void CheckName(const std::string& name, std::function<void(Reply)> respond);
    void WhoisPage(const std::string& query, std::function<void(Reply)> respond);

    const Config& config_;
    Checker& checker_;
    const StatusReport* status_;
    const TldCatalogue* tlds_;
};

// The availability answer: "0", "1" or "?" on the first line, the reason on the second and the
// source on the third.
std::string AvailabilityText(const Verdict& verdict);

}  // namespace kalvora::service
