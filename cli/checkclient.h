#pragma once
// Asks the service's batch check (POST /v1/check) for the names of a source and hands each answer on
// as it arrives. Names go out in batches over a few connections at once (libcurl's multi interface),
// so answers stream back while later names are still being read or sent.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "cli/checkresult.h"
#include "cli/namesource.h"

namespace kalvora::cli {

struct ClientSettings {
    std::string serviceUrl;  // "http://HOST:PORT"
    std::string userAgent;
    // The first batch is small so that its answers come back at once; later ones grow to the largest,
    // which stays well under the service's cap on names per request.
    std::size_t firstBatch = 50;
    std::size_t largestBatch = 2000;
    // Requests in flight at once: enough to keep names of several registries waiting at the service
    // together, few enough not to crowd out its other clients.
    std::size_t parallel = 4;
    // The service is on this machine or nearby: a connection that does not come up within this is down.
    long connectTimeoutMs = 5000;
    // An undecided answer that says when to ask again (a registry's pace) is asked again then, while
    // that time is within this much of the run's start; after it the undecided answer stands.
    std::chrono::seconds maxWait{600};
};

struct RunOutcome {
    std::size_t asked = 0;     // names sent
    std::size_t answered = 0;  // answers handed on (a name asked again counts once)
    bool unreachable = false;  // a request failed: no connection, a broken answer, an error status
    bool stopped = false;      // the receiver asked to stop (its output went away)
    std::string error;         // what went wrong, for the user (the first failure)
};

// Receives each answer; returns false to stop the run (every request is dropped).
using ResultReceiver = std::function<bool(const CheckResult&)>;
// Receives a name the service refused as no valid domain name, with its reason; the run goes on
// with the other names of its batch.
using RefusedReceiver = std::function<void(const std::string& name, const std::string& reason)>;
// Called after each round of network work (every answer that had arrived is handed on by then) and at
// least every second, with the names taken from the source and the answers handed on so far. Returns
// false to stop the run.
using Ticker = std::function<bool(std::size_t taken, std::size_t answered)>;

RunOutcome RunChecks(const ClientSettings& settings, NameSource& source, const ResultReceiver& receive,
                     const RefusedReceiver& refused, const Ticker& tick = {});

// GET of a small resource of the service (e.g. "/v1/tlds"): the body when it answered 200, else
// nothing with `error` set.
std::optional<std::string> FetchServiceText(const ClientSettings& settings, const std::string& path,
                                            std::string& error);

}  // namespace kalvora::cli
