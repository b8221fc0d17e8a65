#include "service/common/cache_writer.h"

#include "service/common/cache_row.h"
#include "service/common/sqlite_statement.h"

#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kalvora::service {

namespace {

// One transaction takes at most this much of the queue: a commit per row would cost a WAL frame
// per row, and a bigger batch holds the file's write lock longer against another service on it.
constexpr std::size_t kBatchRows = 256;
constexpr std::size_t kBatchBytes = std::size_t{8} << 20;
// One purge step deletes this many rows (a 200 KB row frees about 50 pages) or moves this many
// pages towards the front of the file: a few milliseconds each, then the writes have their turn.
constexpr std::size_t kPurgeRows = 64;  // also the LIMIT of kDeleteExpiredStep
constexpr const char* kVacuumStep = "PRAGMA incremental_vacuum(1024)";
constexpr const char* kDeleteExpiredStep =
    "DELETE FROM cached_answers WHERE rowid IN (SELECT rowid FROM cached_answers WHERE expires <= ?1 LIMIT "
    "64)";

std::size_t RowBytes(const CacheRow& row) {
    return row.name.size() + row.source.size() + row.body.size() + sizeof(CacheRow);
}

std::int64_t FreePages(sqlite3* db) {
    Statement count(db, "PRAGMA freelist_count");
    return sqlite3_step(count.handle) == SQLITE_ROW ? sqlite3_column_int64(count.handle, 0) : 0;
}

}  // namespace

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // Small blocks freed in the middle of the heap keep their pages until a trim. Cheap in the
    // service, where the large bodies have pages of their own (see main.cpp).
    malloc_trim(0);
#endif
}

CacheWriter::CacheWriter(sqlite3* db, Limits limits) : db_(db), limits_(limits) {
    thread_ = std::thread([this] { Run(); });
}

CacheWriter::~CacheWriter() {
    StopPurging();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    sqlite3_close(db_);
}

bool CacheWriter::Enqueue(CacheRow row) {
    const std::size_t bytes = RowBytes(row);
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= limits_.rows || queuedBytes_ + bytes > limits_.bytes) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        queue_.push_back(std::move(row));
        queuedBytes_ += bytes;
        ++enqueued_;
    }
    wake_.notify_one();
    return true;
}

std::uint64_t CacheWriter::Purge(std::vector<ExpiredRow> rows, std::int64_t cutoff) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        asked_.rows.insert(asked_.rows.end(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
        asked_.cutoff = std::max(asked_.cutoff, cutoff);
        asked_.ticket = ticket = ++nextTicket_;
        asked_.writesBefore = enqueued_;
        purgeAsked_ = true;
    }
    wake_.notify_one();
    return ticket;
}

void CacheWriter::WaitForPurge(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return purgedThrough_ >= ticket || abandon_; });
}

void CacheWriter::StopPurging() {
    {
        std::lock_guard lock(mutex_);
        abandon_ = true;
    }
    wake_.notify_all();
    done_.notify_all();
}

CacheWriteCounts CacheWriter::Counts() const {
    CacheWriteCounts counts;
    counts.written = written_.load(std::memory_order_relaxed);
    counts.failed = failed_.load(std::memory_order_relaxed);
    counts.dropped = dropped_.load(std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    counts.queued = queue_.size();
    return counts;
}

void CacheWriter::Run() {
    std::vector<CacheRow> batch;
    while (true) {
        std::uint64_t handledThrough = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] {
                return stopping_ || !queue_.empty() ||
                       (!abandon_ && (purgeAsked_ || stage_ != PurgeStage::Idle));
            });
            if (abandon_) {
                stage_ = PurgeStage::Idle;
                purgeAsked_ = false;
            }
            if (stopping_ && queue_.empty()) {
                return;
            }
            std::size_t bytes = 0;
            while (!queue_.empty() && batch.size() < kBatchRows && bytes < kBatchBytes) {
                bytes += RowBytes(queue_.front());
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            queuedBytes_ -= bytes;
            handledThrough = writtenSeq_ + batch.size();
            if (stage_ == PurgeStage::Idle && purgeAsked_) {
                purge_ = std::move(asked_);
                asked_ = {};
                purgeAsked_ = false;
                stage_ = PurgeStage::ByName;
                byNameDone_ = 0;
            }
        }
        if (!batch.empty()) {
            WriteBatch(batch);
            batch.clear();
            std::lock_guard lock(mutex_);
            writtenSeq_ = handledThrough;
        }
        // The purge's turn: one small step after each batch, so neither waits for the other.
        if (stage_ != PurgeStage::Idle) {
            PurgeStep();
        }
    }
}

