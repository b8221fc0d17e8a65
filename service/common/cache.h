#pragma once
// Answers kept in SQLite: "taken" for hours, "free" for minutes, undecided answers never.
// Reads are served from memory only; stores go to the file through a writer thread of its own
// (cache_writer.h), so no caller ever waits for the file. Rows are
// checked when read back (exact verdict text, checksum, expiry no later than now plus the lifetime
// of their kind): a damaged row is dropped and can never turn "taken" into "free". Expired answers
// are swept from memory and from the file while the service runs.

#include "service/common/cache_writer.h"
#include "service/common/verdict.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace kalvora::service {

struct CacheTimes {
    std::chrono::seconds taken{std::chrono::hours(6)};
    std::chrono::seconds free{std::chrono::minutes(10)};
    std::chrono::milliseconds sweepEvery{0};  // 0: no background sweep, only Sweep() calls
};

// Half the shorter lifetime, so an expired answer is gone at most that long after it expired;
// at least 1 s (a sweep costs a table scan) and at most 60 s.
std::chrono::milliseconds SweepInterval(const CacheTimes& times);

class Cache {
public:
    using Clock = std::chrono::system_clock;

    // Opens (creating the folder and the file when needed) the database at `path`; a damaged file
    // is moved aside and a fresh one started (see notices()). Returns nothing and sets `error`
    // only when no database can be had at `path`.
    static std::unique_ptr<Cache> Open(const std::string& path, CacheTimes times, std::string& error,
                                       CacheWriter::Limits limits = {});
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // The stored answer for `name` if it has not expired at `now`; its source reads "cache (...)".
    std::optional<Verdict> Find(const std::string& name, Clock::time_point now) const;
    // Stores a free or taken answer in memory and queues its row for the file (never waiting for
    // it); an undecided one is not stored and removes nothing.
    void Store(const std::string& name, const Verdict& verdict, Clock::time_point now);
    // Drops the answers expired at `now` from memory, then has the writer purge them from the file
    // and let it shrink, and waits for that (with the writes queued before it). Returns how many
    // were dropped from memory. Called by the sweeper thread (and tests), never on a request.
    std::size_t Sweep(Clock::time_point now);

    std::size_t Size() const;
    // Rows written, refused by the database, dropped for a full queue, and waiting.
    CacheWriteCounts WriteCounts() const { return writer_->Counts(); }
    // What opening found worth a log line: a damaged file moved aside, damaged rows dropped.
    const std::vector<std::string>& Notices() const { return notices_; }

private:
    struct Entry {
        Verdict verdict;
        Clock::time_point expires;
        std::int64_t fileExpires;  // as its row holds it (beyond `expires` when it was capped at load)
    };
    explicit Cache(CacheTimes times);
    void Load(sqlite3* db, Clock::time_point now);
    // Drops the expired answers from memory and asks the writer to purge their rows.
    std::size_t SweepMemory(Clock::time_point now, std::uint64_t& purgeTicket);
    void SweepEvery(std::chrono::milliseconds interval);

    CacheTimes times_;
    std::unique_ptr<CacheWriter> writer_;  // the file's only user once loaded
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::vector<std::string> notices_;

    std::mutex sweepMutex_;
    std::condition_variable sweepWake_;
    bool stopping_ = false;  // guarded by sweepMutex_
    std::thread sweeper_;
};

// $XDG_CACHE_HOME/kalvora/answers.sqlite, else $HOME/.cache/kalvora/answers.sqlite.
std::string DefaultCachePath();

}  // namespace kalvora::service
