#include "tests/service/http_get.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kalvora::test {

HttpAnswer HttpGet(std::uint16_t port, std::string_view target, std::string_view method) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    HttpAnswer answer;
    beast::error_code ec;
    stream.expires_after(std::chrono::seconds(30));
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) {
        return answer;
    }
    http::request<http::empty_body> request(http::string_to_verb(method), std::string(target), 11);
    request.set(http::field::host, "127.0.0.1");
    request.keep_alive(false);
    http::write(stream, request, ec);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(16 * 1024 * 1024);
    if (method == "HEAD") {
        parser.skip(true);
    }
    http::read(stream, buffer, parser, ec);
    if (ec) {
        return answer;
    }
    const auto& response = parser.get();
    answer.status = static_cast<int>(response.result_int());
    answer.body = response.body();
    answer.contentType = std::string(response[http::field::content_type]);
    answer.allow = std::string(response[http::field::allow]);
    return answer;
}

std::string FirstLine(std::string_view text) {
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

}  // namespace kalvora::test
