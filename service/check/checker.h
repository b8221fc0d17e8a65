#pragma once
// Answers "is this name free?": validates the name, looks in the cache, and otherwise asks DNS
// whether the name is delegated (which proves it taken) and, when that proves nothing, the
// registry over the first of its protocols that has one for the name (registry_protocol.h), with
// concurrent checks of one name sharing one look-up.

#include "service/check/check_counters.h"
#include "service/common/cache.h"
#include "service/common/client_budget.h"
#include "service/common/registry_protocol.h"
#include "service/common/shared_state.h"
#include "service/common/verdict.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kalvora::service::dns {
class DnsPath;
}

namespace kalvora::service::check {

// Quick: the availability answer, from DNS when the name is delegated. Registration: the registry's
// own record (the whois page shows its details), so DNS and cached DNS answers are passed over.
enum class CheckMode { Quick, Registration };

// What a check shares with the other instances of the service (see shared_state.h); both null
// when the instance runs alone.
struct CheckSharing {
    SharedCache* cache = nullptr;
    NameLease* lease = nullptr;
    // The longest a check waits for another instance that is asking the registry about its name:
    // as long as that instance's own check may take.
    std::chrono::milliseconds longestWait{16000};
};

class Checker {
public:
    // `protocols` in order of preference (RDAP, then WHOIS for the TLDs without RDAP), each alive
    // as long as the checker. `cache`, `dns` and `budget` may be null: no caching; no DNS path; no
    // client budgets.
    Checker(std::vector<RegistryProtocol*> protocols, Cache* cache, dns::DnsPath* dns = nullptr,
            CheckSharing sharing = {}, ClientBudget* budget = nullptr);

    // Thread-safe. `done` runs on the calling thread for refused names and cached answers, else
    // on the DNS or the registry worker thread. A check that has to ask a registry spends one
    // token of `client`'s budget (none without a client); past it, it is answered "?" at once.
    void Check(std::string_view input, std::function<void(CheckOutcome)> done,
               CheckMode mode = CheckMode::Quick, std::optional<ClientId> client = std::nullopt);

    // The counts of verdicts and cache look-ups, and the number of answers in the cache.
    void CollectMetrics(metrics::Families& out) const;

private:
    struct SharedAsk;
    struct Waiter {
        std::function<void(CheckOutcome)> done;
        std::optional<ClientId> client;
    };
    // The registry request about to be sent for `key` is charged to the first check waiting for it
    // whose client has budget left (or needs none); those before it are answered "?" now. False
    // when none could pay: then every check has been answered and the lease let go.
    bool Charge(const std::string& key, const std::string& name, BodyFormat format);
    // Lets go of the name's lease in the shared cache, if this instance holds it.
    void LetGoOfLease(const std::string& key, const std::string& name);
    // Looks in the shared cache, then takes the name's lease or waits for the instance holding it;
    // asks the registry itself (ask->lookUp) when it holds the lease or sharing is unavailable.
    void AskShared(const std::shared_ptr<SharedAsk>& ask);
    // Stores the answer (here and, when it was learnt here, in the shared cache), lets go of the
    // name's lease, and answers every check waiting for it.
    void Complete(const std::string& key, const std::string& name, const Verdict& verdict);
    void Answer(const std::string& key, const std::string& name, const Verdict& verdict);

    const std::vector<RegistryProtocol*> protocols_;
    Cache* cache_;
    dns::DnsPath* dns_;
    CheckSharing sharing_;
    ClientBudget* budget_;
    CheckCounters counters_;
    std::mutex mutex_;
    std::unordered_set<std::string> leased_;  // keys whose lease this instance holds; guarded by mutex_
    // By name, with a prefix for registration look-ups: a quick answer does not serve those.
    std::unordered_map<std::string, std::vector<Waiter>> pending_;
};

}  // namespace kalvora::service::check
