#pragma once
// Exporting the checked list for other programs: CSV (RFC 4180) or JSON.
//
// CSV: a header line "name,status,reason,checked-at", then one record per row, CR LF after each.
// A field holding a comma, a double quote, CR or LF is put in double quotes, its quotes doubled.
// JSON: an array with one object per row:
//   {"name": "...", "status": "...", "reason": "...", "source": "...", "checkedAt": "..." or null}
// checked-at / checkedAt is the time of the row's last answer in UTC ("2026-12-16T04:42:44Z"), empty
// (CSV) or null (JSON) for a row that has never been answered.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/listfile.h"

namespace kalvora {

enum class ExportFormat { Csv, Json };

// "2026-12-16T04:42:44Z".
std::string FormatUtcTime(std::chrono::system_clock::time_point time);

// Appends one CSV field, in double quotes (its quotes doubled) when it holds a comma, a quote, CR or LF.
void AppendCsvField(std::string& out, std::string_view field);
void AppendCsvHeader(std::string& out);
void AppendCsvRecord(std::string& out, const ListRow& row);
// Appends `text` as a JSON string, quotes included. Bytes that are not well-formed UTF-8 become
// U+FFFD, so the output always parses.
void AppendJsonString(std::string& out, std::string_view text);
// Appends one row's object (no separator, no line end).
void AppendJsonObject(std::string& out, const ListRow& row);

// Writes `count` rows to `path` through a temporary file that replaces `path` only once complete.
// Throws std::filesystem::filesystem_error naming `path` with the system's error.
void ExportResults(const std::filesystem::path& path, ExportFormat format, std::size_t count,
                   const RowAt& rowAt);

}  // namespace kalvora
