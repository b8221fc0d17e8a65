#include "service/redis/hiredis_api.h"

#include <dlfcn.h>

#include <mutex>

namespace kalvora::service::redis {

namespace {

template <typename Function>
bool Bind(void* library, const char* symbol, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(library, symbol));
    if (function == nullptr) {
        error = std::string("the hiredis library lacks ") + symbol;
        return false;
    }
    return true;
}

}  // namespace

const HiredisApi* HiredisApi::Load(std::string& error) {
    static std::once_flag once;
    static HiredisApi api;
    static const HiredisApi* loaded = nullptr;
    static std::string loadError;
    std::call_once(once, [] {
        // Debian 12's runtime package (libhiredis0.14); the development link as a fallback.
        void* library = nullptr;
        for (const char* name : {"libhiredis.so.0.14", "libhiredis.so"}) {
            library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (library != nullptr) {
                break;
            }
        }
        if (library == nullptr) {
            loadError = "--redis needs the hiredis library (Debian package libhiredis0.14): " +
                        std::string(dlerror());
            return;
        }
        if (Bind(library, "redisConnectWithTimeout", api.connectWithTimeout, loadError) &&
            Bind(library, "redisSetTimeout", api.setTimeout, loadError) &&
            Bind(library, "redisAppendCommandArgv", api.appendCommandArgv, loadError) &&
            Bind(library, "redisGetReply", api.getReply, loadError) &&
            Bind(library, "freeReplyObject", api.freeReplyObject, loadError) &&
            Bind(library, "redisFree", api.free, loadError)) {
            loaded = &api;
        }
    });
    if (loaded == nullptr) {
        error = loadError;
    }
    return loaded;
}

}  // namespace kalvora::service::redis
