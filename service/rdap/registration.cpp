#include "service/rdap/registration.h"

#include "service/common/ascii.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>

namespace kalvora::service::rdap {

namespace {

namespace json = boost::json;

std::string StringAt(const json::object& object, std::string_view key) {
    const auto* value = object.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->as_string()) : std::string();
}

const json::array* ArrayAt(const json::object& object, std::string_view key) {
    const auto* value = object.if_contains(key);
    return value != nullptr && value->is_array() ? &value->as_array() : nullptr;
}

bool HasRole(const json::object& entity, std::string_view role) {
    const auto* roles = ArrayAt(entity, "roles");
    return roles != nullptr && std::any_of(roles->begin(), roles->end(), [&](const json::value& r) {
               return r.is_string() && r.as_string() == role;
           });
}

// The "fn" property of a jCard: ["vcard", [["fn", {}, "text", "Name"], ...]].
std::string FormattedName(const json::object& entity) {
    const auto* card = ArrayAt(entity, "vcardArray");
    if (card == nullptr || card->size() < 2 || !(*card)[1].is_array()) {
        return {};
    }
    for (const auto& property : (*card)[1].as_array()) {
        if (property.is_array() && property.as_array().size() >= 4 && property.as_array()[0].is_string() &&
            property.as_array()[0].as_string() == "fn" && property.as_array()[3].is_string()) {
            return std::string(property.as_array()[3].as_string());
        }
    }
    return {};
}

bool IsWebLink(std::string_view href) {
    auto startsWith = [&](std::string_view prefix) {
        return href.size() > prefix.size() && EqualsIgnoreCase(href.substr(0, prefix.size()), prefix);
    };
    return startsWith("https://") || startsWith("http://");
}

void ReadEvents(const json::object& domain, Registration& out) {
    const auto* events = ArrayAt(domain, "events");
    if (events == nullptr) {
        return;
    }
    for (const auto& event : *events) {
        if (!event.is_object()) {
            continue;
        }
        const std::string action = StringAt(event.as_object(), "eventAction");
        const std::string date = StringAt(event.as_object(), "eventDate");
        if (action == "registration") {
            out.created = date;
        } else if (action == "expiration") {
            out.expires = date;
        } else if (action == "last changed") {
            out.changed = date;
        }
    }
}

}  // namespace

Registration ReadRegistration(std::string_view rdapJson) {
    Registration out;
    boost::system::error_code ec;
    const json::value root = json::parse(rdapJson, ec);
    if (ec || !root.is_object()) {
        return out;
    }
    const json::object& domain = root.as_object();
    out.name = StringAt(domain, "ldhName");
    ReadEvents(domain, out);
    if (const auto* statuses = ArrayAt(domain, "status")) {
        for (const auto& status : *statuses) {
            if (status.is_string()) {
                out.statuses.emplace_back(status.as_string());
            }
        }
    }
    if (const auto* servers = ArrayAt(domain, "nameservers")) {
        for (const auto& server : *servers) {
            if (server.is_object()) {
                if (std::string name = StringAt(server.as_object(), "ldhName"); !name.empty()) {
                    out.nameServers.push_back(std::move(name));
                }
            }
        }
    }
    if (const auto* entities = ArrayAt(domain, "entities")) {
        for (const auto& entity : *entities) {
            if (entity.is_object() && HasRole(entity.as_object(), "registrar")) {
                out.registrar = FormattedName(entity.as_object());
                break;
            }
        }
    }
    if (const auto* links = ArrayAt(domain, "links")) {
        for (const auto& link : *links) {
            if (!link.is_object()) {
                continue;
            }
            std::string href = StringAt(link.as_object(), "href");
            if (IsWebLink(href)) {
                out.links.push_back({std::move(href), StringAt(link.as_object(), "rel")});
            }
        }
    }
    return out;
}

}  // namespace kalvora::service::rdap
