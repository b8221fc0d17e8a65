#include "service/common/cache.h"

#include "base/cache_folder.h"
#include "config/kalvora_config.h"
#include "service/common/cache_file.h"
#include "service/common/cache_row.h"
#include "service/common/sqlite_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace kalvora::service {

namespace {

// The column's text when it is stored as text, else nothing: no column is read through a
// conversion, so a damaged type byte cannot pass for a value.
std::optional<std::string> TextColumn(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

std::optional<std::int64_t> IntegerColumn(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return sqlite3_column_int64(stmt, column);
}

long long ToSeconds(Cache::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

std::chrono::milliseconds SweepInterval(const CacheTimes& times) {
    const auto shorter =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::min(times.taken, times.free));
    return std::clamp(shorter / 2, std::chrono::milliseconds(1000), std::chrono::milliseconds(60000));
}

std::unique_ptr<Cache> Cache::Open(const std::string& path, CacheTimes times, std::string& error,
                                   CacheWriter::Limits limits) {
    std::string notice;
    sqlite3* db = OpenCacheDatabase(path, notice, error);
    if (db == nullptr) {
        return nullptr;
    }
    std::unique_ptr<Cache> cache(new Cache(times));
    if (!notice.empty()) {
        cache->notices_.push_back(std::move(notice));
    }
    cache->Load(db, Clock::now());
    cache->writer_ = std::make_unique<CacheWriter>(db, limits);
    if (times.sweepEvery > std::chrono::milliseconds::zero()) {
        cache->sweeper_ =
            std::thread([raw = cache.get(), every = times.sweepEvery] { raw->SweepEvery(every); });
    }
    return cache;
}

Cache::Cache(CacheTimes times) : times_(times) {}

Cache::~Cache() {
    {
        std::lock_guard lock(sweepMutex_);
        stopping_ = true;
    }
    sweepWake_.notify_all();
    if (sweeper_.joinable()) {
        sweeper_.join();
    }
}

// Runs before the writer starts, so it has the file to itself.
void Cache::Load(sqlite3* db, Clock::time_point now) {
    std::vector<std::int64_t> dropped;  // rowids of damaged or expired rows
    std::size_t damaged = 0;
    {
        Statement select(db,
                         "SELECT rowid, name, verdict, source, body, expires, checksum FROM cached_answers");
        std::unique_lock lock(mutex_);
        while (sqlite3_step(select.handle) == SQLITE_ROW) {
            sqlite3_stmt* row = select.handle;
            const std::int64_t rowid = sqlite3_column_int64(row, 0);
            const auto name = TextColumn(row, 1);
            const auto verdict = TextColumn(row, 2);
            const auto source = TextColumn(row, 3);
            const auto body = TextColumn(row, 4);
            const auto expires = IntegerColumn(row, 5);
            const auto checksum = IntegerColumn(row, 6);
            const bool whole = name && !name->empty() && verdict && source && body && expires && checksum &&
                               (*verdict == kTakenText || *verdict == kFreeText) &&
                               *checksum == RowChecksum(*name, *verdict, *source, *body, *expires);
            if (!whole) {
                ++damaged;
                dropped.push_back(rowid);
                continue;
            }
            const bool taken = *verdict == kTakenText;
            // A stored expiry is never trusted beyond the lifetime of its kind from now: a clock that
            // ran ahead when it was written must not keep a "free" for years.
            const auto latest = now + (taken ? times_.taken : times_.free);
            const auto stored = Clock::time_point(std::chrono::seconds(*expires));
            if (stored <= now) {
                dropped.push_back(rowid);
                continue;
            }
            Entry entry{taken ? Verdict::Taken(*source, *body) : Verdict::Free(*source),
                        std::min(stored, latest), *expires};
            entries_.insert_or_assign(*name, std::move(entry));
        }
    }
    ExecOk(db, "BEGIN IMMEDIATE");
    {
        Statement remove(db, "DELETE FROM cached_answers WHERE rowid = ?1");
        for (const std::int64_t rowid : dropped) {
            sqlite3_bind_int64(remove.handle, 1, rowid);
            remove.StepOnce();
        }
    }
    ExecOk(db, "COMMIT");
    if (damaged > 0) {
        notices_.push_back("dropped " + std::to_string(damaged) + " damaged cache row" +
                           (damaged == 1 ? "" : "s"));
    }
}

std::optional<Verdict> Cache::Find(const std::string& name, Clock::time_point now) const {
    std::shared_lock lock(mutex_);
    const auto it = entries_.find(name);
    if (it == entries_.end() || it->second.expires <= now) {
        return std::nullopt;
    }
    Verdict verdict = it->second.verdict;
    verdict.source = "cache (" + verdict.source + ")";
    // Stored at `expires` minus its lifetime, a time never later than now (see Load).
    verdict.checkedAt =
        it->second.expires - (verdict.state == Availability::Taken ? times_.taken : times_.free);
    return verdict;
}

void Cache::Store(const std::string& name, const Verdict& verdict, Clock::time_point now) {
    if (verdict.state == Availability::Unknown) {
        return;
    }
    const bool taken = verdict.state == Availability::Taken;
    const Clock::time_point expires = now + (taken ? times_.taken : times_.free);
    const std::string_view text = taken ? kTakenText : kFreeText;
    CacheRow row{name, std::string(text), verdict.source, taken ? verdict.body : std::string(),
                 ToSeconds(expires)};
    Entry entry{verdict, expires, row.expires};  // copied before the lock: bodies run to --max-body
    {
        std::unique_lock lock(mutex_);
        entries_.insert_or_assign(name, std::move(entry));
    }
    writer_->Enqueue(std::move(row));  // a full queue drops (and counts) the row; memory still answers
}

std::size_t Cache::Sweep(Clock::time_point now) {
    std::uint64_t ticket = 0;
    const std::size_t count = SweepMemory(now, ticket);
    writer_->WaitForPurge(ticket);
    return count;
}

std::size_t Cache::SweepMemory(Clock::time_point now, std::uint64_t& purgeTicket) {
    std::vector<ExpiredRow> rows;
    std::vector<Entry> expired;  // freed after the lock is let go
    {
        std::unique_lock lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.expires <= now) {
                rows.push_back({it->first, it->second.fileExpires});
                expired.push_back(std::move(it->second));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    const std::size_t count = expired.size();
    expired.clear();
    expired.shrink_to_fit();
    if (count > 0) {
        ReturnFreedMemory();
    }
    purgeTicket = writer_->Purge(std::move(rows), ToSeconds(now));
    return count;
}

std::size_t Cache::Size() const {
    std::shared_lock lock(mutex_);
    return entries_.size();
}

void Cache::SweepEvery(std::chrono::milliseconds interval) {
    std::unique_lock lock(sweepMutex_);
    while (!sweepWake_.wait_for(lock, interval, [this] { return stopping_; })) {
        lock.unlock();
        // Not waiting for the file: memory is swept on time even while an earlier purge runs,
        // which this one joins.
        std::uint64_t ticket = 0;
        SweepMemory(Clock::now(), ticket);
        lock.lock();
    }
}

std::string DefaultCachePath() {
    std::filesystem::path folder = base::UserCacheFolder(config::kProductId);
    if (folder.empty()) {
        // Neither $XDG_CACHE_HOME nor $HOME: a folder below the working one, as the service always did.
        folder = std::filesystem::path(".") / ".cache" / config::kProductId;
    }
    return (folder / "answers.sqlite").string();
}

}  // namespace kalvora::service
