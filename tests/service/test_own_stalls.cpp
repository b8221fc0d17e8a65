// A stall of the service's own making is never reported as the registry's: "registry unreachable:
// time-out" only when the registry had its whole time and did not answer.
#include "service/rdap/curl_worker.h"
#include "service/rdap/rdap_answer.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <future>
#include <thread>

namespace kalvora::service::rdap {
namespace {

using namespace std::chrono_literals;

TEST(OwnStalls, ATimeOutIsTheRegistrysOnlyWhenTheWorkerWasNotHeldUp) {
    // A registry that takes the connection and never answers (the kernel accepts it).
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string url =
        "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/domain/a.test";
    struct Row {
        const char* what;
        std::chrono::milliseconds stall;  // how long a task of the service's own holds the worker
        const char* failure;
    };
    for (const Row& row : {
             Row{"the registry is silent", 0ms, "time-out"},
             Row{"the worker is held up past the time-out", 1500ms, "held up by this service"},
         }) {
        SCOPED_TRACE(row.what);
        CurlWorker worker(FetchOptions{1000ms, 500ms, 1 << 20, true, "test"});
        std::promise<FetchResult> result;
        worker.Post([&] {
            worker.Fetch(url, true, [&](FetchResult r) { result.set_value(std::move(r)); });
            if (row.stall > 0ms) {
                worker.Post([&] { std::this_thread::sleep_for(row.stall); });
            }
        });
        const FetchResult got = result.get_future().get();
        EXPECT_EQ(got.failure, row.failure);
        EXPECT_EQ(got.heldUp >= 1s, row.stall > 0ms) << got.heldUp.count();
    }
}

TEST(OwnStalls, AHeldUpRequestIsAnsweredAsTheServicesOwnDelay) {
    RegistryReply silent;
    silent.failure = "time-out";
    EXPECT_EQ(InterpretReply(silent, "a.test", "rdap.example").reason, "registry unreachable: time-out");
    RegistryReply held;
    held.failure = "held up by this service";
    held.heldUp = 1500ms;
    const Verdict verdict = InterpretReply(held, "a.test", "rdap.example");
    EXPECT_EQ(verdict.state, Availability::Unknown);
    EXPECT_EQ(
        verdict.reason,
        "service busy: this service held the request up for 2 s, so the registry was not waited for; retry");
    EXPECT_EQ(verdict.source, "rdap.example");
}

}  // namespace
}  // namespace kalvora::service::rdap
