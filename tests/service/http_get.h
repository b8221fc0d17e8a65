#pragma once
// A blocking HTTP/1.1 GET against 127.0.0.1, for tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvora::test {

struct HttpAnswer {
    int status = 0;  // 0 when no answer came
    std::string body;
    std::string contentType;
    std::string allow;
};

HttpAnswer HttpGet(std::uint16_t port, std::string_view target, std::string_view method = "GET");

// The first line of a text (up to CR or LF).
std::string FirstLine(std::string_view text);

}  // namespace kalvora::test
