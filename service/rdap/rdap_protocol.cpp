/*
 * Turns a name into either a function that asks its registry or a refusal that says why nobody can
 * be asked. The verdict of the lookup passes through the canary guard before it reaches the
 * caller.
 */
#include "service/rdap/rdap_protocol.h"

#include "service/rdap/url_policy.h"

namespace kalvora::service::rdap {

RegistryRoute RdapProtocol::Route(const std::string& name) {
    const RdapRoute route = bootstrap_.Current()->RouteFor(name);
    RegistryRoute out;
    // The function may run long after this call, so it holds copies of the server and the name;
    // `this` is a bare pointer and must outlive it.
    if (route.server) {
        // The canary goes out ahead of the name, so that a "not found" rarely waits for it.
        out.ask = [this, server = route.server, name](std::function<void(Verdict)> done) {
            canaries_.Prepare(server);
            client_.Lookup(name, DomainUrl(server->base, name),
                           [this, server, done = std::move(done)](Verdict verdict) {
                               canaries_.Vet(server, std::move(verdict), done);
                           });
        };
    } else if (!route.internalUrl.empty()) {
        // Reached only without a usable server, so these entries serve just to explain the
        // refusal.
        out.refusal = Verdict::Unknown("the registry of ." + route.tld + " is listed at " +
                                       route.internalUrl + ": " + std::string(kInternalRefusal));
    } else if (!route.plainHttpUrl.empty()) {
        out.refusal = Verdict::Unknown(
            "the registry of ." + route.tld +
                " offers RDAP only over plain http, which is not used: " + route.plainHttpUrl,
            HostOf(route.plainHttpUrl));
    } else {
        out.refusal = Verdict::Unknown("no RDAP server for ." + route.tld);
    }
    return out;
}

}  // namespace kalvora::service::rdap
