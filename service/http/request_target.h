#pragma once
// The parts of a request target ("/whois/c.php?url=aa.com&r=5") that the router looks at.
// Pure: no sockets, no state.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvora::service::http {

struct RequestTarget {
    std::string path;  // as sent: percent escapes are kept
    // The query's parameters in order, keys and values percent-decoded ('+' is a space). A key
    // without '=' has an empty value.
    std::vector<std::pair<std::string, std::string>> params;

    // The value of the first parameter named `key`.
    std::optional<std::string> Param(std::string_view key) const;
};

// Nothing when `target` is not in origin form (an absolute path with an optional query).
std::optional<RequestTarget> ParseRequestTarget(std::string_view target);

}  // namespace kalvora::service::http
