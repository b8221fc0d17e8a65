#include "service/rdap/bootstrap.h"

#include "service/common/ascii.h"
#include "service/common/name_check.h"
#include "service/rdap/url_policy.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <map>
#include <sstream>
#include <stdexcept>

namespace kalvora::service {

// Generated from data/ by cmake/embed_text.cmake.
extern const std::string_view kIanaRdapDnsJson;
extern const std::string_view kRdapExtrasText;

Bootstrap Bootstrap::BuiltIn() {
    std::string error;
    auto table = FromJson(kIanaRdapDnsJson, false, error);
    if (!table) {
        throw std::logic_error("the built-in RDAP bootstrap does not load: " + error);
    }
    return std::move(*table);
}

std::optional<Bootstrap> Bootstrap::FromJson(std::string_view json, bool allowHttpLoopback,
                                             std::string& error) {
    boost::system::error_code ec;
    const boost::json::value root = boost::json::parse(json, ec);
    if (ec) {
        error = "bootstrap file is not JSON: " + ec.message();
        return std::nullopt;
    }
    const auto* services = root.is_object() ? root.as_object().if_contains("services") : nullptr;
    if (services == nullptr || !services->is_array()) {
        error = "bootstrap file has no \"services\" array";
        return std::nullopt;
    }
    Bootstrap table;
    if (const auto* publication = root.as_object().if_contains("publication");
        publication != nullptr && publication->is_string()) {
        table.publication_ = std::string(publication->as_string());
    }
    for (const auto& service : services->as_array()) {
        if (!service.is_array() || service.as_array().size() < 2 || !service.as_array()[0].is_array() ||
            !service.as_array()[1].is_array()) {
            error = "bootstrap service entry is not a pair of arrays";
            return std::nullopt;
        }
        std::optional<std::string> base;
        std::string plainHttp;
        for (const auto& url : service.as_array()[1].as_array()) {
            if (!url.is_string()) {
                continue;
            }
            if (!CheckBaseUrl(url.as_string(), allowHttpLoopback)) {
                base = std::string(url.as_string());
                break;
            }
            if (plainHttp.empty() && AsciiLower(url.as_string().subview().substr(0, 7)) == "http://") {
                plainHttp = std::string(url.as_string());
            }
        }
        std::shared_ptr<RdapServer> server;
        if (base) {
            server = std::make_shared<RdapServer>();
            server->base = *base;
            table.servers_.push_back(server);
        }
        for (const auto& suffix : service.as_array()[0].as_array()) {
            if (!suffix.is_string() || suffix.as_string().empty()) {
                continue;
            }
            const std::string key = AsciiLower(suffix.as_string());
            if (server) {
                server->tlds.push_back(key);
            }
            table.routes_[key] = Entry{server, plainHttp};
        }
    }
    table.fileTlds_ = table.routes_.size();
    table.DeriveCanaries({});
    return table;
}

void Bootstrap::AddExtras(const std::vector<RdapExtra>& extras) {
    NamedCanaries named;
    std::map<std::string, std::shared_ptr<RdapServer>> added;  // base -> server
    for (const auto& extra : extras) {
        if (!extra.canary.empty()) {
            named.emplace(extra.tld, extra.canary);
        }
        if (extra.base.empty() || routes_.contains(extra.tld)) {
            continue;  // IANA's file has its own answer for this TLD
        }
        auto& server = added[extra.base];
        if (!server) {
            server = std::make_shared<RdapServer>();
            server->base = extra.base;
            server->extra = true;
            servers_.push_back(server);
        }
        server->tlds.push_back(extra.tld);
        routes_[extra.tld] = Entry{server, {}};
    }
    DeriveCanaries(named);
}

void Bootstrap::DeriveCanaries(const NamedCanaries& named) {
    for (auto& server : servers_) {
        server->canary = DeriveCanary(HostOf(server->base), server->tlds, named);
    }
}

RdapRoute Bootstrap::RouteFor(std::string_view name) const {
    RdapRoute route;
    route.tld = std::string(TopLevelLabel(name));
    // Longest suffix first: the whole name, then without its first label, and so on.
    std::string_view rest = name;
    while (!rest.empty()) {
        if (auto it = routes_.find(std::string(rest)); it != routes_.end()) {
            route.server = it->second.server;
            route.plainHttpUrl = it->second.plainHttpUrl;
            return route;
        }
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return route;
}

std::vector<std::string> Bootstrap::Suffixes() const {
    std::vector<std::string> suffixes;
    suffixes.reserve(routes_.size());
    for (const auto& [suffix, entry] : routes_) {
        suffixes.push_back(suffix);
    }
    return suffixes;
}

std::optional<std::string> Bootstrap::BaseFor(std::string_view name) const {
    const RdapRoute route = RouteFor(name);
    if (!route.server) {
        return std::nullopt;
    }
    return route.server->base;
}

std::string DomainUrl(std::string_view base, std::string_view name) {
    std::string url(base);
    if (url.empty() || url.back() != '/') {
        url += '/';
    }
    url += "domain/";
    url += name;
    return url;
}

std::optional<std::vector<RdapExtra>> ParseRdapExtras(std::string_view text, std::string& error) {
    std::vector<RdapExtra> extras;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream fields(line);
        RdapExtra extra;
        std::string rest;
        if (!(fields >> extra.tld)) {
            continue;  // blank or comment only
        }
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (!(fields >> extra.base)) {
            return fail("no base URL");
        }
        fields >> extra.canary;
        if (fields >> rest) {
            return fail("more than three fields");
        }
        extra.tld = AsciiLower(extra.tld);
        extra.canary = AsciiLower(extra.canary);
        if (extra.base == "-") {
            extra.base.clear();
            if (extra.canary.empty()) {
                return fail("\"-\" needs a canary");
            }
        } else if (const auto refused = CheckBaseUrl(extra.base, false)) {
            return fail(*refused);
        }
        extras.push_back(std::move(extra));
    }
    return extras;
}

const std::vector<RdapExtra>& BuiltInRdapExtras() {
    static const std::vector<RdapExtra> extras = [] {
        std::string error;
        auto parsed = ParseRdapExtras(kRdapExtrasText, error);
        if (!parsed) {
            throw std::logic_error("the built-in RDAP extras do not load: " + error);
        }
        return std::move(*parsed);
    }();
    return extras;
}

}  // namespace kalvora::service
