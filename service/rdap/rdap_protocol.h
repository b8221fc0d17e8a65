#pragma once
// RDAP as one of the checker's registry protocols: the bootstrap names the server for a name's TLD,
// the registry client asks it, and the canary guard vets its "not found".

#include "service/common/registry_protocol.h"
#include "service/rdap/bootstrap_store.h"
#include "service/rdap/canary_guard.h"
#include "service/rdap/registry_client.h"

namespace kalvora::service::rdap {

class RdapProtocol : public RegistryProtocol {
public:
    RdapProtocol(const BootstrapStore& bootstrap, RegistryClient& client, CanaryGuard& canaries)
        : bootstrap_(bootstrap), client_(client), canaries_(canaries) {}

    BodyFormat Format() const override { return BodyFormat::RdapJson; }
    // No usable server: refused with why (an internal or plain-http entry, or none for the TLD).
    RegistryRoute Route(const std::string& name) override;

private:
    const BootstrapStore& bootstrap_;
    RegistryClient& client_;
    CanaryGuard& canaries_;
};

}  // namespace kalvora::service::rdap
