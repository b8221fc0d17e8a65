#pragma once
// One POST /v1/check under way: asks the checker about each name and writes every answer to the
// client the moment it is decided, so cached and DNS answers come first and paced registry answers
// follow as they arrive.
//
// A client that goes away cancels nothing: look-ups already asked go on (other clients may be
// waiting for the same names, and their answers fill the cache); only names not yet asked are left.

#include "service/check/checker.h"
#include "service/http/reply_stream.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvora::service::http {

// How many names of one request wait for an answer at once: enough that paced names do not hold
// back the rest of a shortlist, few enough that a client that leaves stops its own work soon.
inline constexpr std::size_t kBatchInFlight = 256;
// How many answer bytes may wait for a slow reader before no further names are asked.
inline constexpr std::size_t kBatchBacklog = 256 * 1024;

// `names` are already checked and normalised; their registry-bound checks spend `client`'s budget,
// and a name past it is answered undecided with `retryAfter` (the stream has begun with 200).
// The stream is ended after the last answer.
void RunBatchCheck(check::Checker& checker, std::vector<std::string> names, std::optional<ClientId> client,
                   std::shared_ptr<ReplyStream> stream);

}  // namespace kalvora::service::http
