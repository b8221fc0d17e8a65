#pragma once
// Keeps the bootstrap current: at start the last good copy saved on disk (or the built-in one
// when that is newer), then a download from IANA's published URL at once and every 24 hours,
// with HTTP caching (If-None-Match / If-Modified-Since). Downloads run on the registry worker,
// so they never delay start-up or an answer.

#include "service/common/log.h"
#include "service/rdap/bootstrap_store.h"
#include "service/rdap/curl_worker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kalvora::service::rdap {

inline constexpr const char* kIanaRdapBootstrapUrl = "https://data.iana.org/rdap/dns.json";

struct RefreshOptions {
    std::string url = kIanaRdapBootstrapUrl;
    // The last good copy; "<copyPath>.meta" keeps the ETag and Last-Modified it came with.
    std::string copyPath;
    // IANA publishes changes a few times a month; once a day keeps us at most a day behind.
    std::chrono::seconds interval{std::chrono::hours(24)};
    bool allowHttpLoopback = false;
    // IANA's file is about 70 KB; room for it to grow many times over, and a cap on a bad server.
    std::size_t maxBody = 8u << 20;
};

// The table to start with: the saved copy at `copyPath` when it loads, lists at least half as
// many TLDs as the built-in one and is not older than it; else the built-in table. The extras
// are added to either.
std::unique_ptr<BootstrapStore> OpenBootstrapStore(const std::string& copyPath, bool allowHttpLoopback,
                                                   const std::vector<RdapExtra>& extras, bool refreshing);

// A file dated further ahead of our clock than this cannot be genuine (IANA dates a file when it
// publishes it); a day leaves room for a clock that is a little behind.
inline constexpr std::chrono::hours kLongestPublicationLead{24};

// Why `candidate` must not replace `inUse`, or nothing when it may: it has no RFC 3339
// publication time, is dated more than a day after `now`, was published before the table in
// use, lists under half as many TLDs, or keeps under half of the TLDs in use.
std::optional<std::string> RejectReason(const Bootstrap& candidate, const Bootstrap& inUse,
                                        std::chrono::system_clock::time_point now);

class BootstrapRefresher {
public:
    BootstrapRefresher(CurlWorker& worker, BootstrapStore& store, std::vector<RdapExtra> extras,
                       RefreshOptions options, LogFunction log);

    // The first refresh at once, then one every interval.
    void Start();
    // Thread-safe: one refresh now; `done` gets its outcome on the worker thread.
    void RefreshNow(std::function<void(const std::string& outcome)> done = {});

private:
    struct Validators {
        std::string etag;
        std::string lastModified;
    };
    void Run(std::function<void(const std::string&)> done);
    std::string Accept(const FetchResult& result);
    Validators ReadValidators() const;
    bool SaveCopy(const std::string& body, const Validators& validators, std::string& error) const;

    CurlWorker& worker_;
    BootstrapStore& store_;
    std::vector<RdapExtra> extras_;
    RefreshOptions options_;
    LogFunction log_;
    bool running_ = false;  // worker thread only
};

}  // namespace kalvora::service::rdap
