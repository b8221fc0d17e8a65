#include "service/http/pages.h"

#include "service/whois/whois_answer.h"

#include "config/kalvora_config.h"
#include "config/service_paths.h"

namespace kalvora::service::http {

namespace {

std::string Head(std::string_view title) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title></head>\n<body>\n";
}

const char* const kFoot = "</body></html>\n";

std::string ContactParagraph(std::string_view contactEmail) {
    const std::string email = HtmlEscape(contactEmail);
    return "<p>Contact: <a href=\"mailto:" + email + "\">" + email + "</a></p>\n";
}

void Row(std::string& out, std::string_view label, std::string_view value) {
    if (!value.empty()) {
        out += "<tr><th>" + HtmlEscape(label) + "</th><td>" + HtmlEscape(value) + "</td></tr>\n";
    }
}

void ListRow(std::string& out, std::string_view label, const std::vector<std::string>& values) {
    if (values.empty()) {
        return;
    }
    out += "<tr><th>" + HtmlEscape(label) + "</th><td>";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += (i == 0 ? "" : "<br>") + HtmlEscape(values[i]);
    }
    out += "</td></tr>\n";
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string HomePage(std::string_view contactEmail, std::string_view latestVersion) {
    const std::string product(kalvora::config::kProductName);
    return Head(product) + "<h1>" + product +
           "</h1>\n<p>Find internet domain names that are still free.</p>\n" + "<p><a href=\"" +
           std::string(kalvora::config::paths::kProductPage) + "\">" + product + " " +
           HtmlEscape(latestVersion) + "</a></p>\n" + ContactParagraph(contactEmail) + kFoot;
}

std::string ProductPage(std::string_view contactEmail, std::string_view latestVersion) {
    const std::string product(kalvora::config::kProductName);
    return Head(product + " " + std::string(latestVersion)) + "<h1>" + product + " " +
           HtmlEscape(latestVersion) +
           "</h1>\n<p>Collect candidate domain names and check which are free. "
           "Answers come from the registries themselves.</p>\n" +
           ContactParagraph(contactEmail) + kFoot;
}

std::string NotFoundPage() {
    return Head("Not found") + "<h1>Not found</h1>\n" + kFoot;
}

std::string WhoisPage(std::string_view query, std::string_view name, const Verdict& verdict) {
    const std::string shown(name.empty() ? query : name);
    std::string out = Head("Whois " + shown);
    out += "<h1>" + HtmlEscape(shown) + "</h1>\n";
    switch (verdict.state) {
        case Availability::Free:
            out += "<p class=\"free\">" + HtmlEscape(shown) + " is available.</p>\n";
            break;
        case Availability::Unknown:
            out += "<p class=\"unknown\">Could not tell whether " + HtmlEscape(shown) +
                   " is free: " + HtmlEscape(verdict.reason) + "</p>\n";
            break;
        case Availability::Taken: {
            if (verdict.format == BodyFormat::WhoisText) {
                // No structured data over WHOIS: the server's own text, made displayable and escaped.
                out += "<p class=\"taken\">" + HtmlEscape(shown) +
                       " is registered.</p>\n<pre class=\"whois\">" +
                       HtmlEscape(whois::DisplayableWhoisText(verdict.body)) + "</pre>\n";
                break;
            }
            const rdap::Registration data = rdap::ReadRegistration(verdict.body);
            out += "<p class=\"taken\">" + HtmlEscape(shown) + " is registered.</p>\n<table>\n";
            Row(out, "Registrar", data.registrar);
            Row(out, "Created", data.created);
            Row(out, "Expires", data.expires);
            Row(out, "Last changed", data.changed);
            ListRow(out, "Status", data.statuses);
            ListRow(out, "Name servers", data.nameServers);
            out += "</table>\n";
            if (!data.links.empty()) {
                out += "<ul>\n";
                for (const rdap::Link& link : data.links) {
                    out += "<li><a href=\"" + HtmlEscape(link.href) + "\" rel=\"nofollow noreferrer\">" +
                           HtmlEscape(link.rel.empty() ? link.href : link.rel + ": " + link.href) +
                           "</a></li>\n";
                }
                out += "</ul>\n";
            }
            break;
        }
    }
    if (!verdict.source.empty()) {
        out += "<p class=\"source\">Source: " + HtmlEscape(verdict.source) + "</p>\n";
    }
    return out + kFoot;
}

}  // namespace kalvora::service::http
