#include "net/scratchdir.h"

#include "config/kalvora_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kalvora::net {

namespace {

namespace fs = std::filesystem;

// Creates every missing folder of `path` with mode 0700; true when `path` is a folder afterwards.
bool MakePrivateDirectories(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return true;
    }
    const fs::path parent = path.parent_path();
    if (!parent.empty() && parent != path && !MakePrivateDirectories(parent)) {
        return false;
    }
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && fs::is_directory(path, error));
}

}  // namespace

bool IsWritableDirectory(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

fs::path ScratchDirectory(const fs::path& executableFolder, const base::CacheEnvironment& environment) {
    if (IsWritableDirectory(executableFolder)) {
        return executableFolder;
    }
    const fs::path cache = base::UserCacheFolder(config::kProductId, environment);
    if (cache.empty() || !MakePrivateDirectories(cache)) {
        return executableFolder;
    }
    return cache;
}

}  // namespace kalvora::net
