#include "service/http/request_target.h"

#include <boost/url/parse.hpp>

namespace kalvora::service::http {

std::optional<std::string> RequestTarget::Param(std::string_view key) const {
    for (const auto& [name, value] : params) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<RequestTarget> ParseRequestTarget(std::string_view target) {
    const auto parsed = boost::urls::parse_origin_form(target);
    if (!parsed) {
        return std::nullopt;
    }
    RequestTarget result;
    result.path = std::string(parsed->encoded_path());
    for (const auto param : parsed->params()) {
        result.params.emplace_back(std::string(param.key), std::string(param.value));
    }
    return result;
}

}  // namespace kalvora::service::http
