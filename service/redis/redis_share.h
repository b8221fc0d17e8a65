#pragma once
// Everything the instances share through one Redis server: the connection, the answer cache, the
// name leases and the registry pacing. The service makes one when --redis is given.

#include "service/redis/redis_cache.h"
#include "service/redis/redis_lease.h"
#include "service/redis/redis_link.h"
#include "service/redis/redis_pacing.h"

#include <memory>
#include <string>

namespace kalvora::service::redis {

struct ShareOptions {
    LinkOptions link;
    AnswerLifetimes lifetimes;
    std::chrono::milliseconds leaseLength{16000};
    std::string egressId;
};

class RedisShare {
public:
    // Loads hiredis and connects (a Redis that is not there yet is not an error: the instance
    // starts alone and joins when it comes). Null and `error` only when hiredis cannot be loaded.
    static std::unique_ptr<RedisShare> Open(const ShareOptions& options, LogFunction log, std::string& error);

    SharedCache& cache() { return *cache_; }
    NameLease& lease() { return *lease_; }
    SharedPacing& pacing() { return *pacing_; }
    Link& link() { return *link_; }
    const std::string& egressId() const { return egressId_; }

private:
    RedisShare() = default;
    std::unique_ptr<Link> link_;
    std::unique_ptr<RedisCache> cache_;
    std::unique_ptr<RedisLease> lease_;
    std::unique_ptr<RedisPacing> pacing_;
    std::string egressId_;
};

}  // namespace kalvora::service::redis
