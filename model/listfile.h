#pragma once
// Saving the domain list to a text file and reading it back. One row per line, UTF-8:
//
//   NAME<TAB>STATUS<LF>
//
// STATUS is the row's status text. A name is written exactly as it stands, tabs and all, so
// a line is cut at its last tab; a name with a line break in it cannot be kept in this format (no
// way of entering or generating names makes one).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora {

// One row as the files see it. The views must stay valid while the file is written.
struct ListRow {
    std::string_view name;
    std::string_view status;  // the status text ("Not checked", "EMPTY!", "Registered")
    std::string_view reason;  // reason line of the row's last answer; empty when none
    std::string_view source;  // source line of the row's last answer; empty when none
    std::optional<std::chrono::system_clock::time_point> checkedAt;  // when that answer came
};

// Hands out the row at a position (0 to count - 1), so that writing a million rows copies none.
using RowAt = std::function<ListRow(std::size_t position)>;

// Appends "NAME\tSTATUS\n".
void AppendListLine(std::string& out, const ListRow& row);

// Writes `count` rows to `path` as above, through a temporary file that replaces `path` only once
// it is complete. Throws std::filesystem::filesystem_error naming `path` with the system's error.
void SaveList(const std::filesystem::path& path, std::size_t count, const RowAt& rowAt);

// The status texts a file may carry, in the order of the caller's own status values. The first one
// ("Not checked") is what a line gets whose last field is none of them.
using StatusTexts = std::span<const std::string_view>;

// The longest name a row may take from a file: a domain name has at most 253 bytes.
inline constexpr std::size_t kLongestListName = 253;

struct ParsedList {
    std::vector<std::string> names;
    // One per name: the place of the line's status among the status texts; 0 when it has none.
    std::vector<std::uint8_t> statuses;
    // 1-based numbers of the lines that were left out because they are not UTF-8 or hold a NUL byte.
    std::vector<std::size_t> unreadableLines;
    // Lines left out because their name is longer than kLongestListName bytes.
    std::size_t longNames = 0;
};

// Reads list text fed in pieces cut anywhere, keeping only the line under way. Lines end at LF,
// CR LF or a lone CR; a last line without an end counts; empty lines are skipped; a UTF-8 byte-order
// mark at the start is dropped. A line without a tab is a name on its own (a plain list of names)
// with status 0. A line longer than any name and status could make is passed over without being
// held, and counted with the long names.
class ListParser {
public:
    explicit ListParser(StatusTexts statusTexts) : statusTexts_(statusTexts) {}

    void Reserve(std::size_t rows);
    void Feed(std::string_view bytes);
    // The rows read; the parser is spent.
    ParsedList Finish();

    std::size_t Rows() const { return list_.names.size(); }

private:
    void EndLine(std::string_view end);
    void TakeLine(std::string_view line);

    StatusTexts statusTexts_;
    ParsedList list_;
    std::string partial_;  // the start of a line that the bytes fed so far have not ended
    bool partialTooLong_ = false;
    bool afterCr_ = false;  // the bytes fed so far end in CR: an LF right after it ends no line
    std::size_t lineNumber_ = 0;
};

// All of `text` through a ListParser.
ParsedList ParseList(std::string_view text, StatusTexts statusTexts);

// Called between two stretches of a file; the caller may keep its window alive there.
using BetweenStretches = std::function<void()>;

// Reads and parses the file, a few megabytes at a time, calling `between` after each stretch. Only
// a regular file is read: a folder, a named pipe or a device is refused at once, without waiting for
// a writer. Throws std::filesystem::filesystem_error naming `path` with the system's error (EISDIR
// for a folder, EINVAL for any other file that is not a regular one).
ParsedList OpenList(const std::filesystem::path& path, StatusTexts statusTexts,
                    const BetweenStretches& between = {});

}  // namespace kalvora
