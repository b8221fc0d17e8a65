#pragma once
// Where the answer files of the service ("temp.txt", "temp1.txt") go: beside the executable when the
// user may write there (a build tree, a copy in the home folder), otherwise in the user's cache folder
// (an installed copy in /usr/bin).

#include <filesystem>

#include "base/cache_folder.h"

namespace kalvora::net {

// True when this process may create files in `folder` (the check the kernel makes for the real user).
bool IsWritableDirectory(const std::filesystem::path& folder);

// `executableFolder` when it is writable; otherwise the user's cache folder (base::UserCacheFolder), created
// as needed (0700, as the cache folders of the desktop are). When no cache folder can be had,
// `executableFolder` again: the download into it then fails and says so, as it always has.
std::filesystem::path ScratchDirectory(
    const std::filesystem::path& executableFolder,
    const base::CacheEnvironment& environment = base::CacheEnvironmentFromProcess());

}  // namespace kalvora::net
