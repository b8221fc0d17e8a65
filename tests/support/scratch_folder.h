#pragma once
// A fresh folder for each test of files, removed after it. The name holds the process id and the
// test's names, so that test programs running side by side never share one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kalvora::test {

class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir_); }
    // The owner's bits come back first: some tests take the right to write away.
    void TearDown() override {
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / FolderName();

private:
    static std::string FolderName() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string("kalvora_") + test->test_suite_name() + "_" + std::to_string(::getpid()) + "_" +
               test->name();
    }
};

}  // namespace kalvora::test
