#pragma once
// A request as the router sees it, and the reply it gives. No sockets here.

#include "service/common/client_budget.h"
#include "service/http/reply_stream.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kalvora::service::http {

struct Request {
    std::string_view method;  // "GET"
    std::string_view target;  // as sent: path and query
    std::string_view contentType;
    std::string body;           // read only where the router asked for it (BodyLimit)
    bool bodyTooLarge = false;  // the body was longer than its limit and was not read
    // Whose budget the request's registry-bound checks spend; nothing for a client without one.
    std::optional<ClientId> client{};
};

struct Reply {
    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::string allow;                   // the Allow header of a 405
    std::chrono::seconds retryAfter{0};  // the Retry-After header of a 429; none when 0
    // Set for a body sent in pieces (then `body` is unused): called once, with the stream that
    // carries it to the client.
    std::function<void(std::shared_ptr<ReplyStream>)> stream{};
};

}  // namespace kalvora::service::http
