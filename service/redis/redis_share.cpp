#include "service/redis/redis_share.h"

namespace kalvora::service::redis {

std::unique_ptr<RedisShare> RedisShare::Open(const ShareOptions& options, LogFunction log,
                                             std::string& error) {
    const HiredisApi* api = HiredisApi::Load(error);
    if (api == nullptr) {
        return nullptr;
    }
    std::unique_ptr<RedisShare> share(new RedisShare());
    share->link_ = std::make_unique<Link>(*api, options.link, log);
    share->cache_ = std::make_unique<RedisCache>(*share->link_, options.lifetimes, log);
    share->lease_ = std::make_unique<RedisLease>(*share->link_, options.leaseLength);
    share->pacing_ = std::make_unique<RedisPacing>(*share->link_, options.egressId);
    share->egressId_ = options.egressId;
    return share;
}

}  // namespace kalvora::service::redis
