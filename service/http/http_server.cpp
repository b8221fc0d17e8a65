#include "service/http/http_server.h"

#include "service/common/log.h"
#include "service/http/access_log.h"

#include "config/kalvora_config.h"

#include <sys/resource.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace kalvora::service::http {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::uint32_t kHeaderLimit = 8 * 1024;
// How long a closing connection may still send before it is cut: enough for a refused request's
// body already on its way, short enough that a client cannot keep it open.
constexpr std::chrono::seconds kLingerLimit{2};

class Session;
// The ReplyStream of a session's streamed reply (defined after Session).
std::shared_ptr<ReplyStream> StreamOf(std::shared_ptr<Session> session);

}  // namespace

struct HttpServer::Connections {
    mutable std::mutex mutex;
    std::unordered_map<const void*, std::weak_ptr<Session>> open;  // guarded by mutex
    std::atomic<bool> closing{false};
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Router& router, const ServerOptions& options, AccessLogQueue* log,
            RequestCounters& requests, std::shared_ptr<HttpServer::Connections> connections)
        : stream_(std::move(socket)),
          router_(router),
          options_(options),
          log_(log),
          requests_(requests),
          connections_(std::move(connections)) {
        boost::system::error_code ec;
        const auto endpoint = stream_.socket().remote_endpoint(ec);
        peer_ = ec ? "-" : endpoint.address().to_string();
        if (!ec) {
            peerAddress_ = endpoint.address();
        }
    }
    ~Session() {
        std::lock_guard lock(connections_->mutex);
        connections_->open.erase(this);
    }

    void Start() {
        {
            std::lock_guard lock(connections_->mutex);
            connections_->open.emplace(this, weak_from_this());
        }
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
    }

    // The server is closing: a connection waiting for its next request closes now; one with a
    // request under way closes after its reply.
    void CloseIfIdle() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->busy_) {
                self->Close();
            }
        });
    }

