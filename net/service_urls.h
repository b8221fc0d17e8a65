#pragma once
// Addresses of the availability service, built in this one place from the program's facts
// (config/kalvora_config.h: service host, product id, contact address; config/service_paths.h: the
// paths and parameters of the app's protocol).

#include <string>
#include <string_view>

namespace kalvora::net {

std::string ServiceHost();  // e.g. "127.0.0.1:8642"
// Tests point the program at a fixture server with this; an empty host restores the built-in one.
// Not thread-safe: call it before any request is made.
void SetServiceHostForTesting(std::string host);
std::string UserAgent();  // maker and product name, " - ", ServiceHost(): "Zembrit Kalvora - 127.0.0.1:8642"

// Percent-encodes every byte of a UTF-8 text except letters, digits, '-', '.', '_' and '~',
// so that the text can stand as one query value.
std::string EncodeQueryValue(std::string_view value);

// The number that goes with every query ("r"): a uniform draw from 0 to 31999 from a generator seeded
// from the clock just before. The service ignores it; it keeps caches on the way from answering.
int DrawQueryNumber();

// "http://HOST/whois/c.php?url=NAME&r=R" with NAME percent-encoded.
std::string AvailabilityUrl(std::string_view name, int random);
// "http://HOST/whois/v.php?app=PRODUCT&r=R" (PRODUCT: the product id, "kalvora").
std::string VersionUrl(int random);
// "http://HOST/services/whois?domain=NAME" with NAME percent-encoded.
std::string WhoisPageUrl(std::string_view name);
// "http://" + name, unchanged.
std::string SiteUrl(std::string_view name);
// "http://HOST/products/PRODUCT".
std::string ProductPageUrl();
// "http://HOST/".
std::string HomePageUrl();
// "http://HOST/tlds": the TLDs the service knows, as JSON.
std::string TldsUrl();
// "mailto:" + the contact address.
std::string MailtoUrl();

}  // namespace kalvora::net
