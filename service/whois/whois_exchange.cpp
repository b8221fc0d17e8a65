#include "service/whois/whois_exchange.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <memory>

namespace kalvora::service::whois {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    Exchange(asio::io_context& io, WhoisExchangeOptions options, std::function<void(WhoisReply)> done)
        : strand_(asio::make_strand(io)),
          resolver_(strand_),
          socket_(strand_),
          timer_(strand_),
          options_(options),
          done_(std::move(done)) {}

    // Starts on the exchange's own strand, so that every handler of it runs one at a time.
    void Begin(std::string host, std::uint16_t port, std::string query) {
        asio::post(strand_, [self = shared_from_this(), host = std::move(host), port,
                             query = std::move(query)] { self->Start(host, port, query); });
    }

private:
    void Start(const std::string& host, std::uint16_t port, std::string query) {
        request_ = std::move(query) + "\r\n";
        started_ = std::chrono::steady_clock::now();
        ArmTimer(options_.connectTimeout);
        resolver_.async_resolve(host, std::to_string(port),
                                [self = shared_from_this()](const boost::system::error_code& ec,
                                                            const tcp::resolver::results_type& results) {
                                    self->OnResolved(ec, results);
                                });
    }

    void ArmTimer(std::chrono::milliseconds after) {
        const auto deadline = std::min(started_ + after, started_ + options_.timeout);
        timer_.expires_at(deadline);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec) {
                self->Finish(WhoisTransport::TimedOut, "time-out");
            }
        });
    }

    void OnResolved(const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
        if (finished_) {
            return;
        }
        if (ec) {
            Finish(WhoisTransport::Unreachable, "cannot resolve the host (" + ec.message() + ")");
            return;
        }
        asio::async_connect(socket_, results,
                            [self = shared_from_this()](const boost::system::error_code& error,
                                                        const tcp::endpoint&) { self->OnConnected(error); });
    }

    void OnConnected(const boost::system::error_code& ec) {
        if (finished_) {
            return;
        }
        if (ec) {
            Finish(ec == asio::error::connection_refused ? WhoisTransport::Refused : WhoisTransport::Failed,
                   ec.message());
            return;
        }
        ArmTimer(options_.timeout);
        asio::async_write(socket_, asio::buffer(request_),
                          [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                              if (self->finished_) {
                                  return;
                              }
                              if (error) {
                                  self->Finish(WhoisTransport::Reset, error.message());
                                  return;
                              }
                              self->ReadMore();
                          });
    }

    void ReadMore() {
        socket_.async_read_some(asio::buffer(chunk_),
                                [self = shared_from_this()](const boost::system::error_code& ec,
                                                            std::size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(const boost::system::error_code& ec, std::size_t n) {
        if (finished_) {
            return;
        }
        text_.append(chunk_.data(), n);
        if (text_.size() > options_.maxBytes) {
            text_.resize(options_.maxBytes);
            Finish(WhoisTransport::TooLong, "over " + std::to_string(options_.maxBytes) + " bytes");
            return;
        }
        if (ec == asio::error::eof) {
            Finish(WhoisTransport::Closed, {});
            return;
        }
        if (ec) {
            Finish(WhoisTransport::Reset, ec.message());
            return;
        }
        ReadMore();
    }

    void Finish(WhoisTransport transport, std::string detail) {
        if (finished_) {
            return;
        }
        finished_ = true;
        boost::system::error_code ignored;
        timer_.cancel();
        resolver_.cancel();
        socket_.close(ignored);
        auto done = std::move(done_);
        done(WhoisReply{std::move(text_), transport, std::move(detail)});
    }

    asio::strand<asio::io_context::executor_type> strand_;
    tcp::resolver resolver_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    WhoisExchangeOptions options_;
    std::function<void(WhoisReply)> done_;
    std::chrono::steady_clock::time_point started_;
    std::string request_;
    std::string text_;
    std::array<char, 4096> chunk_{};
    bool finished_ = false;
};

}  // namespace

void RunWhoisExchange(boost::asio::io_context& io, const std::string& host, std::uint16_t port,
                      const std::string& query, const WhoisExchangeOptions& options,
                      std::function<void(WhoisReply)> done) {
    std::make_shared<Exchange>(io, options, std::move(done))->Begin(host, port, query);
}

}  // namespace kalvora::service::whois
