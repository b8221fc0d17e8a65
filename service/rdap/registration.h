#pragma once
// The registration data of a taken name, read from the registry's RDAP domain object.

#include <string>
#include <string_view>
#include <vector>

namespace kalvora::service::rdap {

struct Link {
    std::string href;  // http(s) only
    std::string rel;
};

struct Registration {
    std::string name;
    std::string registrar;
    std::string created;
    std::string expires;
    std::string changed;
    std::vector<std::string> statuses;
    std::vector<std::string> nameServers;
    std::vector<Link> links;
};

// Best effort: fields that are missing or of the wrong type stay empty. Links whose href is not
// http or https are dropped.
Registration ReadRegistration(std::string_view rdapJson);

}  // namespace kalvora::service::rdap
