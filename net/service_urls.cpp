#include "net/service_urls.h"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>

#include <chrono>
#include <random>
#include <utility>

#include "config/kalvora_config.h"
#include "config/service_paths.h"

namespace kalvora::net {

namespace paths = config::paths;

namespace {
// RFC 3986 unreserved characters: everything else is percent-encoded.
constexpr boost::urls::grammar::lut_chars kUnreserved(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");

std::string Base() {
    return "http://" + ServiceHost();
}

std::string& HostOverride() {
    static std::string host;
    return host;
}
}  // namespace

std::string ServiceHost() {
    return HostOverride().empty() ? std::string(config::kServiceHost) : HostOverride();
}
void SetServiceHostForTesting(std::string host) {
    HostOverride() = std::move(host);
}
std::string UserAgent() {
    return std::string(config::kMakerName) + " " + std::string(config::kProductName) + " - " + ServiceHost();
}

int DrawQueryNumber() {
    // A small generator: one draw per query needs no long period, and seeding a Mersenne twister
    // (624 words, then a whole twist for the first draw) cost more than the rest of the URL.
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(0, 31999)(generator);
}

std::string EncodeQueryValue(std::string_view value) {
    boost::urls::encoding_opts opts;
    opts.space_as_plus = false;
    return boost::urls::encode(value, kUnreserved, opts);
}

std::string AvailabilityUrl(std::string_view name, int random) {
    return Base() + std::string(paths::kAvailability) + '?' + std::string(paths::kAvailabilityName) + '=' +
           EncodeQueryValue(name) + '&' + std::string(paths::kQueryNumber) + '=' + std::to_string(random);
}

std::string VersionUrl(int random) {
    return Base() + std::string(paths::kVersion) + '?' + std::string(paths::kVersionProduct) + '=' +
           std::string(config::kProductId) + '&' + std::string(paths::kQueryNumber) + '=' +
           std::to_string(random);
}

std::string WhoisPageUrl(std::string_view name) {
    return Base() + std::string(paths::kWhoisPage) + '?' + std::string(paths::kWhoisPageName) + '=' +
           EncodeQueryValue(name);
}

std::string SiteUrl(std::string_view name) {
    return "http://" + std::string(name);
}
std::string ProductPageUrl() {
    return Base() + std::string(paths::kProductPage);
}
std::string HomePageUrl() {
    return Base() + std::string(paths::kHomePage);
}
std::string TldsUrl() {
    return Base() + std::string(paths::kTlds);
}
std::string MailtoUrl() {
    return "mailto:" + std::string(config::kContactEmail);
}

}  // namespace kalvora::net
