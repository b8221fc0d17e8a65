#pragma once
// The one thread that touches the answer file while the service runs. Stores are queued (a bounded
// queue: when it is full the write is dropped and counted, the answer in memory stands) and written
// in transactions of a batch; a purge of expired rows is done in small steps, one after each batch
// of writes, so neither writes nor purges wait for the other to finish. No thread that serves a
// request or drives a registry request ever waits for the file.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace kalvora::service {

// One row as it goes into the file (see cache_row.h for its checks).
struct CacheRow {
    std::string name;
    std::string verdict;  // kTakenText or kFreeText
    std::string source;
    std::string body;
    std::int64_t expires = 0;  // Unix seconds
};

// A name to purge and the expiry its row was written with: a newer row of the name stays.
struct ExpiredRow {
    std::string name;
    std::int64_t expires = 0;
};

// Plain counters, safe to read from any thread.
struct CacheWriteCounts {
    std::uint64_t written = 0;  // rows committed to the file
    std::uint64_t failed = 0;   // rows whose write the database refused (busy past its timeout, full disk)
    std::uint64_t dropped = 0;  // rows not written because the queue was full
    std::size_t queued = 0;     // rows waiting for the writer
};

// Gives the pages of freed memory back to the system.
void ReturnFreedMemory();

class CacheWriter {
public:
    struct Limits {
        // How much may wait: about a second and a half of writes at ~200 names a second with
        // 200 KB bodies; a longer backlog means the disk cannot keep up, and memory still answers.
        std::size_t rows = 4096;
        std::size_t bytes = std::size_t{64} << 20;
    };

    // Takes `db` (closed at the end) and starts the thread.
    CacheWriter(sqlite3* db, Limits limits);
    // Writes what is queued, leaves a purge under way for the next start, closes the file.
    ~CacheWriter();
    CacheWriter(const CacheWriter&) = delete;
    CacheWriter& operator=(const CacheWriter&) = delete;

    // Never waits for the file. False (and counted as dropped) when the queue is full.
    bool Enqueue(CacheRow row);
    // Deletes `rows` and any row expired at `cutoff` (another process's), then gives the freed
    // pages back. Returns a ticket for WaitForPurge. Purges asked while one runs join it.
    std::uint64_t Purge(std::vector<ExpiredRow> rows, std::int64_t cutoff);
    // Until the purge of `ticket` and every write queued before it are in the file, or the writer
    // stops. Never called by a thread that serves requests.
    void WaitForPurge(std::uint64_t ticket);
    // Purges under way and asked for are given up and their waiters released; writes go on.
    void StopPurging();

    CacheWriteCounts Counts() const;

private:
    enum class PurgeStage { Idle, ByName, ByTime, Vacuum, Checkpoint };
    struct PurgeWork {
        std::vector<ExpiredRow> rows;
        std::int64_t cutoff = 0;
        std::uint64_t ticket = 0;
        std::uint64_t writesBefore = 0;  // the sequence number of the last write queued before it
    };

    void Run();
    void WriteBatch(std::vector<CacheRow>& batch);
    // One small transaction of the purge under way.
    void PurgeStep();
    void FinishPurge();

    sqlite3* db_;
    Limits limits_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the writer: work arrived or stop
    std::condition_variable done_;     // waiters: a purge finished
    std::deque<CacheRow> queue_;       // guarded by mutex_
    std::size_t queuedBytes_ = 0;      // guarded by mutex_
    std::uint64_t enqueued_ = 0;       // guarded by mutex_: sequence number of the last row queued
    std::uint64_t writtenSeq_ = 0;     // guarded by mutex_: of the last row taken and handled
    PurgeWork asked_;                  // guarded by mutex_: purges asked for since the writer took one
    bool purgeAsked_ = false;          // guarded by mutex_
    std::uint64_t nextTicket_ = 0;     // guarded by mutex_
    std::uint64_t purgedThrough_ = 0;  // guarded by mutex_: every ticket up to it is done
    bool abandon_ = false;             // guarded by mutex_
    bool stopping_ = false;            // guarded by mutex_

    // The writer thread's own.
    PurgeWork purge_;
    PurgeStage stage_ = PurgeStage::Idle;
    std::size_t byNameDone_ = 0;

    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> failed_{0};
    std::atomic<std::uint64_t> dropped_{0};

    std::thread thread_;
};

}  // namespace kalvora::service