private:
    void Read() {
        if (connections_->closing) {
            Close();
            return;
        }
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        // Only the header is read: a body is refused (GET, HEAD) or never read (other methods). No
        // limit here, so that the header of a request with a body is still seen whole.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(options_.clientTimeout);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec) {
            if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
                ec != asio::error::connection_reset && ec != asio::error::operation_aborted) {
                BadRequest();
                return;
            }
            Close();
            return;
        }
        const http::verb method = parser_->get().method();
        const bool getOrHead = method == http::verb::get || method == http::verb::head;
        if (getOrHead && !parser_->is_done()) {
            BadRequest();  // a GET or HEAD with a body
            return;
        }
        started_ = std::chrono::steady_clock::now();
        busy_ = true;
        if (!getOrHead) {
            if (const auto limit =
                    router_.BodyLimit(parser_->get().method_string(), parser_->get().target())) {
                ReadBody(*limit);
                return;
            }
        }
        request_ = parser_->release();
        // Another method's body is never read: answer and close.
        keepAlive_ = getOrHead && request_.keep_alive();
        Route({});
    }

    // Hands the request to the router; its reply is written on this connection's strand.
    void Route(std::string body, bool tooLarge = false) {
        stream_.expires_never();  // waiting for a registry is bounded by the registry client
        Request request{request_.method_string(), request_.target(), request_[http::field::content_type],
                        std::move(body), tooLarge};
        if (peerAddress_) {
            // Several X-Forwarded-For fields read as one list in their order: the last hop is in the last.
            std::string_view forwardedFor;
            const auto [first, last] = request_.equal_range("X-Forwarded-For");
            for (auto field = first; field != last; ++field) {
                forwardedFor = field->value();
            }
            request.client = BudgetedClient(*peerAddress_, forwardedFor, options_.clients);
        }
        router_.Handle(std::move(request), [self = shared_from_this()](Reply reply) {
            asio::dispatch(self->stream_.get_executor(),
                           [self, reply = std::move(reply)]() mutable { self->Write(std::move(reply)); });
        });
    }

    // Reads a body of at most `limit` bytes (a longer one is refused unread), within the client's
    // time limit, answering "100 Continue" first when the client waits for it.
    void ReadBody(std::size_t limit) {
        const auto length = parser_->content_length();
        if (length && *length > limit) {
            TooLarge(parser_->release());
            return;
        }
        if (parser_->is_done()) {  // no body at all
            request_ = parser_->release();
            keepAlive_ = request_.keep_alive();
            Route({});
            return;
        }
        bodyParser_.emplace(std::move(*parser_));
        bodyParser_->body_limit(limit);
        stream_.expires_after(options_.clientTimeout);
        if (beast::iequals(bodyParser_->get()[http::field::expect], "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec) {
                                      self->Close();
                                      return;
                                  }
                                  self->ReadBodyNow();
                              });
            return;
        }
        ReadBodyNow();
    }

    void ReadBodyNow() {
        http::async_read(
            stream_, buffer_, *bodyParser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnBody(ec); });
    }

    void OnBody(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            http::request<http::string_body> head = bodyParser_->release();
            head.body().clear();
            TooLarge(http::request<http::empty_body>(std::move(head.base())));
            return;
        }
        if (ec) {
            Close();  // the client went away or was too slow sending its body
            return;
        }
        http::request<http::string_body> full = bodyParser_->release();
        std::string body = std::move(full.body());
        request_ = http::request<http::empty_body>(std::move(full.base()));
        keepAlive_ = request_.keep_alive();
        Route(std::move(body));
    }

    // The router answers a body over its limit; the connection closes after that answer, since the
    // rest of the body is never read.
    void TooLarge(http::request<http::empty_body> head) {
        request_ = std::move(head);
        keepAlive_ = false;
        Route({}, true);
    }

    // The request line and header as far as they were read, so the log line shows them.
    void BadRequest() {
        request_ = {};
        if (parser_->is_header_done()) {
            request_ = parser_->release();
        }
        started_ = std::chrono::steady_clock::now();
        busy_ = true;
        keepAlive_ = false;
        Write(Reply{400, "text/plain; charset=utf-8", "bad request\n", {}});
    }

    void Write(Reply reply) {
        if (connections_->closing) {
            keepAlive_ = false;
        }
        if (reply.stream) {
            WriteStreamHead(std::move(reply));
            return;
        }
        response_ = {};
        response_.version(11);
        response_.result(reply.status);
        response_.set(http::field::server, kalvora::config::kServiceProgram);
        response_.set(http::field::content_type, reply.contentType);
        response_.set(http::field::cache_control, "no-store");
        if (!reply.allow.empty()) {
            response_.set(http::field::allow, reply.allow);
        }
        if (reply.retryAfter.count() > 0) {
            response_.set(http::field::retry_after, std::to_string(reply.retryAfter.count()));
        }
        bytes_ = reply.body.size();
        response_.body() = std::move(reply.body);
        response_.keep_alive(keepAlive_);
        response_.prepare_payload();
        if (request_.method() == http::verb::head) {
            response_.body().clear();  // the header keeps the length of the GET answer
        }
        stream_.expires_after(options_.clientTimeout);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnWrite(ec);
        });
    }

    // A streamed reply: the header now, then each piece the stream is given as one chunk, then
    // the last chunk once it has ended. Pieces given while a chunk is on its way go out together.
    void WriteStreamHead(Reply reply) {
        streamHead_ = {};
        streamHead_.version(11);
        streamHead_.result(reply.status);
        streamHead_.set(http::field::server, kalvora::config::kServiceProgram);
        streamHead_.set(http::field::content_type, reply.contentType);
        streamHead_.set(http::field::cache_control, "no-store");
        streamHead_.keep_alive(keepAlive_);
        streamHead_.chunked(true);
        response_.result(reply.status);  // for the access log
        bytes_ = 0;
        {
            std::lock_guard lock(streamMutex_);
            streamQueued_.clear();
            streamEnded_ = false;
            streamGone_ = false;
            streamBusy_ = true;  // until the header is out
        }
        streamSerializer_.emplace(streamHead_);
        stream_.expires_after(options_.clientTimeout);
        http::async_write_header(
            stream_, *streamSerializer_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnStreamWritten(ec); });
        reply.stream(StreamOf(shared_from_this()));
    }

    void OnStreamWritten(beast::error_code ec) {
        stream_.expires_never();  // the next piece may wait for a registry
        if (ec) {
            std::lock_guard lock(streamMutex_);
            streamGone_ = true;
            streamQueued_.clear();
            streamDrained_ = nullptr;
        }
        if (ec) {
            OnWrite(ec);  // logs the reply as far as it went, and closes
            return;
        }
        FlushStream();
    }

    void FlushStream() {
        bool last = false;
        std::function<void()> drained;
        {
            std::lock_guard lock(streamMutex_);
            streamOut_.clear();
            streamOut_.swap(streamQueued_);
            if (streamOut_.empty()) {
                if (!streamEnded_) {
                    streamBusy_ = false;
                    drained = streamDrained_;
                } else {
                    last = true;
                    streamDrained_ = nullptr;
                }
            }
        }
        if (drained) {
            drained();
            return;
        }
        if (streamOut_.empty() && !last) {
            return;
        }
        stream_.expires_after(options_.clientTimeout);
        if (last) {
            asio::async_write(stream_, http::make_chunk_last(),
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  self->stream_.expires_never();
                                  self->OnWrite(ec);
                              });
            return;
        }
        bytes_ += streamOut_.size();
        asio::async_write(
            stream_, http::make_chunk(asio::buffer(streamOut_)),
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnStreamWritten(ec); });
    }

