#include "service/common/canary_gate.h"

namespace kalvora::service {

CanaryGate::State& CanaryGate::StateFor(const std::string& key, const std::string& canary) {
    auto [it, fresh] = states_.try_emplace(key);
    if (fresh) {
        it->second.standing.canary = canary;
    }
    return it->second;
}

bool CanaryGate::StartIfDue(State& state, Clock::time_point now) {
    if (state.standing.asking || now < state.due) {
        return false;
    }
    state.standing.asking = true;
    return true;
}

void CanaryGate::Start(const std::string& key, const Ask& ask) {
    ask([this, key](CanaryFinding finding) { Conclude(key, std::move(finding)); });
}

void CanaryGate::Prepare(const std::string& key, const std::string& canary, const Ask& ask) {
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        start = StartIfDue(StateFor(key, canary), Clock::now());
    }
    if (start) {
        Start(key, ask);
    }
}

void CanaryGate::Vet(const std::string& key, const std::string& canary, const Ask& ask,
                     std::function<void(const CanaryFinding&)> done) {
    bool start = false;
    bool queued = false;
    CanaryFinding known;
    {
        std::lock_guard lock(mutex_);
        State& state = StateFor(key, canary);
        const Standing& standing = state.standing;
        // A failed canary that is being asked again gets its chance: waiting for it may turn the
        // "?" into a "0".
        if (standing.concluded && (standing.finding.passed || !standing.asking)) {
            known = standing.finding;
        } else {
            start = StartIfDue(state, Clock::now());
            state.waiting.push_back(std::move(done));
            queued = true;
        }
    }
    if (start) {
        Start(key, ask);
    }
    if (!queued) {
        done(known);
    }
}

void CanaryGate::Conclude(const std::string& key, CanaryFinding finding) {
    std::vector<std::function<void(const CanaryFinding&)>> waiting;
    {
        std::lock_guard lock(mutex_);
        State& state = states_.at(key);
        Standing& standing = state.standing;
        standing.asking = false;
        standing.concluded = true;
        standing.finding = finding;
        standing.checked = std::chrono::system_clock::now();
        standing.checkedAt = Clock::now();
        state.due = standing.checkedAt + (finding.passed ? schedule_.recheck : schedule_.retryFailed);
        waiting.swap(state.waiting);
    }
    for (auto& done : waiting) {
        done(finding);
    }
}

std::map<std::string, CanaryGate::Standing> CanaryGate::Standings() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, Standing> standings;
    for (const auto& [key, state] : states_) {
        standings.emplace(key, state.standing);
    }
    return standings;
}

}  // namespace kalvora::service
