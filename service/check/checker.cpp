#include "service/check/checker.h"

#include "service/common/name_check.h"
#include "service/dns/dns_path.h"
#include "service/rdap/url_policy.h"

namespace kalvora::service {

Checker::Checker(const BootstrapStore& bootstrap, Cache* cache, RegistryClient& client, CanaryGuard& canaries,
                 WhoisClient* whois, dns::DnsPath* dns)
    : bootstrap_(bootstrap), cache_(cache), client_(client), canaries_(canaries), whois_(whois), dns_(dns) {}

void Checker::Check(std::string_view input, std::function<void(CheckOutcome)> done, CheckMode mode) {
    NameResult name = NormalizeName(input);
    if (!name.ok) {
        done({{}, Verdict::Unknown(std::move(name.reason))});
        return;
    }
    const RdapRoute route = bootstrap_.Current()->RouteFor(name.name);
    // WHOIS only where RDAP has no usable server for the TLD.
    const WhoisEntry* whoisServer =
        route.server || whois_ == nullptr ? nullptr : whois_->ServerFor(TopLevelLabel(name.name));
    const bool viaWhois = whoisServer != nullptr;
    const bool registration = mode == CheckMode::Registration;
    // No registry to ask: a delegation can still prove the name taken, nothing can prove it free.
    std::optional<Verdict> noRegistry;
    if (!route.server && !viaWhois) {
        if (!route.internalUrl.empty()) {
            noRegistry = Verdict::Unknown("the registry of ." + route.tld + " is listed at " +
                                          route.internalUrl + ": " + std::string(kInternalRefusal));
        } else if (!route.plainHttpUrl.empty()) {
            noRegistry = Verdict::Unknown(
                "the registry of ." + route.tld +
                    " offers RDAP only over plain http, which is not used: " + route.plainHttpUrl,
                HostOf(route.plainHttpUrl));
        } else {
            noRegistry = Verdict::Unknown("no RDAP server for ." + route.tld);
        }
        if (dns_ == nullptr || registration) {
            done({name.name, std::move(*noRegistry)});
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
    if (auto hit = cached()) {
        done({name.name, std::move(*hit), viaWhois});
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
                done({name.name, std::move(*hit), viaWhois});
                return;
            }
        }
        it->second.push_back(std::move(done));
        if (!first) {
            return;
        }
    }
    // The registry's own protocol: RDAP, or WHOIS where RDAP has no usable server for the TLD.
    auto askRegistry = [this, key, name = name.name, whoisServer, server = route.server, noRegistry] {
        if (noRegistry) {
            Complete(key, name, *noRegistry, false);
            return;
        }
        if (whoisServer != nullptr) {
            whois_->Lookup(*whoisServer, name,
                           [this, key, name](Verdict verdict) { Complete(key, name, verdict, true); });
            return;
        }
        canaries_.Prepare(server);
        client_.Lookup(name, DomainUrl(server->base, name), [this, key, name, server](Verdict verdict) {
            canaries_.Vet(server, std::move(verdict),
                          [this, key, name](Verdict vetted) { Complete(key, name, vetted, false); });
        });
    };
    if (dns_ == nullptr || registration) {
        askRegistry();
        return;
    }
    // A delegation proves the name taken whichever protocol its registry speaks.
    dns_->AskDelegated(
        name.name, [this, key, name = name.name, viaWhois, askRegistry](std::optional<std::string> server) {
            if (server) {
                Complete(key, name, Verdict::Taken("dns " + *server, {}), viaWhois);
            } else {
                askRegistry();
            }
        });
}

void Checker::Complete(const std::string& key, const std::string& name, const Verdict& verdict,
                       bool viaWhois) {
    if (cache_ != nullptr) {
        cache_->Store(name, verdict, Cache::Clock::now());
    }
    std::vector<std::function<void(CheckOutcome)>> waiting;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(key);
        if (it != pending_.end()) {
            waiting = std::move(it->second);
            pending_.erase(it);
        }
    }
    for (auto& callback : waiting) {
        callback({name, verdict, viaWhois});
    }
}

}  // namespace kalvora::service
