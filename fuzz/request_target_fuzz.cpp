// The request-target parser: whatever the bytes, an accepted target is in origin form, its path is
// the target's own start, and it has no more parameters than the query has separators allow.

#include "fuzz/fuzz_check.h"
#include "service/http/request_target.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kalvora::fuzz::Require;
    const std::string_view target = kalvora::fuzz::AsText(data, size);
    const auto parsed = kalvora::service::http::ParseRequestTarget(target);
    if (!parsed) {
        return 0;
    }
    Require(!parsed->path.empty() && parsed->path.front() == '/', "the path is absolute");
    Require(target.substr(0, parsed->path.size()) == parsed->path, "the path is the target's start");
    Require(target.find('#') == std::string_view::npos, "no fragment");
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) {
        Require(parsed->path.size() == target.size() && parsed->params.empty(), "no query: the whole path");
    } else {
        Require(parsed->path.size() == question, "the path ends at the query");
        const auto separators = std::count(target.begin() + question, target.end(), '&');
        Require(parsed->params.size() == static_cast<std::size_t>(separators) + 1,
                "one parameter per '&' plus one");
    }
    for (const auto& [key, value] : parsed->params) {
        Require(parsed->Param(key).has_value(), "every parameter's key is found");
    }
    return 0;
}
