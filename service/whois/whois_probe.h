#pragma once
// A maintainer's check of the WHOIS table against the live servers, before a release: each server
// is asked for its canary and for one improbable name, and for every answer the probe prints which
// of the TLD's texts matched and which did not. Politely paced: one query per server at a time,
// `interval` apart; different servers are asked side by side.

#include "service/whois/whois_exchange.h"
#include "service/whois/whois_table.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace kalvora::service::whois {

struct WhoisProbeOptions {
    // Between two queries to one server: slow enough for the strictest per-minute limits we know of.
    std::chrono::milliseconds interval{10000};
    WhoisExchangeOptions exchange;
    std::string improbableLabel;  // the label asked under each TLD; empty: a random one
};

// Probes every entry of `table` (canary first, then the improbable name), writing one report block
// per TLD to `out` in table order. Returns the number of TLDs whose canary did not read as
// registered or whose improbable name did not read as not found.
int ProbeWhoisTable(const WhoisTable& table, const WhoisProbeOptions& options, std::ostream& out);

}  // namespace kalvora::service::whois
