// Writing a file atomically: the old file stays whole until the new one replaces it, a failed write
// leaves it as it was, and the new file's permission bits are the old file's or the usual ones.
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/support/scratch_folder.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class AtomicFileTest : public kalvora::test::ScratchFolderTest {
protected:
    fs::path file_ = dir_ / "list.txt";
};

// The rename replaces a symlink itself: the new file must not take over the bits of the file the
// link pointed to, which stays as it was.
TEST_F(AtomicFileTest, SaveOverASymlinkGivesTheUsualBitsAndLeavesTheLinkedFile) {
    const fs::path linked = dir_ / "elsewhere.txt";
    std::ofstream(linked) << "kept\n";
    fs::permissions(linked, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::create_symlink(linked, file_);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    kalvora::base::WriteFileAtomically(file_, "aa.com\tEMPTY!\n");
    EXPECT_FALSE(fs::is_symlink(file_));
    EXPECT_EQ(Slurp(file_), "aa.com\tEMPTY!\n");
    EXPECT_EQ(fs::status(file_).permissions(), static_cast<fs::perms>(0666 & ~mask));
    EXPECT_EQ(Slurp(linked), "kept\n");
    EXPECT_EQ(fs::status(linked).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

TEST_F(AtomicFileTest, SaveReplacesTheOldFileAndKeepsItsPermissions) {
    std::ofstream(file_) << "an older and much longer list\tEMPTY!\n";
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    kalvora::base::WriteFileAtomically(file_, "aa.com\tEMPTY!\n");
    EXPECT_EQ(Slurp(file_), "aa.com\tEMPTY!\n");
    EXPECT_EQ(fs::status(file_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1) << "no temporary file left";
}

// A writer given up before Commit() (an exception on the way, a cancelled export) takes its
// temporary file with it and never touches the target.
TEST_F(AtomicFileTest, WriterDroppedBeforeCommitLeavesTheOldFileAlone) {
    std::ofstream(file_) << "old\n";
    {
        kalvora::base::AtomicFileWriter writer(file_);
        writer.Write(std::string(3u << 20, 'x'));  // beyond one write block: some bytes reach the disk
    }
    EXPECT_EQ(Slurp(file_), "old\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1) << "no temporary file left";
}

// Runs `save` in a child process and reports (on stderr, exit code 1) what went wrong: the error must
// name the target and carry `expected`, the old file must be unchanged and no temporary file left.
void ExpectFailedSaveLeavesOldFile(const fs::path& dir, const fs::path& file, int expected,
                                   const std::function<void()>& save) {
    const std::string old = Slurp(file);
    try {
        save();
        std::fputs("the save did not fail\n", stderr);
        std::_Exit(1);
    } catch (const fs::filesystem_error& error) {
        if (error.path1() != file || error.code().value() != expected) {
            std::fprintf(stderr, "wrong error: %s\n", error.what());
            std::_Exit(1);
        }
    }
    if (Slurp(file) != old) {
        std::fputs("the old file changed\n", stderr);
        std::_Exit(1);
    }
    if (std::distance(fs::directory_iterator(dir), {}) != 1) {
        std::fputs("a temporary file was left behind\n", stderr);
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST_F(AtomicFileTest, SaveIntoAFolderThatCannotBeWrittenReportsAndKeepsTheOldFile) {
    std::ofstream(file_) << "aa.com\tEMPTY!\n";
    fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto saveAsAUser = [&] {
        kalvora::test::DropRootForGood();
        ExpectFailedSaveLeavesOldFile(dir_, file_, EACCES,
                                      [&] { kalvora::base::WriteFileAtomically(file_, "bb.com\tEMPTY!\n"); });
    };
    EXPECT_EXIT(saveAsAUser(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AtomicFileTest, SaveThatFailsHalfWayKeepsTheOldFile) {
    std::ofstream(file_) << "aa.com\tEMPTY!\n";
    // The file-size limit makes the write fail after 64 KiB, as a full disk would.
    const auto saveBeyondTheLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ExpectFailedSaveLeavesOldFile(dir_, file_, EFBIG, [&] {
            kalvora::base::AtomicFileWriter writer(file_);
            for (int row = 0; row < 100000; ++row) {
                writer.Write("a-rather-long-name-for-a-domain.com\tRegistered\n");
            }
            writer.Commit();
        });
    };
    EXPECT_EXIT(saveBeyondTheLimit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AtomicFileTest, ErrorsNameTheTarget) {
    const struct {
        fs::path target;
        int error;
    } cases[] = {
        {dir_ / "no such folder" / "list.txt", ENOENT},
        {dir_ / "", EISDIR},
    };
    for (const auto& c : cases) {
        try {
            kalvora::base::WriteFileAtomically(c.target, "x");
            ADD_FAILURE() << "no error for " << c.target;
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.path1(), c.target) << error.what();
            EXPECT_EQ(error.code().value(), c.error) << error.what();
        }
    }
}

}  // namespace
