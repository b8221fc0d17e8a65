// kalvora-service: answers the app's availability and version queries and serves its web pages.
#include "service/common/config.h"
#include "service/common/log.h"
#include "service/service.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace kalvora::service;
    Config config;
    switch (ParseCommandLine(argc, argv, config, std::cout, std::cerr)) {
        case ParseResult::Help:
            return 0;
        case ParseResult::Error:
            return 2;
        case ParseResult::Run:
            break;
    }
    http::RaiseOpenFileLimit();
    std::string error;
    auto service = Service::Create(config, error);
    if (!service) {
        Log(LogLevel::Error, error);
        return 1;
    }
    service->CatchStopSignals();  // before the line that tells a supervisor it may signal
    Log(LogLevel::Info, "listening on " + service->Address() +
                            (service->SocketWasPassed() ? " (socket passed by the service manager)" : ""));
    service->RunUntilSignal();
    Log(LogLevel::Info, "stopped (" + service->RunSummary() + ")");
    return 0;
}
