#pragma once
// Believes a registry server's "not found" only after the server has answered "found", with the
// right name, for a name that is certainly registered (its canary, see canary_name.h). The
// canary is asked through the registry client like any other request (so it is paced and
// honours Retry-After), on the schedule of the service's one canary gate (canary_gate.h).

#include "service/common/canary_gate.h"
#include "service/common/log.h"
#include "service/common/verdict.h"
#include "service/rdap/bootstrap.h"
#include "service/rdap/registry_client.h"

#include <boost/json/array.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kalvora::service::rdap {

class CanaryGuard {
public:
    CanaryGuard(RegistryClient& client, CanarySchedule schedule, LogFunction log);

    // Thread-safe. Asks `server`'s canary when it is due: at first use and when its time has come.
    void Prepare(const std::shared_ptr<const RdapServer>& server);

    // Thread-safe. Hands `verdict` to `done`, except that "free" from a server whose canary has
    // not passed becomes "?" naming the canary. While a server's first canary, or a re-check after
    // a failed one, is under way, a "free" waits for it. `done` runs on the calling thread or the
    // registry worker.
    void Vet(const std::shared_ptr<const RdapServer>& server, Verdict verdict,
             std::function<void(Verdict)> done);

    // One object per server whose canary was asked: base, canary, rule, state, checked, detail.
    boost::json::array Status() const;

private:
    struct Server {
        std::string base;
        Canary canary;
    };
    // Remembers `server` for Status() and returns how to ask its canary.
    CanaryGate::Ask AskFor(const std::shared_ptr<const RdapServer>& server);

    RegistryClient& client_;
    LogFunction log_;
    CanaryGate gate_;
    mutable std::mutex mutex_;
    std::map<std::string, Server> servers_;  // by RdapServer::CanaryKey(); guarded by mutex_
};

}  // namespace kalvora::service::rdap
