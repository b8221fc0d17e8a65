#include "service/check/check_counters.h"

#include <string_view>

namespace kalvora::service::check {

Via ViaOf(const CheckOutcome& outcome) {
    const std::string_view source = outcome.verdict.source;
    if (source.starts_with("cache (")) {
        return Via::Cache;
    }
    if (source.starts_with("dns ")) {
        return Via::Dns;
    }
    return outcome.verdict.format == BodyFormat::WhoisText ? Via::Whois : Via::Rdap;
}

const char* ViaWord(Via via) {
    switch (via) {
        case Via::Cache:
            return "cache";
        case Via::Dns:
            return "dns";
        case Via::Whois:
            return "whois";
        case Via::Rdap:
            break;
    }
    return "rdap";
}

void CheckCounters::Answered(const CheckOutcome& outcome) {
    verdicts_[static_cast<std::size_t>(ViaOf(outcome))][static_cast<std::size_t>(outcome.verdict.state)]
        .fetch_add(1, std::memory_order_relaxed);
}

void CheckCounters::Collect(metrics::Families& out, bool localCache, bool sharedCache) const {
    constexpr Availability kStates[] = {Availability::Free, Availability::Taken, Availability::Unknown};
    for (std::size_t via = 0; via < kViaCount; ++via) {
        for (const Availability state : kStates) {
            metrics::AddCounter(
                out, "kalvora_verdicts_total",
                "Answers to checks by the step that decided them (cache, dns, rdap, whois; an "
                "undecided one that asked nobody counts for its TLD's protocol) and verdict.",
                {{"via", ViaWord(static_cast<Via>(via))}, {"verdict", VerdictWord(state)}},
                static_cast<double>(
                    verdicts_[via][static_cast<std::size_t>(state)].load(std::memory_order_relaxed)));
        }
    }
    metrics::AddCounter(out, "kalvora_refused_names_total",
                        "Checks refused before any look-up: the input is no domain name under a known TLD.",
                        {}, static_cast<double>(refused_.load(std::memory_order_relaxed)));
    struct Store {
        bool there;
        const char* label;
        const Count& hits;
        const Count& misses;
    };
    const Store stores[] = {{localCache, "local", localHits_, localMisses_},
                            {sharedCache, "shared", sharedHits_, sharedMisses_}};
    for (const Store& store : stores) {
        if (!store.there) {
            continue;
        }
        metrics::AddCounter(
            out, "kalvora_cache_hits_total",
            "Checks answered from the cache (local: this instance's; shared: Redis). The hit ratio "
            "is for the scraper: rate(hits) / (rate(hits) + rate(misses)).",
            {{"cache", store.label}}, static_cast<double>(store.hits.load(std::memory_order_relaxed)));
        metrics::AddCounter(out, "kalvora_cache_misses_total",
                            "Checks the cache could not answer, so they went on to DNS or the registry.",
                            {{"cache", store.label}},
                            static_cast<double>(store.misses.load(std::memory_order_relaxed)));
    }
}

}  // namespace kalvora::service::check
