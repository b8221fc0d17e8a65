#pragma once
// One thread that runs every outbound registry request through the libcurl multi interface,
// plus the timers that pace those requests. Nothing here blocks the threads that serve HTTP:
// they only hand work over with Post/PostAt.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/kalvora_config.h"

namespace kalvora::service::rdap {

struct FetchOptions {
    std::chrono::milliseconds timeout{10000};
    std::chrono::milliseconds connectTimeout{5000};
    std::size_t maxBody = 1 << 20;
    bool allowHttp = false;  // plain http allowed (the URL itself was checked to be loopback)
    std::string userAgent{kalvora::config::kServiceProgram};
};

struct FetchResult {
    long status = 0;
    std::string body;
    bool bodyTooLarge = false;
    std::string failure;  // empty when an HTTP answer arrived
    // For a time-out: how long this service itself held the worker up meanwhile, when that was
    // long enough that the registry was not given its whole time (see CurlWorker); else zero.
    std::chrono::milliseconds heldUp{0};
    std::string retryAfter;
    std::string location;
    std::string etag;          // the ETag header, for a later If-None-Match
    std::string lastModified;  // the Last-Modified header, for a later If-Modified-Since
};

// Per-request additions to the worker's options.
struct FetchExtras {
    std::vector<std::string> headers;  // whole header lines, e.g. "If-None-Match: \"abc\""
    std::size_t maxBody = 0;           // 0: the worker's maxBody
};

class CurlWorker {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    explicit CurlWorker(FetchOptions options);
    ~CurlWorker();  // stops the thread; transfers under way end with the failure "service stopping"
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    // Thread-safe: runs `task` on the worker thread at `when` (or soon).
    void Post(Task task) { PostAt(Clock::now(), std::move(task)); }
    void PostAt(Clock::time_point when, Task task);

    // Worker thread only. GET `url`; `done` runs on the worker thread. No connection is made to a
    // loopback, private or link-local address (whatever a host name resolves to), except to a
    // loopback one when `loopbackAllowed` (a test registry named by its loopback address).
    void Fetch(const std::string& url, bool loopbackAllowed, std::function<void(FetchResult)> done,
               const FetchExtras& extras = {});

    const FetchOptions& options() const { return options_; }

private:
    struct Transfer;
    void Run();
    void RunDueTasks();
    void FinishTransfers();
    void Finish(Transfer* transfer, int code);
    // Counts a turn of the loop that took `took` where `expected` was its own wait.
    void NoteTurn(Clock::duration took, Clock::duration expected);

    FetchOptions options_;
    void* multi_ = nullptr;  // CURLM*
    std::mutex mutex_;
    std::multimap<Clock::time_point, Task> incoming_;  // guarded by mutex_
    bool stopping_ = false;                            // guarded by mutex_
    std::multimap<Clock::time_point, Task> timers_;    // worker thread only
    std::vector<Transfer*> active_;                    // worker thread only, owned
    Clock::duration heldUp_{0};  // worker thread only: the sum of the loop's turns that ran late
    std::thread thread_;
};

}  // namespace kalvora::service::rdap
