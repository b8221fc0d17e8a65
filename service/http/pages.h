#pragma once
// The HTML pages of the service. Every value that comes from a query or a registry is escaped.

#include "service/common/verdict.h"
#include "service/rdap/registration.h"

#include <string>
#include <string_view>

namespace kalvora::service::http {

// Escapes & < > " ' so that the text is safe in element content and in quoted attributes.
std::string HtmlEscape(std::string_view text);

std::string HomePage(std::string_view contactEmail, std::string_view latestVersion);
std::string ProductPage(std::string_view contactEmail, std::string_view latestVersion);
std::string NotFoundPage();

// The whois page for `query` (as given); `name` is its normalised form or empty when refused. A
// taken verdict's body is read as its format says: RDAP JSON, or the raw WHOIS answer shown in a
// <pre>.
std::string WhoisPage(std::string_view query, std::string_view name, const Verdict& verdict);

}  // namespace kalvora::service::http
