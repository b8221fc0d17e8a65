#pragma once
// The bootstrap table in use, swapped whole when a newer copy arrives. Lookups take a reference
// to the current table and keep it alive for as long as they need it.

#include "service/rdap/bootstrap.h"

#include <boost/json/object.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace kalvora::service::rdap {

class BootstrapStore {
public:
    // `origin` says where the table came from ("built in", "saved copy /path", ...).
    BootstrapStore(std::shared_ptr<const Bootstrap> table, std::string origin, bool refreshing);

    // Thread-safe.
    std::shared_ptr<const Bootstrap> Current() const;
    std::string Origin() const;
    void Replace(std::shared_ptr<const Bootstrap> table, std::string origin);
    // Records a refresh attempt and what came of it ("updated", "not modified", "rejected: ...").
    void NoteRefresh(std::chrono::system_clock::time_point when, std::string outcome);

    // {"publication", "tlds", "extra_tlds", "source", "refresh": {"enabled", "last", "outcome"}}.
    boost::json::object Status() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Bootstrap> table_;
    std::string origin_;
    bool refreshing_;
    std::chrono::system_clock::time_point lastRefresh_{};
    std::string lastOutcome_;
};

// One line for the log: "publication 2026-01-30T00:00:01Z, 1195 TLDs (and 19 from the extras
// file), from built in".
std::string DescribeBootstrap(const Bootstrap& table, const std::string& origin);

}  // namespace kalvora::service::rdap
