#include "service/http/status.h"

#include <boost/json/serialize.hpp>

namespace kalvora::service::http {

void StatusReport::Add(std::string key, Section section) {
    sections_.emplace_back(std::move(key), std::move(section));
}

boost::json::object StatusReport::Collect() const {
    boost::json::object report;
    for (const auto& [key, section] : sections_) {
        report[key] = section();
    }
    return report;
}

std::string StatusReport::Render() const {
    return boost::json::serialize(Collect()) + "\n";
}

}  // namespace kalvora::service::http
