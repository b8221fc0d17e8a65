#include "tests/service/http_get.h"

#include "tests/service/api_client.h"

namespace kalvora::test {

HttpAnswer HttpGet(std::uint16_t port, std::string_view target, std::string_view method) {
    const ApiAnswer answer = ApiRequest(port, method, target);
    return {answer.status, answer.body, answer.contentType, answer.allow};
}

std::string FirstLine(std::string_view text) {
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

}  // namespace kalvora::test
