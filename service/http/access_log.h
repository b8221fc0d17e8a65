#pragma once
// One line per request, in the common log format with the time taken appended (written to the
// log sink, LogDescriptor(), through AccessLogQueue).

#include <chrono>
#include <string>
#include <string_view>

namespace kalvora::service::http {

// `peer - - [time] "METHOD TARGET" status bytes millis`; bytes outside printable ASCII and the
// characters " and \ in method and target are written as \xHH, so a line is always one line.
std::string AccessLine(std::string_view peer, std::string_view method, std::string_view target,
                       unsigned status, std::size_t bytes, std::chrono::system_clock::time_point when,
                       std::chrono::steady_clock::duration took);

}  // namespace kalvora::service::http
