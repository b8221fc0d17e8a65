#pragma once
// Small RAII and binding helpers shared by the code that reads and writes the answer file.

#include <sqlite3.h>

#include <string_view>

namespace kalvora::service {

struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Runs the statement once with what is bound, then makes it ready for the next binding.
    // Returns sqlite3_step's code (SQLITE_DONE for a write that went in).
    int StepOnce() {
        const int rc = sqlite3_step(handle);
        sqlite3_reset(handle);
        return rc;
    }
};

inline void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // A null pointer would bind SQL NULL: an empty text must still be text.
    sqlite3_bind_text(stmt, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

inline bool ExecOk(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace kalvora::service
