#include "service/whois/whois_client.h"

#include "service/common/log.h"
#include "service/common/name_check.h"
#include "service/common/time_text.h"
#include "service/whois/whois_canary.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/json/array.hpp>

#include <algorithm>

namespace kalvora::service::whois {

namespace {

using Clock = std::chrono::steady_clock;

std::string KeyOf(const WhoisEntry& server) {
    return server.host + ":" + std::to_string(server.port);
}

// The source line of an answer: the host, with the port when it is not the usual one.
std::string SourceOf(const WhoisEntry& server) {
    return server.port == 43 ? server.host : KeyOf(server);
}

// The answer label of a query: how the server's answer read, in the words of /status with "_" for
// blanks ("not_found"), or "failed" when the exchange broke off before the server closed.
std::string AnswerLabel(const WhoisReply& reply, const WhoisResult& result) {
    if (reply.transport != WhoisTransport::Closed && reply.transport != WhoisTransport::TooLong) {
        return "failed";
    }
    std::string label = WhoisReadingWord(result.reading);
    std::replace(label.begin(), label.end(), ' ', '_');
    return label;
}

// The canary's state in /status: "pending" while it is being asked, "passed", "failed" when the
// server called it free, "not checked" before its first answer and after one that was not the
// server's word (a limit, a time-out).
const char* CanaryWord(const CanaryGate::Standing* standing) {
    if (standing == nullptr) {
        return "not checked";
    }
    if (standing->asking) {
        return "pending";
    }
    if (standing->concluded && standing->finding.passed) {
        return "passed";
    }
    return standing->concluded && standing->finding.answered ? "failed" : "not checked";
}

}  // namespace

struct WhoisClient::Job {
    const WhoisEntry* server = nullptr;
    std::string name;
    Clock::time_point giveUpAt;
    Clock::time_point sentAt;
    Finish finish;
};

struct WhoisClient::HostState {
    std::string canary;  // empty: the server has none, its "not found" never means free
    Clock::time_point pausedUntil{};
    std::string lastOutcome;
    // Answers that matched none of the server's texts: its wording may have changed.
    std::uint64_t unrecognised = 0;
    std::chrono::system_clock::time_point lastUnrecognised{};
    std::string unrecognisedShape;
    Clock::time_point unrecognisedLogged{};
    std::uint64_t unrecognisedAtLog = 0;
};

std::string WhoisClient::NoteUnrecognised(HostState& state, const std::string& source,
                                          std::string_view text) {
    const auto now = Clock::now();
    ++state.unrecognised;
    state.lastUnrecognised = std::chrono::system_clock::now();
    state.unrecognisedShape = WhoisShapeFingerprint(text);
    if (state.unrecognisedAtLog != 0 && now - state.unrecognisedLogged < pacing_.unrecognisedLogEvery) {
        return {};
    }
    const std::uint64_t since = state.unrecognised - state.unrecognisedAtLog;
    state.unrecognisedLogged = now;
    state.unrecognisedAtLog = state.unrecognised;
    return "WHOIS server " + source + " answered in a wording none of its texts matches (" +
           std::to_string(since) + " such answer(s) since the last report, " +
           std::to_string(state.unrecognised) + " in all; last one " + state.unrecognisedShape +
           "): its not-found wording may have changed";
}

WhoisClient::WhoisClient(boost::asio::io_context& io, WhoisTable table, WhoisPacing pacing,
                         WhoisExchangeOptions exchange, CanarySchedule canaries)
    : io_(io),
      table_(std::move(table)),
      pacing_(pacing),
      exchange_(exchange),
      canaries_(canaries),
      limiter_(pacing.perSecond, pacing.burst) {}

WhoisClient::~WhoisClient() = default;

WhoisClient::HostState& WhoisClient::StateFor(const WhoisEntry& server) {
    auto [it, inserted] = hosts_.try_emplace(KeyOf(server));
    if (inserted) {
        it->second.canary = table_.CanaryFor(server);
    }
    return it->second;
}

RegistryRoute WhoisClient::Route(const std::string& name) {
    RegistryRoute route;
    if (const WhoisEntry* server = ServerFor(TopLevelLabel(name))) {
        route.ask = [this, server, name](std::function<void(Verdict)> done) {
            Lookup(*server, name, std::move(done));
        };
    }
    return route;
}

void WhoisClient::Lookup(const WhoisEntry& server, std::string name, std::function<void(Verdict)> done) {
    std::string canary;
    {
        std::lock_guard lock(mutex_);
        canary = StateFor(server).canary;
    }
    if (!canary.empty()) {
        canaries_.Prepare(KeyOf(server), canary, AskCanary(server, canary));
    }
    Submit(
        server, std::move(name),
        [this, server = &server, canary, done = std::move(done)](const WhoisResult& result,
                                                                 WhoisReply reply) {
            const std::string source = SourceOf(*server);
            switch (result.reading) {
                case WhoisReading::Registered:
                    done(Verdict::Taken(source, std::move(reply.text)));
                    return;
                case WhoisReading::NotFound:
                    if (canary.empty()) {
                        done(Verdict::Unknown(
                            "the WHOIS server said not found, but the server has no canary name to prove it",
                            source));
                        return;
                    }
                    canaries_.Vet(
                        KeyOf(*server), canary, AskCanary(*server, canary),
                        [done, source](const CanaryFinding& finding) {
                            done(finding.passed
                                     ? Verdict::Free(source)
                                     : Verdict::Unknown(
                                           "the WHOIS server said not found, but " + finding.detail, source));
                        });
                    return;
                case WhoisReading::Limited:
                case WhoisReading::Undecided:
                    break;
            }
            done(Verdict::Unknown(result.reason, source));
        });
}

void WhoisClient::Submit(const WhoisEntry& server, std::string name, Finish finish) {
    auto job = std::make_shared<Job>();
    job->server = &server;
    job->name = std::move(name);
    job->giveUpAt = Clock::now() + pacing_.maxQueueWait;
    job->finish = std::move(finish);
    Attempt(job);
}

void WhoisClient::Attempt(const std::shared_ptr<Job>& job) {
    const auto now = Clock::now();
    RateLimiter::Slot slot;
    {
        std::lock_guard lock(mutex_);
        // Each waiting job holds a slot of its own; none is taken when it would come too late.
        slot = limiter_.Reserve(KeyOf(*job->server), now, std::max(job->giveUpAt - now, Clock::duration{}));
    }
    if (!slot.reserved) {
        // Whole seconds, rounded up: "retry in 0 s" would invite the same answer again.
        const auto seconds =
            std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(slot.at - now).count());
        const std::string retry = ", retry in " + std::to_string(seconds) + " s";
        job->finish({WhoisReading::Undecided,
                     slot.cause == RateLimiter::Cause::RegistryPause
                         ? "rate-limited: the WHOIS server is resting after a limit notice" + retry
                         : "rate-limited: our own pacing of queries to the WHOIS server" + retry},
                    {});
        return;
    }
    auto exchange = [this, job] {
        meter_.Sent(SourceOf(*job->server));
        job->sentAt = Clock::now();
        RunWhoisExchange(io_, job->server->host, job->server->port, WhoisQueryFor(*job->server, job->name),
                         exchange_, [this, job](WhoisReply reply) { OnReply(job, std::move(reply)); });
    };
    if (slot.at <= now) {
        exchange();
        return;
    }
    auto timer = std::make_shared<boost::asio::steady_timer>(io_, slot.at - now);
    timer->async_wait([exchange, timer](const boost::system::error_code& ec) {
        if (!ec) {
            exchange();
        }
    });
}

