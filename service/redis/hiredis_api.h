#pragma once
// The few hiredis functions the Redis link uses, loaded with dlopen only when --redis asks for
// them: a service run without --redis needs no hiredis library on the machine.

#include <hiredis/hiredis.h>

#include <string>

namespace kalvora::service::redis {

struct HiredisApi {
    redisContext* (*connectWithTimeout)(const char* ip, int port, const struct timeval tv) = nullptr;
    int (*setTimeout)(redisContext* context, const struct timeval tv) = nullptr;
    int (*appendCommandArgv)(redisContext* context, int argc, const char** argv,
                             const size_t* lengths) = nullptr;
    int (*getReply)(redisContext* context, void** reply) = nullptr;
    void (*freeReplyObject)(void* reply) = nullptr;
    void (*free)(redisContext* context) = nullptr;

    // Loaded once per process and kept; null and `error` when the library or a symbol is missing.
    static const HiredisApi* Load(std::string& error);
};

}  // namespace kalvora::service::redis
