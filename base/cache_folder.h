#pragma once
// The user's cache folder for this product, by the desktop's base-directory rules.

#include <filesystem>
#include <string>

namespace kalvora::base {

// The parts of the environment the folder depends on.
struct CacheEnvironment {
    std::string xdgCacheHome;  // $XDG_CACHE_HOME; used only when it is an absolute path
    std::string home;          // $HOME
};

CacheEnvironment CacheEnvironmentFromProcess();

// "$XDG_CACHE_HOME/<product>", else "$HOME/.cache/<product>"; empty when neither can be used. Nothing is
// created. The caller names the product (config::kProductId), so that base/ depends on nothing of ours.
std::filesystem::path UserCacheFolder(const std::filesystem::path& product,
                                      const CacheEnvironment& environment = CacheEnvironmentFromProcess());

}  // namespace kalvora::base
