#pragma once
// The JSON of GET /status, put together from sections that each part of the service contributes
// ("bootstrap", "registries", ...). Sections are added while the service is assembled and are
// read on the HTTP threads, so each section function must be thread-safe.

#include "service/common/time_text.h"

#include <boost/json/value.hpp>

#include <chrono>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kalvora::service::http {

class StatusReport {
public:
    using Section = std::function<boost::json::value()>;

    // Adds a top-level member `key` whose value `section` computes at each request. Call before
    // the service starts serving.
    void Add(std::string key, Section section);

    // {"key": section(), ...} in the order the sections were added.
    boost::json::object Collect() const;
    // Collect() serialised, with a line end. Every string is escaped by the serialiser.
    std::string Render() const;

private:
    std::vector<std::pair<std::string, Section>> sections_;
};

}  // namespace kalvora::service::http