void CacheWriter::WriteBatch(std::vector<CacheRow>& batch) {
    // IMMEDIATE takes the write lock now, waiting (busy_timeout) for another service on the file;
    // a deferred one could fail at its first write without waiting.
    if (!ExecOk(db_, "BEGIN IMMEDIATE")) {
        failed_.fetch_add(batch.size(), std::memory_order_relaxed);
        return;
    }
    std::uint64_t stored = 0;
    std::uint64_t refused = 0;
    {
        Statement insert(
            db_,
            "INSERT OR REPLACE INTO cached_answers(name, verdict, source, body, expires, checksum)"
            " VALUES(?1,?2,?3,?4,?5,?6)");
        for (const CacheRow& row : batch) {
            BindText(insert.handle, 1, row.name);
            BindText(insert.handle, 2, row.verdict);
            BindText(insert.handle, 3, row.source);
            BindText(insert.handle, 4, row.body);
            sqlite3_bind_int64(insert.handle, 5, row.expires);
            sqlite3_bind_int64(insert.handle, 6,
                               RowChecksum(row.name, row.verdict, row.source, row.body, row.expires));
            (insert.StepOnce() == SQLITE_DONE ? stored : refused) += 1;
        }
    }
    if (ExecOk(db_, "COMMIT")) {
        written_.fetch_add(stored, std::memory_order_relaxed);
        failed_.fetch_add(refused, std::memory_order_relaxed);
    } else {
        ExecOk(db_, "ROLLBACK");
        failed_.fetch_add(batch.size(), std::memory_order_relaxed);
    }
}

void CacheWriter::PurgeStep() {
    // A step the database refuses (busy past its timeout) moves the purge on all the same: the rows
    // left behind are expired, so the next sweep's delete by time takes them.
    switch (stage_) {
        case PurgeStage::Idle:
            return;
        case PurgeStage::ByName: {
            // Only the row the expired entry was written as: a newer answer stored since stays.
            const std::size_t end = std::min(purge_.rows.size(), byNameDone_ + kPurgeRows);
            if (end > byNameDone_ && ExecOk(db_, "BEGIN IMMEDIATE")) {
                {
                    Statement remove(db_, "DELETE FROM cached_answers WHERE name = ?1 AND expires <= ?2");
                    for (std::size_t i = byNameDone_; i < end; ++i) {
                        BindText(remove.handle, 1, purge_.rows[i].name);
                        sqlite3_bind_int64(remove.handle, 2, purge_.rows[i].expires);
                        remove.StepOnce();
                    }
                }
                if (!ExecOk(db_, "COMMIT")) {
                    ExecOk(db_, "ROLLBACK");
                }
            }
            byNameDone_ = end;
            if (byNameDone_ == purge_.rows.size()) {
                stage_ = PurgeStage::ByTime;
            }
            return;
        }
        case PurgeStage::ByTime: {
            // Rows no entry in memory knows of: another service's on the same file.
            Statement remove(db_, kDeleteExpiredStep);
            sqlite3_bind_int64(remove.handle, 1, purge_.cutoff);
            if (remove.StepOnce() != SQLITE_DONE || sqlite3_changes(db_) < static_cast<int>(kPurgeRows)) {
                stage_ = PurgeStage::Vacuum;
            }
            return;
        }
        case PurgeStage::Vacuum:
            if (!ExecOk(db_, kVacuumStep) || FreePages(db_) == 0) {
                stage_ = PurgeStage::Checkpoint;
            }
            return;
        case PurgeStage::Checkpoint: {
            {
                std::lock_guard lock(mutex_);
                if (writtenSeq_ < purge_.writesBefore) {
                    return;  // the writes asked before the purge first, so its waiter finds them in the file
                }
            }
            // The write-ahead log holds the freed pages' copies until a checkpoint truncates it.
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            FinishPurge();
            return;
        }
    }
}

void CacheWriter::FinishPurge() {
    if (!purge_.rows.empty()) {
        // The page cache holds pages of the rows just purged: they go back with the answers' memory.
        sqlite3_db_release_memory(db_);
        ReturnFreedMemory();
    }
    stage_ = PurgeStage::Idle;
    {
        std::lock_guard lock(mutex_);
        purgedThrough_ = purge_.ticket;
    }
    purge_ = {};
    done_.notify_all();
}

}  // namespace kalvora::service
