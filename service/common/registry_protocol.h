#pragma once
// What the checker asks of a registry protocol (RDAP, WHOIS): whether it has a registry to ask about
// a name, and the asking. The checker holds its protocols in order of preference and lets the first
// one with a registry for the name ask; it never asks which protocol that is. A new protocol is a
// folder of its own that implements this and takes its place in the list in service.cpp.

#include "service/common/verdict.h"

#include <functional>
#include <optional>
#include <string>

namespace kalvora::service {

// One protocol's word on one name.
struct RegistryRoute {
    // Asks the registry about the name; `done` runs once, on a thread of the protocol. Empty when the
    // protocol has no registry for the name.
    std::function<void(std::function<void(Verdict)> done)> ask;
    // When `ask` is empty: why this protocol cannot ask, as an undecided verdict; nothing when it has
    // no word on the name's TLD at all (then the next protocol may).
    std::optional<Verdict> refusal;
};

class RegistryProtocol {
public:
    virtual ~RegistryProtocol() = default;
    // What the bodies of its verdicts hold.
    virtual BodyFormat Format() const = 0;
    // Thread-safe. How this protocol would ask about the normalised `name`.
    virtual RegistryRoute Route(const std::string& name) = 0;
};

}  // namespace kalvora::service