void WhoisClient::OnReply(const std::shared_ptr<Job>& job, WhoisReply reply) {
    WhoisResult result = ReadWhoisAnswer(*job->server, job->name, reply);
    meter_.Answered(SourceOf(*job->server), AnswerLabel(reply, result), Clock::now() - job->sentAt);
    if (result.reading == WhoisReading::Limited) {
        meter_.Paused(SourceOf(*job->server), pacing_.limitPause);
    }
    std::string driftLine;
    {
        std::lock_guard lock(mutex_);
        HostState& state = StateFor(*job->server);
        state.lastOutcome =
            result.reading == WhoisReading::Undecided ? result.reason : WhoisReadingWord(result.reading);
        if (result.reading == WhoisReading::Limited) {
            state.pausedUntil = Clock::now() + pacing_.limitPause;
            limiter_.PauseUntil(KeyOf(*job->server), state.pausedUntil);
        }
        if (result.unrecognised) {
            driftLine = NoteUnrecognised(state, SourceOf(*job->server), reply.text);
        }
    }
    if (!driftLine.empty()) {
        Log(LogLevel::Warning, driftLine);
    }
    if (result.reading == WhoisReading::Limited) {
        Log(LogLevel::Warning, "WHOIS server " + SourceOf(*job->server) +
                                   " sent a limit notice; no queries to it for " +
                                   std::to_string(pacing_.limitPause.count()) + " s");
        result.reason += ", retry after " + std::to_string(pacing_.limitPause.count()) + " s";
    }
    job->finish(result, std::move(reply));
}

