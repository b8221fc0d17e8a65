#include "service/common/cache.h"

#include "base/cache_folder.h"
#include "config/kalvora_config.h"
#include "service/common/cache_file.h"
#include "service/common/cache_row.h"

#include <sqlite3.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace kalvora::service {

namespace {

struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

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

void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // A null pointer would bind SQL NULL: an empty text must still be text.
    sqlite3_bind_text(stmt, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

}  // namespace

std::chrono::milliseconds SweepInterval(const CacheTimes& times) {
    const auto shorter =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::min(times.taken, times.free));
    return std::clamp(shorter / 2, std::chrono::milliseconds(1000), std::chrono::milliseconds(60000));
}

std::unique_ptr<Cache> Cache::Open(const std::string& path, CacheTimes times, std::string& error) {
    std::string notice;
    sqlite3* db = OpenCacheDatabase(path, notice, error);
    if (db == nullptr) {
        return nullptr;
    }
    std::unique_ptr<Cache> cache(new Cache(db, times));
    if (!notice.empty()) {
        cache->notices_.push_back(std::move(notice));
    }
    cache->Load(Clock::now());
    if (times.sweepEvery > std::chrono::milliseconds::zero()) {
        cache->sweeper_ =
            std::thread([raw = cache.get(), every = times.sweepEvery] { raw->SweepEvery(every); });
    }
    return cache;
}

Cache::Cache(sqlite3* db, CacheTimes times) : db_(db), times_(times) {}

Cache::~Cache() {
    {
        std::lock_guard lock(sweepMutex_);
        stopping_ = true;
    }
    sweepWake_.notify_all();
    if (sweeper_.joinable()) {
        sweeper_.join();
    }
    sqlite3_close(db_);
}

void Cache::Load(Clock::time_point now) {
    std::vector<std::int64_t> dropped;  // rowids of damaged or expired rows
    std::size_t damaged = 0;
    std::lock_guard dbLock(dbMutex_);
    {
        Statement select(db_,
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
                        std::min(stored, latest)};
            entries_.insert_or_assign(*name, std::move(entry));
        }
    }
    Statement remove(db_, "DELETE FROM cached_answers WHERE rowid = ?1");
    for (const std::int64_t rowid : dropped) {
        sqlite3_bind_int64(remove.handle, 1, rowid);
        sqlite3_step(remove.handle);
        sqlite3_reset(remove.handle);
    }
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
    {
        std::unique_lock lock(mutex_);
        entries_.insert_or_assign(name, Entry{verdict, expires});
    }
    const std::string_view text = taken ? kTakenText : kFreeText;
    const std::string_view body = taken ? std::string_view(verdict.body) : std::string_view();
    const std::int64_t seconds = ToSeconds(expires);
    std::lock_guard dbLock(dbMutex_);
    Statement insert(db_,
                     "INSERT OR REPLACE INTO cached_answers(name, verdict, source, body, expires, checksum)"
                     " VALUES(?1,?2,?3,?4,?5,?6)");
    BindText(insert.handle, 1, name);
    BindText(insert.handle, 2, text);
    BindText(insert.handle, 3, verdict.source);
    BindText(insert.handle, 4, body);
    sqlite3_bind_int64(insert.handle, 5, seconds);
    sqlite3_bind_int64(insert.handle, 6, RowChecksum(name, text, verdict.source, body, seconds));
    sqlite3_step(insert.handle);
}

std::size_t Cache::Sweep(Clock::time_point now) {
    std::vector<std::string> names;
    std::vector<Entry> expired;  // freed after the lock is let go
    {
        std::unique_lock lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.expires <= now) {
                names.push_back(it->first);
                expired.push_back(std::move(it->second));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    PurgeFromFile(names, now);
    const std::size_t count = expired.size();
    expired.clear();
    expired.shrink_to_fit();
#if defined(__GLIBC__)
    if (count > 0) {
        // Bodies of up to --max-body sit in the middle of the heap; without a trim their pages stay
        // with the process after they are freed.
        malloc_trim(0);
    }
#endif
    return count;
}

void Cache::PurgeFromFile(const std::vector<std::string>& names, Clock::time_point now) {
    std::lock_guard dbLock(dbMutex_);
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    {
        // Rows whose memory entry had a clamped expiry are gone by name; the rest by their time.
        Statement byName(db_, "DELETE FROM cached_answers WHERE name = ?1");
        for (const std::string& name : names) {
            BindText(byName.handle, 1, name);
            sqlite3_step(byName.handle);
            sqlite3_reset(byName.handle);
        }
        Statement byTime(db_, "DELETE FROM cached_answers WHERE expires <= ?1");
        sqlite3_bind_int64(byTime.handle, 1, ToSeconds(now));
        sqlite3_step(byTime.handle);
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
    // The write-ahead log holds the freed pages' copies until a checkpoint truncates it.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

std::size_t Cache::Size() const {
    std::shared_lock lock(mutex_);
    return entries_.size();
}

void Cache::SweepEvery(std::chrono::milliseconds interval) {
    std::unique_lock lock(sweepMutex_);
    while (!sweepWake_.wait_for(lock, interval, [this] { return stopping_; })) {
        lock.unlock();
        Sweep(Clock::now());
        lock.lock();
    }
}

std::string DefaultCachePath() {
    std::filesystem::path folder = base::UserCacheFolder();
    if (folder.empty()) {
        // Neither $XDG_CACHE_HOME nor $HOME: a folder below the working one, as the service always did.
        folder = std::filesystem::path(".") / ".cache" / config::kProductId;
    }
    return (folder / "answers.sqlite").string();
}

}  // namespace kalvora::service
