#include "tests/support/fixture_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <thread>

namespace kalvora::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

RecordedRequest Record(const http::request<http::string_body>& request) {
    RecordedRequest r;
    r.method = std::string(request.method_string());
    r.target = std::string(request.target());
    const auto mark = r.target.find('?');
    r.path = r.target.substr(0, mark);
    r.query = mark == std::string::npos ? std::string() : r.target.substr(mark + 1);
    for (const auto& field : request) {
        r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    r.userAgent = r.Header("User-Agent").value_or("");
    return r;
}

std::string ReasonPhrase(int status) {
    const auto reason = http::obsolete_reason(static_cast<http::status>(status));
    return reason.empty() ? "Status" : std::string(reason);
}

std::string Head(const Reply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
    if (reply.chunked || reply.endless) {
        head += "Transfer-Encoding: chunked\r\n";
    } else {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    return head + "\r\n";
}

std::string Chunk(std::string_view data) {
    char size[32];
    const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return std::string(size, static_cast<std::size_t>(n)) + std::string(data) + "\r\n";
}

}  // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (EqualNoCase(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::QueryValue(std::string_view key) const {
    const auto url = boost::urls::parse_origin_form(target);
    if (!url) {
        return std::nullopt;
    }
    for (const auto& param : url->params()) {
        if (param.key == key) {
            return param.has_value ? param.value : std::string();
        }
    }
    return std::nullopt;
}

Reply Reply::Text(std::string body) {
    Reply r;
    r.body = std::move(body);
    r.headers = {{"Content-Type", "text/plain"}};
    return r;
}

Reply Reply::Status(int status, std::string body, Headers headers) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

Reply Reply::Closed() {
    Reply r;
    r.closeWithoutAnswer = true;
    return r;
}

Reply Reply::Redirect(std::string location, int status) {
    Reply r;
    r.status = status;
    r.body = "<html><body>moved</body></html>";
    r.headers = {{"Location", std::move(location)}, {"Content-Type", "text/html"}};
    return r;
}

struct FixtureServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    std::map<std::string, Handler, std::less<>> scripts;
    std::vector<RecordedRequest> requests;

    std::thread thread;

    Handler Find(const std::string& path) {
        std::lock_guard lock(mutex);
        const auto it = scripts.find(path);
        return it == scripts.end() ? Handler() : it->second;
    }

    asio::awaitable<void> Pause(std::chrono::milliseconds duration) {
        if (duration.count() > 0) {
            asio::steady_timer timer(io, duration);
            co_await timer.async_wait(asio::use_awaitable);
        }
    }

    // Sends `bytes`, pausing once when the body crosses `stallAt` (counted in body bytes).
    asio::awaitable<void> SendBody(tcp::socket& socket, const Reply& reply, std::string_view bytes,
                                   std::size_t& sent) {
        if (reply.stallAfter != Reply::kNever && sent <= reply.stallAfter &&
            reply.stallAfter < sent + bytes.size()) {
            const std::size_t before = reply.stallAfter - sent;
            co_await asio::async_write(socket, asio::buffer(bytes.substr(0, before)), asio::use_awaitable);
            sent += before;
            bytes.remove_prefix(before);
            co_await Pause(reply.stallFor);
        }
        co_await asio::async_write(socket, asio::buffer(bytes), asio::use_awaitable);
        sent += bytes.size();
    }

    asio::awaitable<void> Answer(tcp::socket& socket, const Reply& reply) {
        co_await Pause(reply.delay);
        const std::string head = Head(reply);
        co_await asio::async_write(socket, asio::buffer(head), asio::use_awaitable);
        if (!reply.chunked && !reply.endless) {
            std::size_t sent = 0;
            co_await SendBody(socket, reply, reply.body, sent);
            co_return;
        }
        const std::size_t step = std::max<std::size_t>(reply.chunkSize, 1);
        do {
            for (std::size_t at = 0; at < reply.body.size(); at += step) {
                const std::string chunk = Chunk(std::string_view(reply.body).substr(at, step));
                co_await asio::async_write(socket, asio::buffer(chunk), asio::use_awaitable);
                co_await Pause(reply.chunkInterval);
            }
            if (reply.body.empty()) {
                co_await Pause(reply.chunkInterval);
            }
        } while (reply.endless);
        static constexpr std::string_view kLastChunk = "0\r\n\r\n";
        co_await asio::async_write(socket, asio::buffer(kLastChunk), asio::use_awaitable);
    }

    asio::awaitable<void> Serve(tcp::socket socket) {
        try {
            boost::beast::flat_buffer buffer;
            for (;;) {
                http::request<http::string_body> request;
                co_await http::async_read(socket, buffer, request, asio::use_awaitable);
                RecordedRequest record = Record(request);
                const Handler handler = Find(record.path);
                Reply reply;
                if (handler) {
                    reply = handler(record);
                } else {
                    reply.status = 404;
                    reply.body = "not found";
                }
                {
                    std::lock_guard lock(mutex);
                    requests.push_back(std::move(record));
                }
                if (reply.closeWithoutAnswer) {
                    break;
                }
                co_await Answer(socket, reply);
                if (!request.keep_alive()) {
                    break;
                }
            }
        } catch (const std::exception&) {
            // The client went away or sent something unreadable: drop the connection.
        }
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    asio::awaitable<void> Accept() {
        for (;;) {
            tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
            asio::co_spawn(io, Serve(std::move(socket)), asio::detached);
        }
    }
};

FixtureServer::FixtureServer() : impl_(std::make_unique<Impl>()) {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(asio::socket_base::max_listen_connections);
    impl_->port = impl_->acceptor.local_endpoint().port();
    asio::co_spawn(impl_->io, impl_->Accept(), asio::detached);
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

FixtureServer::~FixtureServer() {
    impl_->io.stop();
    impl_->thread.join();
}

std::uint16_t FixtureServer::Port() const {
    return impl_->port;
}
std::string FixtureServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(impl_->port);
}
std::string FixtureServer::Url(std::string_view target) const {
    return "http://" + HostPort() + std::string(target);
}

void FixtureServer::Script(std::string path, Reply reply) {
    Script(std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FixtureServer::Script(std::string path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts.insert_or_assign(std::move(path), std::move(handler));
}

std::vector<RecordedRequest> FixtureServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t FixtureServer::RequestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

void FixtureServer::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

}  // namespace kalvora::test
