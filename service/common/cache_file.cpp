#include "service/common/cache_file.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace kalvora::service {

namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 5000;

// Strict table: SQLite refuses to store a verdict other than the two texts, a non-integer expiry or
// checksum. What is read back is checked again (cache.cpp), as a damaged page bypasses constraints.
constexpr const char* kSchema =
    "DROP TABLE IF EXISTS answers;"  // the earlier layout, without checksums: not trusted
    "CREATE TABLE IF NOT EXISTS cached_answers("
    " name TEXT PRIMARY KEY NOT NULL,"
    " verdict TEXT NOT NULL CHECK(verdict IN ('taken','free')),"
    " source TEXT NOT NULL,"
    " body TEXT NOT NULL,"
    " expires INTEGER NOT NULL,"
    " checksum INTEGER NOT NULL) STRICT;"
    // The purge's delete by time for rows no entry in memory knows of: without it each step would
    // read every body to reach the expiry column behind it.
    "CREATE INDEX IF NOT EXISTS cached_answers_by_expiry ON cached_answers(expires);";

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// The single-row answer of a pragma that returns one value, or the error.
bool PragmaText(sqlite3* db, const char* sql, std::string& value, std::string& error) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        return false;
    }
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        value = text != nullptr ? text : "";
    } else {
        error = sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    return step == SQLITE_ROW;
}

// Checks the whole file's structure, then makes the table ready.
bool Prepare(sqlite3* db, std::string& error) {
    std::string check;
    if (!PragmaText(db, "PRAGMA quick_check", check, error)) {
        return false;
    }
    if (check != "ok") {
        error = "damaged: " + check;
        return false;
    }
    // auto_vacuum takes effect only before the first table exists: a file made without it is
    // converted once with VACUUM, so that purged rows give their pages back.
    std::string vacuum;
    return Exec(db, "PRAGMA auto_vacuum=INCREMENTAL", error) && Exec(db, kSchema, error) &&
           PragmaText(db, "PRAGMA auto_vacuum", vacuum, error) &&
           (vacuum == "2" || Exec(db, "VACUUM", error)) && Exec(db, "PRAGMA journal_mode=WAL", error) &&
           // Losing the last answers in a power cut costs only lookups; WAL keeps the file whole.
           Exec(db, "PRAGMA synchronous=NORMAL", error);
}

enum class Outcome { Ok, Damaged, Unusable };

Outcome TryOpen(const std::string& path, sqlite3*& db, std::string& error) {
    db = nullptr;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = "it is a directory";
        return Outcome::Damaged;
    }
    const bool existed = fs::exists(path, ec);
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
        return existed ? Outcome::Damaged : Outcome::Unusable;
    }
    // Another service on the same file holds its write lock for one batch at a time, far less
    // than this; without a timeout a write that meets that lock fails at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (Prepare(db, error)) {
        return Outcome::Ok;
    }
    const int code = sqlite3_errcode(db) & 0xff;
    sqlite3_close(db);
    db = nullptr;
    const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    return existed && !busy ? Outcome::Damaged : Outcome::Unusable;
}

// Renames `from` to `to` when `from` exists; false when it exists and cannot be moved.
bool MoveIfPresent(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(from, ec))) {
        return true;
    }
    fs::rename(from, to, ec);
    return !ec;
}

bool MoveAside(const std::string& path, std::string& movedTo) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::string target = path + ".corrupt-" + std::to_string(seconds);
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
        target = path + ".corrupt-" + std::to_string(seconds) + "-" + std::to_string(n);
    }
    if (!MoveIfPresent(path, target)) {
        return false;
    }
    // The write-ahead log belongs to the damaged file; the shared-memory index is rebuilt anyway.
    MoveIfPresent(path + "-wal", target + "-wal");
    fs::remove(path + "-shm", ec);
    movedTo = target;
    return true;
}

}  // namespace

sqlite3* OpenCacheDatabase(const std::string& path, std::string& notice, std::string& error) {
    const fs::path file(path);
    std::error_code ec;
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            error = "cannot create the cache folder " + file.parent_path().string() + ": " + ec.message();
            return nullptr;
        }
    }
    sqlite3* db = nullptr;
    std::string why;
    Outcome outcome = TryOpen(path, db, why);
    if (outcome == Outcome::Damaged) {
        std::string movedTo;
        if (!MoveAside(path, movedTo)) {
            error = "the cache " + path + " is unusable (" + why + ") and cannot be moved aside";
            return nullptr;
        }
        notice = "the cache " + path + " was unusable (" + why + "); moved it to " + movedTo +
                 " and started a fresh one";
        outcome = TryOpen(path, db, why);
    }
    if (outcome != Outcome::Ok) {
        error = "cannot use the cache " + path + ": " + why;
        return nullptr;
    }
    return db;
}

}  // namespace kalvora::service
