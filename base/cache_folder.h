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

// "$XDG_CACHE_HOME/kalvora", else "$HOME/.cache/kalvora" (the product id from config/); empty when
// neither can be used. Nothing is created.
std::filesystem::path UserCacheFolder(const CacheEnvironment& environment = CacheEnvironmentFromProcess());

}  // namespace kalvora::base
