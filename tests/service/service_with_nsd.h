#pragma once
// A test fixture: NSD serving zones that the test writes, and the real service (with its fake RDAP
// registry) whose DNS step asks that NSD.
//
//   class DnsCase : public ServiceWithNsd {
//       void SetUp() override { StartWithZones({{"test", kTestZone}}); }
//   };

#include "tests/service/nsd_server.h"
#include "tests/service/service_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kalvora::test {

class ServiceWithNsd : public ::testing::Test {
protected:
    // `zones`: zone name → zone file text; `adjust` may change more of the service's configuration.
    // Skips the test when nsd is not installed (a SetUp that goes on after this asks IsSkipped()).
    void StartWithZones(const std::map<std::string, std::string>& zones,
                        const std::function<void(service::Config&)>& adjust = {}) {
        if (!NsdServer::Binary()) {
            GTEST_SKIP() << "nsd is not installed (scripts/install-deps.sh installs it)";
        }
        nsd_ = std::make_unique<NsdServer>(zones);
        service_ = std::make_unique<ServiceHarness>([this, &adjust](service::Config& config) {
            config.dnsEnabled = true;
            config.dnsServerHost = "127.0.0.1";
            config.dnsServerPort = nsd_->port();
            if (adjust) {
                adjust(config);
            }
        });
    }
    // The service goes first, before NSD and before any fake server of a derived fixture.
    void TearDown() override {
        service_.reset();
        nsd_.reset();
    }

    std::unique_ptr<NsdServer> nsd_;
    std::unique_ptr<ServiceHarness> service_;
};

}  // namespace kalvora::test