public:
    // The ReplyStream side, called from any thread.
    bool StreamWrite(std::string text) {
        {
            std::lock_guard lock(streamMutex_);
            if (streamGone_) {
                return false;
            }
            streamQueued_ += text;
            if (streamBusy_) {
                return true;
            }
            streamBusy_ = true;
        }
        asio::post(stream_.get_executor(), [self = shared_from_this()] { self->FlushStream(); });
        return true;
    }

    std::size_t StreamBacklog() const {
        std::lock_guard lock(streamMutex_);
        return streamQueued_.size() + streamOut_.size();
    }

    void StreamEnd() {
        {
            std::lock_guard lock(streamMutex_);
            streamEnded_ = true;
            if (streamGone_ || streamBusy_) {
                return;
            }
            streamBusy_ = true;
        }
        asio::post(stream_.get_executor(), [self = shared_from_this()] { self->FlushStream(); });
    }

    void StreamOnDrained(std::function<void()> drained) {
        std::lock_guard lock(streamMutex_);
        streamDrained_ = streamGone_ ? nullptr : std::move(drained);
    }

    // The server is being destroyed: whatever still streams to this connection is given up, and the
    // stream's producer is let go (it holds this session, and this session holds it).
    void DropStream() {
        std::function<void()> drained;
        std::lock_guard lock(streamMutex_);
        streamGone_ = true;
        drained.swap(streamDrained_);
    }

private:
    void OnWrite(beast::error_code ec) {
        busy_ = false;
        requests_.Count(request_.target(), response_.result_int());
        if (log_ != nullptr) {
            const std::string_view method = request_.method_string();
            log_->Submit(AccessLine(peer_, method.empty() ? "-" : method,
                                    request_.target().empty() ? "-" : request_.target(),
                                    response_.result_int(), bytes_, std::chrono::system_clock::now(),
                                    std::chrono::steady_clock::now() - started_));
        }
        if (ec) {
            Close();
            return;
        }
        if (!keepAlive_) {
            CloseAfterReply();
            return;
        }
        Read();
    }

    // Closing at once with unread bytes (the body of a refused request) would send a reset that can
    // destroy the reply before the client reads it: stop sending, read and drop what still comes
    // for a moment, then close.
    void CloseAfterReply() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLingerLimit);
        Discard();
    }

    void Discard() {
        stream_.async_read_some(asio::buffer(discard_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) {
                                        self->Close();
                                    } else {
                                        self->Discard();
                                    }
                                });
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    Router& router_;
    ServerOptions options_;
    AccessLogQueue* log_;
    RequestCounters& requests_;
    std::shared_ptr<HttpServer::Connections> connections_;
    beast::flat_buffer buffer_{kHeaderLimit};
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::optional<http::request_parser<http::string_body>> bodyParser_;
    http::request<http::empty_body> request_;
    http::response<http::string_body> response_;
    // A streamed reply: its header, and the pieces waiting (written by any thread, so guarded).
    http::response<http::empty_body> streamHead_;
    std::optional<http::response_serializer<http::empty_body>> streamSerializer_;
    mutable std::mutex streamMutex_;
    std::string streamQueued_;  // given and not yet on its way
    std::string streamOut_;     // the chunk on its way (read under the mutex only for its size)
    bool streamBusy_ = false;   // a flush is posted or a write is under way
    bool streamEnded_ = false;
    bool streamGone_ = false;  // the client went away: nothing more is queued
    std::function<void()> streamDrained_;
    std::string peer_;
    std::optional<asio::ip::address> peerAddress_;  // none when the socket could not tell
    std::array<char, 4096> discard_{};
    bool keepAlive_ = false;
    bool busy_ = false;  // a request read and not yet answered
    std::size_t bytes_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

