/*
 * Checks a server's "free" answers against a lookup of a name known to be registered. Prepare and
 * Vet both pass the gate a closure from AskFor, which looks the canary up through the client, has
 * Find grade the answer, logs it and reports the finding. When the gate hands a finding to Vet's
 * callback, Judge lets the held verdict through or turns it into Unknown. Status joins the gate's
 * standings with the servers that AskFor remembered, by canary key.
 */
#include "service/rdap/canary_guard.h"

#include "service/common/ascii.h"
#include "service/common/time_text.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

namespace kalvora::service::rdap {

namespace {

// The canary passes only on a domain object that names it: a server that answers every query
// with one fixed object, or with the object of another name, proves nothing.
CanaryFinding Find(const Verdict& answer, const std::string& canary) {
    // The second flag is false only for Unknown, where the lookup settled nothing about the
    // server; "not found" and a wrong name are both real answers that count against it.
    switch (answer.state) {
        case Availability::Free:
            return {false, true, "not found"};
        case Availability::Unknown:
            return {false, false, answer.reason};
        case Availability::Taken:
            break;
    }
    // With an error code a malformed body does not throw; a parse error, a non-object and a
    // missing ldhName all end as a null pointer and fail the same test below.
    boost::system::error_code ec;
    const auto root = boost::json::parse(answer.body, ec);
    const auto* ldh = !ec && root.is_object() ? root.as_object().if_contains("ldhName") : nullptr;
    if (ldh == nullptr || !ldh->is_string() || !EqualsIgnoreCase(ldh->as_string(), canary)) {
        return {false, true, "the answer does not name it"};
    }
    return {true, true, {}};
}

Verdict Judge(const CanaryFinding& finding, const std::string& canary, Verdict verdict) {
    if (finding.passed) {
        return verdict;
    }
    // Compares with the exact text that Find sets for Free, so the two strings must change
    // together.
    if (finding.detail == "not found") {
        return Verdict::Unknown("registry said not found for " + canary + ", which is registered",
                                verdict.source);
    }
    return Verdict::Unknown("registry not verified: no valid answer for " + canary +
                                ", which is registered (" + finding.detail + ")",
                            verdict.source);
}

}  // namespace

CanaryGuard::CanaryGuard(RegistryClient& client, CanarySchedule schedule, LogFunction log)
    : client_(client), log_(std::move(log)), gate_(schedule) {}

CanaryGate::Ask CanaryGuard::AskFor(const std::shared_ptr<const RdapServer>& server) {
    {
        // try_emplace keeps the first entry for a key, so repeated calls cost a lookup and leave
        // what Status shows unchanged.
        std::lock_guard lock(mutex_);
        servers_.try_emplace(server->CanaryKey(), Server{server->base, *server->canary});
    }
    // Copies the base and the canary, so the closure does not need the server object later; it
    // does hold `this`, so the guard must outlive its pending lookups.
    return [this, base = server->base, canary = *server->canary](std::function<void(CanaryFinding)> report) {
        client_.Lookup(
            canary.name, DomainUrl(base, canary.name), [this, base, canary, report](Verdict answer) {
                CanaryFinding finding = Find(answer, canary.name);
                if (log_) {
                    log_(finding.passed ? LogLevel::Info : LogLevel::Warning,
                         "canary " + canary.name + " (" + canary.rule + ") at " + base + ": " +
                             (finding.passed ? std::string("passed") : "failed, " + finding.detail));
                }
                report(std::move(finding));
            });
    };
}

void CanaryGuard::Prepare(const std::shared_ptr<const RdapServer>& server) {
    if (!server || !server->canary) {
        return;
    }
    gate_.Prepare(server->CanaryKey(), server->canary->name, AskFor(server));
}

void CanaryGuard::Vet(const std::shared_ptr<const RdapServer>& server, Verdict verdict,
                      std::function<void(Verdict)> done) {
    // Only Free can be wrong in the way a canary detects, so other verdicts, and those of a server
    // without a canary, go to `done` at once on the calling thread.
    if (verdict.state != Availability::Free || !server || !server->canary) {
        done(std::move(verdict));
        return;
    }
    gate_.Vet(server->CanaryKey(), server->canary->name, AskFor(server),
              [canary = server->canary->name, verdict = std::move(verdict), done = std::move(done)](
                  const CanaryFinding& finding) { done(Judge(finding, canary, verdict)); });
}

boost::json::array CanaryGuard::Status() const {
    // Taken before mutex_ is locked, so the guard never calls into the gate while holding its own
    // lock.
    const auto standings = gate_.Standings();
    std::lock_guard lock(mutex_);
    boost::json::array servers;
    for (const auto& [key, standing] : standings) {
        const auto server = servers_.find(key);
        if (server == servers_.end()) {
            continue;
        }
        boost::json::object entry;
        entry["base"] = server->second.base;
        entry["canary"] = standing.canary;
        entry["rule"] = server->second.canary.rule;
        // `state` gives the last conclusion and `asking` the gate's own flag, so a server that has
        // concluded once no longer shows "asking" as its state.
        entry["state"] = !standing.concluded ? "asking" : standing.finding.passed ? "passed" : "failed";
        entry["asking"] = standing.asking;
        if (standing.concluded) {
            entry["checked"] = Rfc3339(standing.checked);
            entry["detail"] = standing.finding.detail;
        }
        servers.emplace_back(std::move(entry));
    }
    return servers;
}

}  // namespace kalvora::service::rdap
