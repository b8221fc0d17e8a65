#include "service/http/access_log.h"

#include <ctime>

namespace kalvora::service::http {

namespace {
void AppendSafe(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}
}  // namespace

std::string AccessLine(std::string_view peer, std::string_view method, std::string_view target,
                       unsigned status, std::size_t bytes, std::chrono::system_clock::time_point when,
                       std::chrono::steady_clock::duration took) {
    // The time text changes once a second: each thread formats it only then.
    thread_local std::time_t stampSecond = -1;
    thread_local char stamp[40] = {};
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    if (t != stampSecond) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::strftime(stamp, sizeof stamp, "%d/%b/%Y:%H:%M:%S +0000", &tm);
        stampSecond = t;
    }
    std::string line;
    line.reserve(96 + target.size());
    AppendSafe(line, peer);
    line += " - - [";
    line += stamp;
    line += "] \"";
    AppendSafe(line, method);
    line += ' ';
    AppendSafe(line, target);
    line += "\" " + std::to_string(status) + ' ' + std::to_string(bytes) + ' ';
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    const std::string fraction = std::to_string(1000 + micros % 1000);  // "1xyz": three digits after the '1'
    line += std::to_string(micros / 1000) + '.' + fraction.substr(1) + "ms\n";
    return line;
}

}  // namespace kalvora::service::http
