#pragma once
// Believes a registry server's "not found" only after the server has answered "found", with the
// right name, for a name that is certainly registered (its canary, see canary_name.h). The
// canary is asked at the server's first use and again every few hours, through the registry
// client like any other request (so it is paced and honours Retry-After).

#include "service/common/log.h"
#include "service/common/verdict.h"
#include "service/rdap/bootstrap.h"
#include "service/rdap/registry_client.h"

#include <boost/json/array.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kalvora::service::rdap {

struct CanaryOptions {
    // A registry's behaviour changes rarely; once every four hours costs one request per server
    // and catches a server that went bad within a working session.
    std::chrono::seconds recheck{std::chrono::hours(4)};
    // A canary that failed (often a passing outage) is asked again this soon, so a server is not
    // left undecided for hours after one time-out.
    std::chrono::seconds retryFailed{std::chrono::minutes(10)};
};

class CanaryGuard {
public:
    CanaryGuard(RegistryClient& client, CanaryOptions options, LogFunction log);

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
    using Clock = std::chrono::steady_clock;
    struct State {
        std::string base;
        Canary canary;
        bool asking = false;
        bool concluded = false;
        bool passed = false;
        std::string failure;  // why it did not pass
        Clock::time_point due{};
        std::chrono::system_clock::time_point checked{};
        std::vector<std::pair<Verdict, std::function<void(Verdict)>>> waiting;
    };
    // Under mutex_: starts the canary when due; true when it was started now.
    bool StartIfDue(State& state, Clock::time_point now);
    void Ask(const std::string& key);
    void Conclude(const std::string& key, const Verdict& answer);
    static Verdict Judge(const State& state, Verdict verdict);

    RegistryClient& client_;
    CanaryOptions options_;
    LogFunction log_;
    mutable std::mutex mutex_;
    std::map<std::string, State> states_;  // by RdapServer::CanaryKey()
};

}  // namespace kalvora::service::rdap