CanaryGate::Ask WhoisClient::AskCanary(const WhoisEntry& server, const std::string& canary) {
    return [this, server = &server, canary](std::function<void(CanaryFinding)> report) {
        Submit(*server, canary, [server, canary, report](const WhoisResult& result, WhoisReply) {
            CanaryFinding finding;
            finding.passed = result.reading == WhoisReading::Registered;
            if (result.reading == WhoisReading::NotFound) {
                // The server calls a registered name free: none of its "not found" answers can be trusted.
                finding.answered = true;
                finding.detail = "it also said not found for " + canary + ", which is registered";
            } else if (!finding.passed) {
                // Not the server's word on the canary (a limit, a time-out).
                finding.detail = "its canary " + canary + " could not be checked (" + result.reason + ")";
            }
            finding.answered = finding.answered || finding.passed;
            Log(finding.passed ? LogLevel::Info : LogLevel::Warning,
                "WHOIS canary " + canary + " at " + KeyOf(*server) + ": " +
                    (finding.passed ? "passed" : "not passed, " + finding.detail));
            report(std::move(finding));
        });
    };
}

boost::json::object WhoisClient::Status() const {
    namespace json = boost::json;
    std::map<std::string, std::vector<const WhoisEntry*>> byHost;
    for (const auto& [tld, entry] : table_.entries()) {
        byHost[KeyOf(entry)].push_back(&entry);
    }
    const auto now = Clock::now();
    const auto standings = canaries_.Standings();
    json::array servers;
    std::lock_guard lock(mutex_);
    for (const auto& [key, entries] : byHost) {
        json::object server;
        server["host"] = entries.front()->host;
        server["port"] = entries.front()->port;
        json::array tlds;
        for (const WhoisEntry* entry : entries) {
            tlds.emplace_back(entry->tld);
        }
        server["tlds"] = std::move(tlds);
        const auto it = hosts_.find(key);
        const HostState* state = it == hosts_.end() ? nullptr : &it->second;
        const auto standing = standings.find(key);
        const CanaryGate::Standing* gate = standing == standings.end() ? nullptr : &standing->second;
        json::object canary;
        canary["name"] = state != nullptr ? state->canary : table_.CanaryFor(*entries.front());
        canary["state"] = CanaryWord(gate);
        if (gate != nullptr && gate->concluded && !gate->finding.detail.empty()) {
            canary["detail"] = gate->finding.detail;
        }
        if (gate != nullptr && gate->concluded) {
            canary["checkedSecondsAgo"] =
                std::chrono::duration_cast<std::chrono::seconds>(now - gate->checkedAt).count();
        }
        server["canary"] = std::move(canary);
        const bool paused = state != nullptr && state->pausedUntil > now;
        server["paused"] = paused;
        if (paused) {
            server["pausedForSeconds"] =
                std::chrono::duration_cast<std::chrono::seconds>(state->pausedUntil - now).count();
        }
        if (state != nullptr && !state->lastOutcome.empty()) {
            server["lastOutcome"] = state->lastOutcome;
        }
        json::object unrecognised;
        unrecognised["count"] = state != nullptr ? state->unrecognised : 0;
        if (state != nullptr && state->unrecognised > 0) {
            unrecognised["last"] = Rfc3339(state->lastUnrecognised);
            unrecognised["shape"] = state->unrecognisedShape;
        }
        server["unrecognised"] = std::move(unrecognised);
        servers.emplace_back(std::move(server));
    }
    json::object section;
    section["tlds"] = table_.entries().size();
    section["servers"] = std::move(servers);
    return section;
}

}  // namespace kalvora::service::whois
