#include "service/access_log.h"

#include <cstdio>
#include <ctime>

namespace kalvora::service {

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
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%d/%b/%Y:%H:%M:%S +0000", &tm);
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
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    char took_text[32];
    std::snprintf(took_text, sizeof took_text, "%.3fms", ms);
    line += took_text;
    line += '\n';
    return line;
}

void WriteAccessLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace kalvora::service
