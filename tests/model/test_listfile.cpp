// Saving the list and reading it back; a failed save leaves the old file as it was.
#include "model/listfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
constexpr std::string_view kStatusNotChecked = "Not checked";
constexpr std::string_view kStatusEmpty = "EMPTY!";
constexpr std::string_view kStatusRegistered = "Registered";
constexpr std::string_view kStatusTexts[] = {kStatusNotChecked, kStatusEmpty, kStatusRegistered};

struct Row {
    std::string name;
    std::string_view status;
    bool operator==(const Row&) const = default;
};
using Rows = std::vector<Row>;

void PrintTo(const Row& row, std::ostream* out) {
    *out << '{' << ::testing::PrintToString(row.name) << ", " << row.status << '}';
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Save(const fs::path& path, const Rows& rows) {
    kalvora::SaveList(path, rows.size(), [&](std::size_t i) {
        kalvora::ListRow row;
        row.name = rows[i].name;
        row.status = rows[i].status;
        return row;
    });
}

Rows RowsOf(const kalvora::ParsedList& list) {
    Rows rows;
    for (std::size_t i = 0; i < list.names.size(); ++i) {
        rows.push_back({list.names[i], kStatusTexts[list.statuses[i]]});
    }
    return rows;
}

class ListFileTest : public kalvora::test::ScratchFolderTest {
protected:
    fs::path file_ = dir_ / "list.txt";
};

// Every case is a list file: either written by SaveList from `saved` (then read back it must give
// `saved` again) or `text` written by some other program.
struct RoundTripCase {
    const char* label;
    Rows saved;
    std::optional<std::string_view> text;
    Rows read;
    std::vector<std::size_t> unreadable;
    std::size_t longNames = 0;
};

RoundTripCase Saved(const char* label, Rows rows) {
    return {label, std::move(rows), std::nullopt, {}, {}};
}

RoundTripCase Written(const char* label, std::string_view text, Rows read,
                      std::vector<std::size_t> unreadable = {}, std::size_t longNames = 0) {
    return {label, {}, text, std::move(read), std::move(unreadable), longNames};
}

// Names at the limit of a domain name (253 bytes) and one byte over it, and lines far longer.
const std::string kName253 = std::string(249, 'a') + ".com";
const std::string kName254 = std::string(250, 'b') + ".com";
const std::string kLongNames = kName253 + "\tEMPTY!\n" + kName254 + "\tEMPTY!\n" + "x.com\t" +
                               std::string(300, 'y') + "\n" + std::string(100000, 'z') + "\r\n" +
                               std::string(5000, 'w') + "\tRegistered\nb.com\n\xFF" + std::string(300, 'v') +
                               "\n" + std::string(9000, 'q');

const RoundTripCase kRoundTrips[] = {
    Saved("plain_names",
          {{"aa.com", kStatusNotChecked}, {"ab.com", kStatusEmpty}, {"ac.com", kStatusRegistered}}),
    Saved("spaces_kept", {{" a b.com ", kStatusEmpty}, {"   ", kStatusRegistered}}),
    Saved("tabs_in_names",
          {{"a\tb.com", kStatusEmpty}, {"\t", kStatusRegistered}, {"x\tEMPTY!", kStatusNotChecked}}),
    Saved("non_ascii",
          {{"bücher.de", kStatusRegistered}, {"日本.jp", kStatusEmpty}, {"😀.com", kStatusNotChecked}}),
    Saved("empty_name_is_a_row", {{"", kStatusEmpty}, {"", kStatusNotChecked}}),
    Saved("duplicates_kept", {{"aa.com", kStatusEmpty}, {"aa.com", kStatusEmpty}}),
    Saved("no_rows", {}),
    Written("empty_lines_skipped", "\naa.com\tEMPTY!\n\n\nab.com\n\n"sv,
            {{"aa.com", kStatusEmpty}, {"ab.com", kStatusNotChecked}}),
    Written("crlf_file", "aa.com\tRegistered\r\nab.com\tEMPTY!\r\n\r\nac.com\r\n"sv,
            {{"aa.com", kStatusRegistered}, {"ab.com", kStatusEmpty}, {"ac.com", kStatusNotChecked}}),
    Written("lone_cr_and_no_last_end", "aa.com\rab.com\tEMPTY!"sv,
            {{"aa.com", kStatusNotChecked}, {"ab.com", kStatusEmpty}}),
    Written("unknown_status_is_not_checked",
            "aa.com\tFree\nab.com\tempty!\nac.com\tRegistered \nad.com\t\n"sv,
            {{"aa.com", kStatusNotChecked},
             {"ab.com", kStatusNotChecked},
             {"ac.com", kStatusNotChecked},
             {"ad.com", kStatusNotChecked}}),
    Written("byte_order_mark_dropped",
            "\xEF\xBB\xBF"
            "aa.com\tEMPTY!\n"sv,
            {{"aa.com", kStatusEmpty}}),
    Written("unreadable_lines_reported",
            "aa.com\n\xFF\xFE.com\tEMPTY!\nab.com\n\nb\0c.com\n\xC3(.com\nac.com\xE2\x82\n"sv,
            {{"aa.com", kStatusNotChecked}, {"ab.com", kStatusNotChecked}}, {2, 5, 6, 7}),
    // The 300-byte status is nobody's: the line still names x.com. A line of over 4 KiB is passed
    // over unread, whatever it holds, and counted; the line numbers after it still hold.
    Written("names_over_253_bytes_left_out_and_counted", kLongNames,
            {{kName253, kStatusEmpty}, {"x.com", kStatusNotChecked}, {"b.com", kStatusNotChecked}}, {7}, 4),
};

TEST_F(ListFileTest, SaveThenOpenGivesTheRowsBack) {
    for (const RoundTripCase& c : kRoundTrips) {
        SCOPED_TRACE(c.label);
        if (c.text) {
            std::ofstream(file_, std::ios::binary | std::ios::trunc) << *c.text;
        } else {
            Save(file_, c.saved);
        }
        const kalvora::ParsedList list = kalvora::OpenList(file_, kStatusTexts);
        EXPECT_EQ(RowsOf(list), c.text ? c.read : c.saved);
        EXPECT_EQ(list.unreadableLines, c.unreadable);
        EXPECT_EQ(list.longNames, c.longNames);
    }
}

// A file is read in stretches: however the bytes are cut (a CR LF, a UTF-8 sequence, a byte-order
// mark, a long line cut anywhere), the rows are those of the text read at once.
TEST(ListParserTest, PiecesCutAnywhereReadAsTheWholeText) {
    for (const RoundTripCase& c : kRoundTrips) {
        if (!c.text) {
            continue;
        }
        const kalvora::ParsedList whole = kalvora::ParseList(*c.text, kStatusTexts);
        for (const std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
            SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
            kalvora::ListParser parser(kStatusTexts);
            for (std::size_t at = 0; at < c.text->size(); at += piece) {
                parser.Feed(c.text->substr(at, piece));
            }
            const kalvora::ParsedList cut = parser.Finish();
            EXPECT_EQ(RowsOf(cut), RowsOf(whole));
            EXPECT_EQ(cut.unreadableLines, whole.unreadableLines);
            EXPECT_EQ(cut.longNames, whole.longNames);
        }
    }
}

TEST_F(ListFileTest, LargeFileIsReadInStretchesWithACallBetween) {
    Rows rows;
    for (int i = 0; i < 200000; ++i) {  // about 5 MB: more than one stretch
        rows.push_back({"name-" + std::to_string(i) + ".com", i % 3 == 0 ? kStatusEmpty : kStatusRegistered});
    }
    Save(file_, rows);
    int calls = 0;
    const kalvora::ParsedList list = kalvora::OpenList(file_, kStatusTexts, [&] { ++calls; });
    EXPECT_EQ(RowsOf(list), rows);
    EXPECT_GE(calls, 2);
}

// Only a regular file is opened, and at once: a named pipe with no writer must not hold the caller
// in open(), and a device such as /dev/zero must not be read until the memory runs out. Each attempt
// runs in a child process that an alarm ends should it hang.
TEST_F(ListFileTest, OnlyRegularFilesAreReadAndNothingWaits) {
    const fs::path pipe = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::pair<fs::path, int> cases[] = {{pipe, EINVAL}, {"/dev/zero", EINVAL}, {dir_, EISDIR}};
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.string());
        const auto open = [&, path = path, expected = expected] {
            ::alarm(60);
            try {
                kalvora::OpenList(path, kStatusTexts);
            } catch (const fs::filesystem_error& error) {
                std::_Exit(error.path1() == path && error.code().value() == expected ? 0 : 1);
            } catch (...) {
                std::_Exit(2);
            }
            std::_Exit(3);
        };
        EXPECT_EXIT(open(), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ListFileTest, SavedBytesAreOneNameAndStatusPerLine) {
    Save(file_, {{"bücher.de", kStatusEmpty}, {"a\tb", kStatusNotChecked}});
    EXPECT_EQ(Slurp(file_),
              "b\xC3\xBC"
              "cher.de\tEMPTY!\na\tb\tNot checked\n");
}

// How a save replaces the old file (kept whole on failure, permission bits) is base::AtomicFileWriter's
// promise: tests/base/test_atomic_file.cpp.
TEST_F(ListFileTest, ErrorsNameTheFile) {
    const fs::path missing = dir_ / "no such folder" / "list.txt";
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { Save(missing, {}); }, [&] { kalvora::OpenList(missing, kStatusTexts); },
             [&] { kalvora::OpenList(dir_, kStatusTexts); }}) {
        try {
            attempt();
            ADD_FAILURE() << "no error";
        } catch (const fs::filesystem_error& error) {
            EXPECT_TRUE(error.path1() == missing || error.path1() == dir_) << error.what();
            EXPECT_TRUE(error.code().value() == ENOENT || error.code().value() == EISDIR) << error.what();
        }
    }
}

}  // namespace
