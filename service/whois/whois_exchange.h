#pragma once
// One WHOIS exchange on port 43: connect, send the query and CR LF, read until the server closes.
// Runs on an io_context with asynchronous operations only, so the threads that run it never wait
// on the network.

#include "service/whois/whois_answer.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kalvora::service::whois {

struct WhoisExchangeOptions {
    std::chrono::milliseconds timeout{10000};        // the whole exchange
    std::chrono::milliseconds connectTimeout{5000};  // resolving and connecting
    // Real answers in public fixtures are under 10 KB; 64 KiB leaves room for long disclaimers
    // and bounds what an endless answer can take.
    std::size_t maxBytes = 64 * 1024;
};

// Sends `query` + CR LF to host:port and calls `done` once, on one of `io`'s threads, with the
// bytes received and how the exchange ended.
void RunWhoisExchange(boost::asio::io_context& io, const std::string& host, std::uint16_t port,
                      const std::string& query, const WhoisExchangeOptions& options,
                      std::function<void(WhoisReply)> done);

}  // namespace kalvora::service::whois
