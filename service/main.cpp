// kalvora-service: answers the app's availability and version queries and serves its web pages.
#include "service/common/config.h"
#include "service/common/log.h"
#include "service/service.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <iostream>

namespace {
// Glibc's own default: larger blocks are mapped, smaller ones come from the heap.
constexpr int kBodyPagesFrom = 128 * 1024;
}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Registry bodies (up to --max-body) get pages of their own that go back to the system when
    // the answer is swept. Left to itself glibc raises this threshold after the first such free,
    // so the bodies land in the heap, and only malloc_trim gives them back: it holds the
    // allocator's locks for about a second per gigabyte, stalling every thread.
    mallopt(M_MMAP_THRESHOLD, kBodyPagesFrom);
#endif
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
