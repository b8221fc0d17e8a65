#include "tests/service/api_client.h"

#include <boost/asio/ip/tcp.hpp>

namespace kalvora::test {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

namespace {

http::request<http::string_body> MakeRequest(std::string_view method, std::string_view target,
                                             std::string_view contentType, std::string_view body,
                                             const Headers& headers) {
    http::request<http::string_body> request(http::string_to_verb(method), std::string(target), 11);
    if (request.method() == http::verb::unknown) {
        request.method_string(method);
    }
    request.set(http::field::host, "127.0.0.1");
    request.keep_alive(false);
    for (const auto& [name, value] : headers) {
        request.insert(name, value);
    }
    if (!contentType.empty()) {
        request.set(http::field::content_type, contentType);
        request.body() = std::string(body);
        request.prepare_payload();
    }
    return request;
}

const tcp::endpoint Loopback(std::uint16_t port) {
    return {boost::asio::ip::make_address("127.0.0.1"), port};
}

}  // namespace

ApiAnswer ApiRequest(std::uint16_t port, std::string_view method, std::string_view target,
                     std::string_view contentType, std::string_view body, const Headers& headers) {
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    ApiAnswer answer;
    beast::error_code ec;
    stream.expires_after(std::chrono::seconds(60));
    stream.connect(Loopback(port), ec);
    if (ec) {
        return answer;
    }
    auto request = MakeRequest(method, target, contentType, body, headers);
    http::write(stream, request, ec);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    if (method == "HEAD") {
        parser.skip(true);
    }
    // A refused body may still be on its way when the answer comes: the answer is read regardless.
    http::read(stream, buffer, parser, ec);
    if (ec) {
        return answer;
    }
    const auto& response = parser.get();
    answer.status = static_cast<int>(response.result_int());
    answer.body = response.body();
    answer.contentType = std::string(response[http::field::content_type]);
    answer.allow = std::string(response[http::field::allow]);
    answer.retryAfter = std::string(response[http::field::retry_after]);
    answer.chunked = response.chunked();
    return answer;
}

std::vector<std::string> Lines(std::string_view body) {
    std::vector<std::string> lines;
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        lines.emplace_back(body.substr(0, end));
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return lines;
}

StreamedCheck::StreamedCheck(std::uint16_t port, std::string_view contentType, std::string_view body,
                             const Headers& headers)
    : stream_(io_) {
    beast::error_code ec;
    stream_.expires_after(std::chrono::seconds(60));
    stream_.connect(Loopback(port), ec);
    if (ec) {
        return;
    }
    auto request = MakeRequest("POST", "/v1/check", contentType, body, headers);
    http::write(stream_, request, ec);
    parser_.body_limit(64 * 1024 * 1024);
    onChunk_ = [this](std::uint64_t, std::string_view data, beast::error_code&) {
        pending_.append(data);
        return data.size();
    };
    parser_.on_chunk_body(onChunk_);
    http::read_header(stream_, buffer_, parser_, ec);
    if (!ec) {
        status_ = static_cast<int>(parser_.get().result_int());
    }
}

std::optional<std::string> StreamedCheck::NextLine(std::chrono::milliseconds wait) {
    stream_.expires_after(wait);
    while (pending_.find('\n') == std::string::npos) {
        if (status_ == 0 || parser_.is_done()) {
            return std::nullopt;
        }
        beast::error_code ec;
        http::read_some(stream_, buffer_, parser_, ec);
        if (ec) {
            return std::nullopt;
        }
    }
    const std::size_t end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
}

void StreamedCheck::Disconnect() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
}

}  // namespace kalvora::test
