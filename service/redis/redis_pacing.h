#pragma once
// Registry pacing shared by the instances that leave through one outgoing address: one bucket per
// registry host and egress id in Redis, reserved atomically by a Lua script on Redis' own clock,
// so the instances need not agree on the time.

#include "service/common/shared_state.h"
#include "service/redis/redis_link.h"

#include <string>

namespace kalvora::service::redis {

class RedisPacing : public SharedPacing {
public:
    RedisPacing(Link& link, std::string egressId);

    void Reserve(const std::string& host, double perSecond, double burst,
                 std::chrono::microseconds longestWait,
                 std::function<void(std::optional<Slot>)> done) override;
    void Pause(const std::string& host, std::chrono::microseconds length) override;

private:
    Link& link_;
    std::string egressId_;
};

}  // namespace kalvora::service::redis
