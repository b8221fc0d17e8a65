#pragma once
// A blocking HTTP/1.1 client for the JSON API on 127.0.0.1, for tests: whole answers, and a
// streamed answer read line by line as it arrives.

#include "tests/support/fixture_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora::test {

struct ApiAnswer {
    int status = 0;  // 0 when no answer came
    std::string contentType;
    std::string allow;
    std::string retryAfter;  // the Retry-After header, when there is one
    std::string body;
    bool chunked = false;
};

// Sends one request (a body only when `contentType` is not empty, and `headers` besides the usual
// ones) and reads the whole answer.
ApiAnswer ApiRequest(std::uint16_t port, std::string_view method, std::string_view target,
                     std::string_view contentType = {}, std::string_view body = {},
                     const Headers& headers = {});

// The lines of an NDJSON body, without their line ends.
std::vector<std::string> Lines(std::string_view body);

// POST /v1/check whose answer is read a line at a time.
class StreamedCheck {
public:
    StreamedCheck(std::uint16_t port, std::string_view contentType, std::string_view body,
                  const Headers& headers = {});

    int status() const { return status_; }
    // The next line, waiting for it up to `wait`; nothing at the end of the body or when it does not come.
    std::optional<std::string> NextLine(std::chrono::milliseconds wait);
    // Closes the connection at once, without reading further.
    void Disconnect();

private:
    boost::asio::io_context io_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    std::function<std::size_t(std::uint64_t, std::string_view, boost::beast::error_code&)> onChunk_;
    boost::beast::http::response_parser<boost::beast::http::empty_body> parser_;
    std::string pending_;  // body bytes read and not yet returned as lines
    int status_ = 0;
};

}  // namespace kalvora::test
