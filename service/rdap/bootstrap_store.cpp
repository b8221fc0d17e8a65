/*
 * Holds the bootstrap table behind one mutex and renders it as status JSON and as a log line.
 * Replace swaps the table and its origin under one lock, so Status cannot pair a new table with an
 * old origin. A lookup that took its pointer from Current before a swap keeps the old table alive
 * until it lets go. NoteRefresh is separate from Replace, so a rejected download can be reported
 * while the table stays. The JSON and the log line cut long lists of internal entries at the same
 * two limits.
 */
#include "service/rdap/bootstrap_store.h"
#include "service/common/time_text.h"

#include <boost/json/array.hpp>

#include <algorithm>
#include <filesystem>

namespace kalvora::service::rdap {

namespace {

// Enough to tell which entries they are; a file may list thousands.
constexpr std::size_t kInternalEntriesShown = 10;
constexpr std::size_t kTldsShownPerEntry = 10;

// The origin without the folders of a file path: /status is for anyone who can reach the port,
// and a path under the user's home folder names the user.
std::string PublicOrigin(const std::string& origin) {
    // The prefix stays and only the file name follows it: "saved copy /var/lib/x/dns.json" becomes
    // "saved copy dns.json". An origin with neither prefix comes back unchanged, so a new kind of
    // origin that holds a path needs its prefix added here.
    for (const std::string_view prefix : {"saved copy ", "file "}) {
        if (origin.starts_with(prefix)) {
            return std::string(prefix) +
                   std::filesystem::path(origin.substr(prefix.size())).filename().string();
        }
    }
    return origin;
}

boost::json::array InternalEntriesJson(const Bootstrap& table) {
    boost::json::array entries;
    const auto& internal = table.internalEntries();
    for (std::size_t i = 0; i < std::min(internal.size(), kInternalEntriesShown); ++i) {
        boost::json::array tlds;
        const auto& list = internal[i].tlds;
        for (std::size_t t = 0; t < std::min(list.size(), kTldsShownPerEntry); ++t) {
            tlds.emplace_back(list[t]);
        }
        // The full length goes out beside the shortened list, so an entry with 25 TLDs shows 10 of
        // them and a tld_count of 25.
        entries.push_back(boost::json::object{
            {"url", internal[i].url}, {"tlds", std::move(tlds)}, {"tld_count", list.size()}});
    }
    return entries;
}

}  // namespace

BootstrapStore::BootstrapStore(std::shared_ptr<const Bootstrap> table, std::string origin, bool refreshing)
    : table_(std::move(table)), origin_(std::move(origin)), refreshing_(refreshing) {}

std::shared_ptr<const Bootstrap> BootstrapStore::Current() const {
    std::lock_guard lock(mutex_);
    return table_;
}

// Locks on its own, so a Replace between a call to Current and a call to this one gives the origin
// of a newer table; Status reads both under one lock.
std::string BootstrapStore::Origin() const {
    std::lock_guard lock(mutex_);
    return origin_;
}

void BootstrapStore::Replace(std::shared_ptr<const Bootstrap> table, std::string origin) {
    std::lock_guard lock(mutex_);
    table_ = std::move(table);
    origin_ = std::move(origin);
}

void BootstrapStore::NoteRefresh(std::chrono::system_clock::time_point when, std::string outcome) {
    std::lock_guard lock(mutex_);
    lastRefresh_ = when;
    lastOutcome_ = std::move(outcome);
}

// Dereferences the table without a check, so the constructor and Replace must be given a non-null
// pointer.
boost::json::object BootstrapStore::Status() const {
    std::lock_guard lock(mutex_);
    boost::json::object status;
    status["publication"] = table_->publication();
    status["tlds"] = table_->fileTlds();
    status["extra_tlds"] = table_->size() - table_->fileTlds();
    status["source"] = PublicOrigin(origin_);
    // Entries at internal addresses are never asked; shown so that a tampered file is noticed.
    status["internal_entries"] = InternalEntriesJson(*table_);
    status["internal_entry_count"] = table_->internalEntries().size();
    boost::json::object refresh;
    refresh["enabled"] = refreshing_;
    // The epoch default stands for "no attempt yet"; the keys are still written, as null, so the
    // shape of the object does not change.
    if (lastRefresh_ != std::chrono::system_clock::time_point{}) {
        refresh["last"] = Rfc3339(lastRefresh_);
        refresh["outcome"] = lastOutcome_;
    } else {
        refresh["last"] = nullptr;
        refresh["outcome"] = nullptr;
    }
    status["refresh"] = std::move(refresh);
    return status;
}

std::string DescribeBootstrap(const Bootstrap& table, const std::string& origin) {
    std::string text = "publication " +
                       (table.publication().empty() ? std::string("unknown") : table.publication()) + ", " +
                       std::to_string(table.fileTlds()) + " TLDs";
    // size() counts the extras too: 1214 in all with 1195 from the file leaves 19.
    if (table.size() > table.fileTlds()) {
        text += " (and " + std::to_string(table.size() - table.fileTlds()) + " from the extras file)";
    }
    text += ", from " + origin;
    const auto& internal = table.internalEntries();
    if (!internal.empty()) {
        text += "; not used, at a loopback, private or link-local address:";
        for (std::size_t i = 0; i < std::min(internal.size(), kInternalEntriesShown); ++i) {
            const auto& tlds = internal[i].tlds;
            text += (i == 0 ? " " : ", ") + internal[i].url + " (";
            for (std::size_t t = 0; t < std::min(tlds.size(), kTldsShownPerEntry); ++t) {
                text += (t == 0 ? "." : " .") + tlds[t];
            }
            // With 12 TLDs the loop prints ten and this adds " and 2 more)"; with ten or fewer it
            // only closes the bracket.
            text += tlds.size() > kTldsShownPerEntry
                        ? " and " + std::to_string(tlds.size() - kTldsShownPerEntry) + " more)"
                        : std::string(")");
        }
        if (internal.size() > kInternalEntriesShown) {
            text += " and " + std::to_string(internal.size() - kInternalEntriesShown) + " more";
        }
    }
    return text;
}

}  // namespace kalvora::service::rdap
