#include "base/cache_folder.h"

#include <cstdlib>

namespace kalvora::base {

namespace {
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
}  // namespace

CacheEnvironment CacheEnvironmentFromProcess() {
    return {Environment("XDG_CACHE_HOME"), Environment("HOME")};
}

std::filesystem::path UserCacheFolder(const std::filesystem::path& product,
                                      const CacheEnvironment& environment) {
    // A relative $XDG_CACHE_HOME is invalid and is ignored, as the base-directory rules say.
    if (!environment.xdgCacheHome.empty() && environment.xdgCacheHome.front() == '/') {
        return environment.xdgCacheHome / product;
    }
    if (!environment.home.empty()) {
        return environment.home / std::filesystem::path(".cache") / product;
    }
    return {};
}

}  // namespace kalvora::base
