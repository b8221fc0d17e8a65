#include "service/check/checker.h"

#include "service/common/name_check.h"
#include "service/dns/dns_path.h"

namespace kalvora::service::check {

namespace {
// Rounds of "another instance let go of the lease without an answer, look again" before a check
// asks on its own: the holder got no answer, so another round would most likely get none either.
constexpr int kSharedRounds = 3;

CheckOutcome OverBudget(const std::string& name, std::chrono::seconds retryAfter, BodyFormat format) {
    Verdict verdict =
        Verdict::Unknown("rate-limited: this client's share of registry requests is used up, retry in " +
                         std::to_string(retryAfter.count()) + " s");
    verdict.retryAfter = retryAfter;
    verdict.format = format;
    return {name, std::move(verdict), true};
}
}  // namespace

struct Checker::SharedAsk {
    std::string key;
    std::string name;
    BodyFormat format = BodyFormat::RdapJson;
    std::function<void()> lookUp;  // DNS, then the registry
    std::chrono::steady_clock::time_point deadline;
    int rounds = 0;
};

Checker::Checker(std::vector<RegistryProtocol*> protocols, Cache* cache, dns::DnsPath* dns,
                 CheckSharing sharing, ClientBudget* budget)
    : protocols_(std::move(protocols)), cache_(cache), dns_(dns), sharing_(sharing), budget_(budget) {}

void Checker::Check(std::string_view input, std::function<void(CheckOutcome)> done, CheckMode mode,
                    std::optional<ClientId> client) {
    NameResult name = NormalizeName(input);
    if (!name.ok) {
        counters_.Refused();
        done({{}, Verdict::Unknown(std::move(name.reason))});
        return;
    }
    // The first protocol with a registry for the name asks; when none has one, the first that says
    // why not gives the answer.
    RegistryRoute route;
    const RegistryProtocol* asker = nullptr;
    std::optional<Verdict> noRegistry;
    for (RegistryProtocol* protocol : protocols_) {
        RegistryRoute offered = protocol->Route(name.name);
        if (offered.ask) {
            route = std::move(offered);
            asker = protocol;
            noRegistry.reset();
            break;
        }
        if (!noRegistry) {
            noRegistry = std::move(offered.refusal);
        }
    }
    const BodyFormat format = asker != nullptr     ? asker->Format()
                              : protocols_.empty() ? BodyFormat::RdapJson
                                                   : protocols_.front()->Format();
    const bool registration = mode == CheckMode::Registration;
    // No registry to ask: a delegation can still prove the name taken, nothing can prove it free.
    if (asker == nullptr) {
        if (!noRegistry) {
            noRegistry = Verdict::Unknown("no registry for ." + std::string(TopLevelLabel(name.name)));
        }
        noRegistry->format = format;
        if (dns_ == nullptr || registration) {
            CheckOutcome outcome{name.name, std::move(*noRegistry)};
            counters_.Answered(outcome);
            done(std::move(outcome));
            return;
        }
    }
    auto cached = [&]() -> std::optional<Verdict> {
        auto hit = cache_ != nullptr ? cache_->Find(name.name, Cache::Clock::now()) : std::nullopt;
        // A taken answer without the registry's record came from DNS.
        if (registration && hit && hit->state == Availability::Taken && hit->body.empty()) {
            return std::nullopt;
        }
        return hit;
    };
    auto answerCached = [&](Verdict hit) {
        counters_.LookedUpLocal(true);
        hit.format = format;  // the cache keeps no format: the TLD's protocol still says it
        CheckOutcome outcome{name.name, std::move(hit)};
        counters_.Answered(outcome);
        done(std::move(outcome));
    };
    if (auto hit = cached()) {
        answerCached(std::move(*hit));
        return;
    }
    const std::string key = registration ? "registration " + name.name : name.name;
    {
        std::unique_lock lock(mutex_);
        auto [it, first] = pending_.try_emplace(key);
        if (first) {
            // Re-check under the lock: a lookup may have finished since the first look.
            if (auto hit = cached()) {
                pending_.erase(it);
                lock.unlock();
                answerCached(std::move(*hit));
                return;
            }
        }
        if (cache_ != nullptr) {
            counters_.LookedUpLocal(false);
        }
        it->second.push_back({std::move(done), client});
        if (!first) {
            return;
        }
    }
    auto askRegistry = [this, key, name = name.name, ask = std::move(route.ask), format, noRegistry] {
        if (noRegistry) {
            Complete(key, name, *noRegistry);
            return;
        }
        if (!Charge(key, name, format)) {
            return;
        }
        ask([this, key, name, format](Verdict verdict) {
            verdict.format = format;
            Complete(key, name, verdict);
        });
    };
    auto lookUp = [this, key, name = name.name, format, registration, askRegistry] {
        if (dns_ == nullptr || registration) {
            askRegistry();
            return;
        }
        // A delegation proves the name taken whichever protocol its registry speaks.
        dns_->AskDelegated(name, [this, key, name, format, askRegistry](std::optional<std::string> server) {
            if (server) {
                Verdict taken = Verdict::Taken("dns " + *server, {});
                taken.format = format;
                Complete(key, name, taken);
            } else {
                askRegistry();
            }
        });
    };
    // The whois page wants the registry's own record: it asks on its own.
    if (sharing_.cache == nullptr || registration) {
        lookUp();
        return;
    }
    auto ask = std::make_shared<SharedAsk>();
    ask->key = key;
    ask->name = name.name;
    ask->format = format;
    ask->lookUp = std::move(lookUp);
    ask->deadline = std::chrono::steady_clock::now() + sharing_.longestWait;
    AskShared(ask);
}

void Checker::AskShared(const std::shared_ptr<SharedAsk>& ask) {
    sharing_.cache->Find(
        ask->name, [this, ask](SharedCache::Lookup found, std::optional<SharedCache::Answer> answer) {
            if (found != SharedCache::Lookup::Unavailable) {
                counters_.LookedUpShared(found == SharedCache::Lookup::Hit);
            }
            if (found == SharedCache::Lookup::Hit) {
                // Kept here too, for the rest of its lifetime, so the next check needs no round trip.
                const auto learnt = std::min(answer->learnt, Cache::Clock::now());
                if (cache_ != nullptr) {
                    cache_->Store(ask->name, answer->verdict, learnt);
                }
                answer->verdict.source = "cache (" + answer->verdict.source + ")";
                answer->verdict.format = ask->format;
                Answer(ask->key, ask->name, answer->verdict);
                return;
            }
            if (found == SharedCache::Lookup::Unavailable || sharing_.lease == nullptr) {
                ask->lookUp();
                return;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                ask->deadline - std::chrono::steady_clock::now());
            sharing_.lease->Acquire(ask->name, std::max(left, std::chrono::milliseconds(0)),
                                    [this, ask](NameLease::Outcome outcome) {
                                        switch (outcome) {
                                            case NameLease::Outcome::Ours: {
                                                std::lock_guard lock(mutex_);
                                                leased_.insert(ask->key);
                                            }
                                                ask->lookUp();
                                                return;
                                            case NameLease::Outcome::Answered:
                                            case NameLease::Outcome::Released:
                                                if (++ask->rounds <= kSharedRounds &&
                                                    std::chrono::steady_clock::now() < ask->deadline) {
                                                    AskShared(ask);
                                                    return;
                                                }
                                                ask->lookUp();
                                                return;
                                            case NameLease::Outcome::WaitedTooLong:
                                            case NameLease::Outcome::Unavailable:
                                                ask->lookUp();
                                                return;
                                        }
                                    });
        });
}

void Checker::Complete(const std::string& key, const std::string& name, const Verdict& verdict) {
    const auto now = Cache::Clock::now();
    if (cache_ != nullptr) {
        cache_->Store(name, verdict, now);
    }
    if (sharing_.cache != nullptr) {
        // The answer first: an instance that sees the lease gone finds it stored.
        sharing_.cache->Store(name, verdict, now);
        LetGoOfLease(key, name);
    }
    Answer(key, name, verdict);
}

void Checker::LetGoOfLease(const std::string& key, const std::string& name) {
    if (sharing_.lease == nullptr) {
        return;
    }
    bool leased = false;
    {
        std::lock_guard lock(mutex_);
        leased = leased_.erase(key) > 0;
    }
    if (leased) {
        sharing_.lease->Release(name);
    }
}

bool Checker::Charge(const std::string& key, const std::string& name, BodyFormat format) {
    if (budget_ == nullptr) {
        return true;
    }
    std::vector<std::pair<std::function<void(CheckOutcome)>, std::chrono::seconds>> refused;
    bool paid = false;
    {
        std::lock_guard lock(mutex_);
        const auto it = pending_.find(key);
        if (it == pending_.end()) {
            return true;
        }
        std::vector<Waiter>& waiters = it->second;
        const auto now = ClientBudget::Clock::now();
        std::size_t payer = 0;
        for (; payer < waiters.size(); ++payer) {
            const Waiter& waiter = waiters[payer];
            if (!waiter.client) {
                paid = true;
                break;
            }
            const ClientBudget::Charge charge = budget_->Spend(*waiter.client, now);
            if (charge.granted) {
                paid = true;
                break;
            }
            refused.emplace_back(std::move(waiters[payer].done), charge.retryAfter);
        }
        waiters.erase(waiters.begin(), waiters.begin() + static_cast<std::ptrdiff_t>(payer));
        if (!paid) {
            pending_.erase(it);
        }
    }
    if (!paid) {
        LetGoOfLease(key, name);
    }
    for (auto& [done, retryAfter] : refused) {
        CheckOutcome outcome = OverBudget(name, retryAfter, format);
        counters_.Answered(outcome);
        done(std::move(outcome));
    }
    return paid;
}

void Checker::Answer(const std::string& key, const std::string& name, const Verdict& verdict) {
    std::vector<Waiter> waiting;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(key);
        if (it != pending_.end()) {
            waiting = std::move(it->second);
            pending_.erase(it);
        }
    }
    for (Waiter& waiter : waiting) {
        CheckOutcome outcome{name, verdict};
        counters_.Answered(outcome);
        waiter.done(std::move(outcome));
    }
}

void Checker::CollectMetrics(metrics::Families& out) const {
    counters_.Collect(out, cache_ != nullptr, sharing_.cache != nullptr);
    if (cache_ != nullptr) {
        metrics::AddGauge(out, "kalvora_cache_entries", "Answers in this instance's cache (free and taken).",
                          {}, static_cast<double>(cache_->Size()));
        const CacheWriteCounts writes = cache_->WriteCounts();
        for (const auto& [outcome, count] :
             {std::pair{"written", writes.written}, std::pair{"failed", writes.failed},
              std::pair{"dropped", writes.dropped}}) {
            metrics::AddCounter(out, "kalvora_cache_file_writes_total",
                                "Answers handed to the cache file's writer, by what became of them (dropped: "
                                "its queue was full).",
                                {{"outcome", outcome}}, static_cast<double>(count));
        }
        metrics::AddGauge(out, "kalvora_cache_file_queued_writes",
                          "Answers waiting for the cache file's writer.", {},
                          static_cast<double>(writes.queued));
    }
}

}  // namespace kalvora::service::check