class SessionStream : public ReplyStream {
public:
    explicit SessionStream(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    bool Write(std::string text) override { return session_->StreamWrite(std::move(text)); }
    std::size_t Backlog() const override { return session_->StreamBacklog(); }
    void End() override { session_->StreamEnd(); }
    void OnDrained(std::function<void()> drained) override { session_->StreamOnDrained(std::move(drained)); }

private:
    std::shared_ptr<Session> session_;
};

std::shared_ptr<ReplyStream> StreamOf(std::shared_ptr<Session> session) {
    return std::make_shared<SessionStream>(std::move(session));
}

// The sessions still open, held so that they stay alive while they are told something.
std::vector<std::shared_ptr<Session>> OpenSessions(HttpServer::Connections& connections) {
    std::vector<std::shared_ptr<Session>> open;
    std::lock_guard lock(connections.mutex);
    for (const auto& [key, weak] : connections.open) {
        if (auto session = weak.lock()) {
            open.push_back(std::move(session));
        }
    }
    return open;
}

bool OutOfDescriptors(const boost::system::error_code& ec) {
    if (ec.category() != asio::error::get_system_category()) {
        return false;
    }
    const int code = ec.value();
    return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

}  // namespace

HttpServer::HttpServer(asio::io_context& io, Router& router, ServerOptions options)
    : io_(io),
      router_(router),
      options_(options),
      acceptor_(asio::make_strand(io)),
      acceptRetry_(acceptor_.get_executor()),
      log_(options.accessLog ? std::make_unique<AccessLogQueue>(LogDescriptor()) : nullptr),
      connections_(std::make_shared<Connections>()) {}

HttpServer::~HttpServer() {
    for (const auto& session : OpenSessions(*connections_)) {
        session->DropStream();
    }
}

bool HttpServer::Listen(const std::string& host, std::uint16_t port, std::string& error) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        error = "cannot listen on \"" + host + "\": not an IP address";
        return false;
    }
    const tcp::endpoint endpoint(address, port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) {
        acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor_.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    return true;
}

bool HttpServer::Adopt(int listeningSocket, std::string& error) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(listeningSocket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = std::string("cannot use the passed socket: ") + std::strerror(errno);
        return false;
    }
    boost::system::error_code ec;
    acceptor_.assign(local.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), listeningSocket, ec);
    if (ec) {
        error = "cannot use the passed socket: " + ec.message();
        return false;
    }
    return true;
}

std::string HttpServer::Address() const {
    boost::system::error_code ec;
    const tcp::endpoint local = acceptor_.local_endpoint(ec);
    const std::string host = local.address().to_string();
    return (local.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(local.port());
}

std::uint16_t HttpServer::Port() const {
    boost::system::error_code ec;
    return acceptor_.local_endpoint(ec).port();
}

void HttpServer::StartAccepting() {
    asio::dispatch(acceptor_.get_executor(), [this] { Accept(); });
}

void HttpServer::Accept() {
    acceptor_.async_accept(asio::make_strand(io_), [this](boost::system::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) {
            return;
        }
        if (OutOfDescriptors(ec)) {
            // The pending connection stays in the backlog; retrying at once would fail the same way
            // thousands of times a second.
            acceptBackoffs_.fetch_add(1, std::memory_order_relaxed);
            acceptRetry_.expires_after(kAcceptBackoff);
            acceptRetry_.async_wait([this](boost::system::error_code waited) {
                if (!waited && acceptor_.is_open()) {
                    Accept();
                }
            });
            return;
        }
        if (!ec) {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Session>(std::move(socket), router_, options_, log_.get(), requests_,
                                      connections_)
                ->Start();
        }
        Accept();
    });
}

void HttpServer::Close() {
    asio::dispatch(acceptor_.get_executor(), [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        acceptRetry_.cancel();
    });
    connections_->closing = true;
    for (const auto& session : OpenSessions(*connections_)) {
        session->CloseIfIdle();
    }
}

std::size_t HttpServer::OpenConnections() const {
    std::lock_guard lock(connections_->mutex);
    return connections_->open.size();
}

std::uint64_t RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur;
}

}  // namespace kalvora::service::http
