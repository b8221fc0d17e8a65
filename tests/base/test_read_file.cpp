// Reading a whole file: every byte as stored, and failures that carry the errno of the failing call.
#include "base/read_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using ReadFileTest = kalvora::test::ScratchFolderTest;

TEST_F(ReadFileTest, ReadsEveryByteOfSmallAndLargeFiles) {
    using namespace std::string_literals;
    // A file far beyond one read block, one with NUL and non-ASCII bytes, and an empty one.
    const std::string bodies[] = {"0\r\n" + std::string(200000, 'x') + "\rend", "a\0b\xFF\r\n"s, ""};
    for (const std::string& body : bodies) {
        std::ofstream(dir_ / "temp.txt", std::ios::binary | std::ios::trunc) << body;
        EXPECT_EQ(kalvora::base::ReadWholeFile(dir_ / "temp.txt"), body) << body.size();
        std::string text = "left over";
        EXPECT_TRUE(kalvora::base::TryReadWholeFile(dir_ / "temp.txt", text));
        EXPECT_EQ(text, body);
    }
}

TEST_F(ReadFileTest, FailuresThrowWithErrnoAndNameThePath) {
    std::ofstream(dir_ / "plain", std::ios::binary) << "x";
    const struct {
        fs::path path;
        int errnoValue;
        const char* what;
    } failures[] = {
        {dir_ / "missing.txt", ENOENT, "cannot open"},
        {dir_ / "plain" / "temp.txt", ENOTDIR, "cannot open"},
        {dir_, EISDIR, "cannot read"},
    };
    for (const auto& f : failures) {
        try {
            kalvora::base::ReadWholeFile(f.path);
            ADD_FAILURE() << "no error for " << f.path;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::error_code(f.errnoValue, std::generic_category())) << f.path;
            EXPECT_EQ(std::string(e.what()).rfind(std::string(f.what) + " " + f.path.string() + ": ", 0), 0u)
                << e.what();
        }
        std::string text = "kept";
        EXPECT_FALSE(kalvora::base::TryReadWholeFile(f.path, text)) << f.path;
        EXPECT_EQ(text, "kept");
    }
}

}  // namespace
