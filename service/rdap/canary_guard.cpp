#include "service/rdap/canary_guard.h"
#include "service/common/time_text.h"

#include "service/common/ascii.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

namespace kalvora::service::rdap {

namespace {

// The canary passes only on a domain object that names it: a server that answers every query
// with one fixed object, or with the object of another name, proves nothing.
std::optional<std::string> CanaryFailure(const Verdict& answer, const std::string& canary) {
    switch (answer.state) {
        case Availability::Free:
            return "not found";
        case Availability::Unknown:
            return answer.reason;
        case Availability::Taken:
            break;
    }
    boost::system::error_code ec;
    const auto root = boost::json::parse(answer.body, ec);
    const auto* ldh = !ec && root.is_object() ? root.as_object().if_contains("ldhName") : nullptr;
    if (ldh == nullptr || !ldh->is_string() || !EqualsIgnoreCase(ldh->as_string(), canary)) {
        return "the answer does not name it";
    }
    return std::nullopt;
}

}  // namespace

CanaryGuard::CanaryGuard(RegistryClient& client, CanaryOptions options, LogFunction log)
    : client_(client), options_(options), log_(std::move(log)) {}

void CanaryGuard::Prepare(const std::shared_ptr<const RdapServer>& server) {
    if (!server || !server->canary) {
        return;
    }
    const std::string key = server->CanaryKey();
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        auto [it, fresh] = states_.try_emplace(key);
        if (fresh) {
            it->second.base = server->base;
            it->second.canary = *server->canary;
        }
        start = StartIfDue(it->second, Clock::now());
    }
    if (start) {
        Ask(key);
    }
}

bool CanaryGuard::StartIfDue(State& state, Clock::time_point now) {
    if (state.asking || now < state.due) {
        return false;
    }
    state.asking = true;
    return true;
}

void CanaryGuard::Ask(const std::string& key) {
    std::string name;
    std::string base;
    {
        std::lock_guard lock(mutex_);
        const State& state = states_.at(key);
        name = state.canary.name;
        base = state.base;
    }
    client_.Lookup(name, DomainUrl(base, name), [this, key](Verdict answer) { Conclude(key, answer); });
}

void CanaryGuard::Conclude(const std::string& key, const Verdict& answer) {
    std::vector<std::pair<Verdict, std::function<void(Verdict)>>> waiting;
    std::string line;
    bool passed = false;
    {
        std::lock_guard lock(mutex_);
        State& state = states_.at(key);
        const auto failure = CanaryFailure(answer, state.canary.name);
        state.asking = false;
        state.concluded = true;
        state.passed = passed = !failure;
        state.failure = failure.value_or(std::string());
        state.checked = std::chrono::system_clock::now();
        state.due = Clock::now() + (state.passed ? options_.recheck : options_.retryFailed);
        line = "canary " + state.canary.name + " (" + state.canary.rule + ") at " + state.base + ": " +
               (state.passed ? std::string("passed") : "failed, " + state.failure);
        waiting.swap(state.waiting);
        for (auto& [verdict, done] : waiting) {
            verdict = Judge(state, std::move(verdict));
        }
    }
    if (log_) {
        log_(passed ? LogLevel::Info : LogLevel::Warning, line);
    }
    for (auto& [verdict, done] : waiting) {
        done(std::move(verdict));
    }
}

Verdict CanaryGuard::Judge(const State& state, Verdict verdict) {
    if (verdict.state != Availability::Free || state.passed) {
        return verdict;
    }
    const std::string& canary = state.canary.name;
    if (state.failure == "not found") {
        return Verdict::Unknown("registry said not found for " + canary + ", which is registered",
                                verdict.source);
    }
    return Verdict::Unknown("registry not verified: no valid answer for " + canary +
                                ", which is registered (" + state.failure + ")",
                            verdict.source);
}

void CanaryGuard::Vet(const std::shared_ptr<const RdapServer>& server, Verdict verdict,
                      std::function<void(Verdict)> done) {
    if (verdict.state != Availability::Free || !server || !server->canary) {
        done(std::move(verdict));
        return;
    }
    const std::string key = server->CanaryKey();
    bool start = false;
    bool queued = false;
    {
        std::unique_lock lock(mutex_);
        auto [it, fresh] = states_.try_emplace(key);
        State& state = it->second;
        if (fresh) {
            state.base = server->base;
            state.canary = *server->canary;
        }
        // A canary that failed last time and is being asked again gets its chance: waiting for
        // it may turn the "?" into a "0".
        if (state.concluded && (state.passed || !state.asking)) {
            verdict = Judge(state, std::move(verdict));
        } else {
            start = StartIfDue(state, Clock::now());
            state.waiting.emplace_back(std::move(verdict), std::move(done));
            queued = true;
        }
    }
    if (start) {
        Ask(key);
    }
    if (!queued) {
        done(std::move(verdict));
    }
}

boost::json::array CanaryGuard::Status() const {
    std::lock_guard lock(mutex_);
    boost::json::array servers;
    for (const auto& [key, state] : states_) {
        boost::json::object entry;
        entry["base"] = state.base;
        entry["canary"] = state.canary.name;
        entry["rule"] = state.canary.rule;
        entry["state"] = !state.concluded ? "asking" : state.passed ? "passed" : "failed";
        entry["asking"] = state.asking;
        if (state.concluded) {
            entry["checked"] = Rfc3339(state.checked);
            entry["detail"] = state.failure;
        }
        servers.emplace_back(std::move(entry));
    }
    return servers;
}

}  // namespace kalvora::service::rdap
