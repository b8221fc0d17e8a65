// Where the answer files go: beside the executable when that folder is writable, else the user's cache.
#include "net/scratchdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "net/inetfile.h"
#include "tests/support/fixture_server.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using kalvora::base::CacheEnvironment;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ScratchDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("http_proxy");
        fs::create_directories(executableFolder_);
        fs::create_directories(cacheHome_);
        // "nobody" must be able to make its cache folder here.
        fs::permissions(cacheHome_, fs::perms::all);
        server_.Script("/whois/c.php", kalvora::test::Reply::Text(kAnswer));
    }
    void TearDown() override {
        fs::permissions(executableFolder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }

    // Downloads the answer into "temp.txt" of the chosen folder; empty on success, else what went wrong.
    std::string DownloadAndCompare(const fs::path& expectedFolder) {
        const fs::path folder = kalvora::net::ScratchDirectory(executableFolder_, environment_);
        if (folder != expectedFolder) {
            return "chose " + folder.string();
        }
        kalvora::net::GetInetFile(server_.Url("/whois/c.php?url=aa.com"), (folder / "temp.txt").string());
        return Slurp(folder / "temp.txt") == kAnswer ? "" : "bytes differ";
    }

    static constexpr const char* kAnswer = "1\r\nregistered\r\nrdap.example\r\n";
    fs::path root_ =
        fs::temp_directory_path() / ("kalvora_scratch_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path executableFolder_ = root_ / "bin";
    fs::path cacheHome_ = root_ / "cache";
    CacheEnvironment environment_{cacheHome_.string(), (root_ / "home").string()};
    kalvora::test::FixtureServer server_;
};

TEST_F(ScratchDirectoryTest, WritableExecutableFolderIsUsedAsItIs) {
    EXPECT_EQ(DownloadAndCompare(executableFolder_), "");
    EXPECT_FALSE(fs::exists(cacheHome_ / "kalvora")) << "no cache folder made for nothing";
}

TEST_F(ScratchDirectoryTest, ReadOnlyExecutableFolderSendsTheFilesToTheCache) {
    fs::permissions(executableFolder_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EXIT(
        {
            kalvora::test::DropRootForGood();
            const std::string problem = DownloadAndCompare(cacheHome_ / "kalvora");
            std::fprintf(stderr, "%s\n", problem.c_str());
            struct stat info {};
            ::stat((cacheHome_ / "kalvora").c_str(), &info);
            if ((info.st_mode & 0777) != 0700) {
                std::fputs("cache folder is not private\n", stderr);
                std::_Exit(1);
            }
            std::_Exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(executableFolder_ / "temp.txt"));
}

TEST_F(ScratchDirectoryTest, MissingCacheFoldersAreMadeUnderHome) {
    fs::permissions(executableFolder_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directories(root_ / "home");
    fs::permissions(root_ / "home", fs::perms::all);
    environment_.xdgCacheHome.clear();
    EXPECT_EXIT(
        {
            kalvora::test::DropRootForGood();
            const std::string problem = DownloadAndCompare(root_ / "home" / ".cache" / "kalvora");
            std::fprintf(stderr, "%s\n", problem.c_str());
            std::_Exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
