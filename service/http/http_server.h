#pragma once
// The asynchronous HTTP/1.1 server: accepts connections, reads one request at a time with a
// size and time limit, hands it to the router and writes the reply. An idle or slow client
// holds no thread. Out of file descriptors, it pauses accepting for a moment instead of
// retrying at once. The access log is written by a thread of its own through a bounded queue.

#include "service/http/access_log_queue.h"
#include "service/http/client_identity.h"
#include "service/http/request_counters.h"
#include "service/http/router.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace kalvora::service::http {

struct ServerOptions {
    std::chrono::milliseconds clientTimeout{10000};
    bool accessLog = true;
    ClientPolicy clients;  // whose budget each request spends
};

// How long accepting pauses after running out of file descriptors: long enough that a full table
// costs a few wake-ups a second rather than a core, short enough that a freed descriptor is used
// soon.
inline constexpr std::chrono::milliseconds kAcceptBackoff{100};

class HttpServer {
public:
    HttpServer(boost::asio::io_context& io, Router& router, ServerOptions options);
    ~HttpServer();

    // Binds and listens; false with `error` set when that fails. Port 0 picks a free port.
    bool Listen(const std::string& host, std::uint16_t port, std::string& error);
    // Serves on a socket that is already listening (one passed by the service manager); the server
    // owns it from now on.
    bool Adopt(int listeningSocket, std::string& error);
    std::uint16_t Port() const;
    std::string Address() const;  // "127.0.0.1:8642", "[::1]:8642"
    void StartAccepting();
    // Stops accepting and closes idle connections; requests under way finish, and their
    // connections close after the reply.
    void Close();
    // Connections still open (an answer under way or a client still sending).
    std::size_t OpenConnections() const;

    std::uint64_t AcceptBackoffs() const { return acceptBackoffs_.load(); }
    std::uint64_t DroppedLogLines() const { return log_ ? log_->Dropped() : 0; }
    const RequestCounters& Requests() const { return requests_; }

    struct Connections;  // the open sessions, so that Close() can reach the idle ones

private:
    void Accept();

    boost::asio::io_context& io_;
    Router& router_;
    ServerOptions options_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer acceptRetry_;
    std::atomic<std::uint64_t> acceptBackoffs_{0};
    RequestCounters requests_;
    std::unique_ptr<AccessLogQueue> log_;
    std::shared_ptr<Connections> connections_;
};

// Raises the soft limit of open files to the hard limit, so the accept loop rarely meets it.
// Returns the limit now in force (0 when it cannot be read).
std::uint64_t RaiseOpenFileLimit();

}  // namespace kalvora::service::http
