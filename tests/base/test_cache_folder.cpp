// The user's cache folder: $XDG_CACHE_HOME when it is absolute, else ~/.cache, each with the product's
// folder.
#include "base/cache_folder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using kalvora::base::CacheEnvironment;

TEST(UserCacheFolder, XdgWhenAbsoluteElseHome) {
    const struct {
        CacheEnvironment environment;
        fs::path folder;
    } cases[] = {
        {{"/var/cache/me", "/home/me"}, "/var/cache/me/kalvora"},
        {{"relative/cache", "/home/me"}, "/home/me/.cache/kalvora"},
        {{"", "/home/me"}, "/home/me/.cache/kalvora"},
        {{"", ""}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kalvora::base::UserCacheFolder("kalvora", c.environment), c.folder)
            << c.environment.xdgCacheHome;
    }
}

}  // namespace
