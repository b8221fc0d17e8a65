/*
 * Runs HTTP transfers and timed tasks on one thread around a single curl multi handle. PostAt
 * queues a task from any thread and wakes the loop; Run then starts due tasks, drives curl and has
 * Finish pass each result to its callback. Fetch touches active_ and heldUp_ without a lock, so it
 * belongs in a task or callback on the worker thread. A Transfer is owned by active_ as a raw
 * pointer from the end of Fetch until Finish or the destructor takes it back. Time lost in the
 * loop adds up in heldUp_, which lets Finish tell a slow server from a stalled worker.
 */
#include "service/rdap/curl_worker.h"

#include "service/common/ascii.h"
#include "service/rdap/url_policy.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace kalvora::service::rdap {

namespace {

// A turn of the loop takes well under a millisecond; one this much longer than it should have was
// held up here (a slow callback, the allocator, a starved CPU), not by the network.
constexpr auto kLateTurn = std::chrono::milliseconds(100);
// Held up this long while its clock ran, a request that times out was not given its time by us.
constexpr auto kHeldUpReported = std::chrono::seconds(1);

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The strict size test makes the index of the colon valid, and the colon keeps a longer header
// name that merely starts with `name` from matching.
bool HeaderIs(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           EqualsIgnoreCase(line.substr(0, name.size()), name);
}

}  // namespace

// One request and all that its curl callbacks write to. Curl holds its address as the callback
// argument, so it lives on the heap and must not move while the easy handle exists.
struct CurlWorker::Transfer {
    CURL* easy = nullptr;
    std::size_t maxBody = 0;
    bool loopbackAllowed = false;
    std::string blockedReason;
    CurlWorker::Clock::duration heldUpAtStart{0};
    FetchResult result;
    std::function<void(FetchResult)> done;
    curl_slist* headers = nullptr;  // request headers of this transfer only

    // The handle goes before the header list, because curl keeps a pointer to the list and does
    // not copy it. A null list is fine for curl_slist_free_all.
    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headers);
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        // Tested before appending, so the body never grows past the cap: with a cap of 100 and 90
        // held, a chunk of 20 is refused whole. Returning 0 makes curl end with CURLE_WRITE_ERROR,
        // which Finish reads together with bodyTooLarge.
        if (t->result.body.size() + n > t->maxBody) {
            t->result.bodyTooLarge = true;
            return 0;  // aborts the transfer at the cap
        }
        t->result.body.append(data, n);
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        const std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {  // a new response (after 1xx): forget earlier headers
            t->result.retryAfter.clear();
            t->result.location.clear();
            t->result.etag.clear();
            t->result.lastModified.clear();
        } else if (HeaderIs(line, "retry-after")) {
            // The offset is the length of the name plus its colon: 11 + 1 here, 8 + 1 for
            // location, and so on. Changing a name means changing its number.
            t->result.retryAfter = TrimBlanks(line.substr(12));
        } else if (HeaderIs(line, "location")) {
            t->result.location = TrimBlanks(line.substr(9));
        } else if (HeaderIs(line, "etag")) {
            t->result.etag = TrimBlanks(line.substr(5));
        } else if (HeaderIs(line, "last-modified")) {
            t->result.lastModified = TrimBlanks(line.substr(14));
        } else if (HeaderIs(line, "content-length")) {
            const std::string_view value = TrimBlanks(line.substr(15));
            unsigned long long length = 0;
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
            // A length too big for the integer type counts as over the cap. A value that is not a
            // number is ignored, which leaves the cap to OnBody.
            if (ec == std::errc::result_out_of_range || (ec == std::errc() && length > t->maxBody)) {
                t->result.bodyTooLarge = true;
                return 0;
            }
        }
        return n;
    }

    static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
        auto* t = static_cast<Transfer*>(self);
        // Checked here, on the address about to be connected, so a host name that resolves to an
        // internal address is caught as well as a literal one.
        boost::asio::ip::address ip;
        if (address->family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
            ip = boost::asio::ip::address_v4(ntohl(in->sin_addr.s_addr));
        } else if (address->family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
            boost::asio::ip::address_v6::bytes_type bytes;
            std::copy_n(in6->sin6_addr.s6_addr, 16, bytes.begin());
            ip = boost::asio::ip::address_v6(bytes);
        } else {
            t->blockedReason = "registry address of an unknown family";
            return CURL_SOCKET_BAD;
        }
        // loopbackAllowed opens loopback addresses only; any other internal address is still
        // refused. The reason is kept in blockedReason because curl itself would report just a
        // failed connection.
        if (IsInternalAddress(ip) && !(t->loopbackAllowed && IsLoopback(ip))) {
            t->blockedReason = std::string(kInternalRefusal);
            return CURL_SOCKET_BAD;
        }
        return socket(address->family, address->socktype, address->protocol);
    }
};

CurlWorker::CurlWorker(FetchOptions options) : options_(std::move(options)) {
    // A function-local static is initialised once even when two workers are built at the same
    // time, and before the first multi handle is made. The thread starts last, since Run uses
    // multi_ at once.
    static CurlGlobal global;
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { Run(); });
}

// After the join no other thread runs the loop, so active_ can be walked without a lock.
// Unfinished transfers get their callback here, on the destroying thread, with "service stopping";
// tasks not yet due are dropped without running.
CurlWorker::~CurlWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    thread_.join();
    for (Transfer* t : active_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        t->result.failure = "service stopping";
        std::unique_ptr<Transfer> owned(t);
        if (owned->done) {
            owned->done(std::move(owned->result));
        }
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlWorker::PostAt(Clock::time_point when, Task task) {
    {
        std::lock_guard lock(mutex_);
        incoming_.emplace(when, std::move(task));
    }
    // Without the wake-up a new task could wait until the poll ends, up to a second. It comes
    // after the lock is released, so the worker does not wake only to block on the mutex.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlWorker::Fetch(const std::string& url, bool loopbackAllowed, std::function<void(FetchResult)> done,
                       const FetchExtras& extras) {
    auto transfer = std::make_unique<Transfer>();
    transfer->maxBody = extras.maxBody != 0 ? extras.maxBody : options_.maxBody;
    transfer->loopbackAllowed = loopbackAllowed;
    // A baseline: only the delay added after this point counts towards this request.
    transfer->heldUpAtStart = heldUp_;
    transfer->done = std::move(done);
    CURL* easy = curl_easy_init();
    transfer->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, options_.allowHttp ? "http,https" : "https");
    // Redirects are not followed; the caller gets the 3xx status and the Location value that
    // OnHeader kept.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for time-outs, which is unsafe in a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    // Stops a response whose announced size is over the cap; OnBody still has to catch one that
    // announces none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->maxBody));
    static constexpr const char* kAccept = "Accept: application/rdap+json, application/json";
    if (extras.headers.empty()) {
        // Shared by requests without extra headers and never freed, since curl only points to it.
        // With extra headers the Transfer owns a list of its own and frees it.
        static curl_slist* const accept = curl_slist_append(nullptr, kAccept);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, accept);
    } else {
        transfer->headers = curl_slist_append(nullptr, kAccept);
        for (const auto& header : extras.headers) {
            transfer->headers = curl_slist_append(transfer->headers, header.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    }
    // On failure the callback runs inside Fetch, before it returns, so a caller must not hold a
    // lock that its callback also takes.
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
        transfer->result.failure = "cannot start the request";
        auto callback = std::move(transfer->done);
        callback(std::move(transfer->result));
        return;
    }
    active_.push_back(transfer.release());
}

// Ends one transfer. It leaves the multi handle and active_ before `done` runs, so the callback
// may call Fetch again, and `owned` frees it after the callback returns.
void CurlWorker::Finish(Transfer* t, int code) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    active_.erase(std::remove(active_.begin(), active_.end(), t), active_.end());
    std::unique_ptr<Transfer> owned(t);
    const auto result = static_cast<CURLcode>(code);
    // CURLE_OK means that a response arrived, whatever its status: a 404 gives status 404 and an
    // empty failure. A write error with bodyTooLarge set is our own abort at the cap, so it too
    // leaves failure empty and is told by the flag.
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->result.status = status;
    } else if (!t->result.bodyTooLarge || result != CURLE_WRITE_ERROR) {
        if (result == CURLE_FILESIZE_EXCEEDED) {
            t->result.bodyTooLarge = true;
        } else if (!t->blockedReason.empty()) {
            t->result.failure = t->blockedReason;
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            // With heldUp_ at 400 ms when the request began and 1900 ms now, 1500 ms were lost
            // here and the service takes the blame; at 1100 ms the loss is 700 ms and it stays a
            // plain "time-out".
            const auto held = heldUp_ - t->heldUpAtStart;
            if (held >= kHeldUpReported) {
                t->result.heldUp = std::chrono::duration_cast<std::chrono::milliseconds>(held);
                t->result.failure = "held up by this service";
            } else {
                t->result.failure = "time-out";
            }
        } else {
            t->result.failure = curl_easy_strerror(result);
        }
    }
    if (t->result.bodyTooLarge) {
        t->result.body.clear();
    }
    owned->done(std::move(owned->result));
}

void CurlWorker::FinishTransfers() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi_), &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // The Transfer and the result code are read before Finish removes the handle, because
        // curl's message is no longer valid after that.
        Transfer* t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
        Finish(t, message->data.result);
    }
}

void CurlWorker::RunDueTasks() {
    {
        // Only the hand-over is locked. Tasks run without the mutex, so they can call PostAt
        // themselves without a deadlock.
        std::lock_guard lock(mutex_);
        timers_.merge(incoming_);
    }
    // Read once, and new posts go to incoming_, so a task that posts itself again for "now" waits
    // for the next turn and cannot keep curl from running.
    const auto now = Clock::now();
    while (!timers_.empty() && timers_.begin()->first <= now) {
        // Moved out and erased first, so the timer is already gone when the task runs.
        Task task = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        task();
    }
}

void CurlWorker::NoteTurn(Clock::duration took, Clock::duration expected) {
    // Past the threshold the whole excess counts: a 1000 ms wait that took 1300 ms adds 300 ms,
    // one that took 1050 ms adds nothing. An early return gives a negative difference and adds
    // nothing either.
    if (took - expected > kLateTurn) {
        heldUp_ += took - expected;
    }
}

void CurlWorker::Run() {
    auto* multi = static_cast<CURLM*>(multi_);
    while (true) {
        const auto turnBegan = Clock::now();
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        RunDueTasks();
        // Counted before curl looks at its clocks, so a transfer that times out now knows of it.
        NoteTurn(Clock::now() - turnBegan, Clock::duration::zero());
        // Timed apart from the tasks above, so slow `done` callbacks, which run in
        // FinishTransfers, are counted too.
        const auto performBegan = Clock::now();
        int running = 0;
        curl_multi_perform(multi, &running);
        FinishTransfers();
        NoteTurn(Clock::now() - performBegan, Clock::duration::zero());
        long waitMs = 1000;
        {
            std::lock_guard lock(mutex_);
            // A callback that just ran may have posted a task; its due time is not in timers_ yet,
            // so the loop turns at once to merge it.
            if (!incoming_.empty()) {
                waitMs = 0;
            }
        }
        if (!timers_.empty()) {
            const auto until = timers_.begin()->first - Clock::now();
            // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the task is due;
            // an overdue task gives a negative value, which becomes 0.
            waitMs = std::min(
                waitMs,
                std::max(0L, static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(until).count())));
        }
        long curlMs = -1;
        curl_multi_timeout(multi, &curlMs);
        // Curl reports -1 when it has no timer of its own; then the wait set above stands.
        if (curlMs >= 0) {
            waitMs = std::min(waitMs, curlMs);
        }
        const auto pollBegan = Clock::now();
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
        // Woken early is normal; returning long after the wait means the thread was not run.
        NoteTurn(Clock::now() - pollBegan, std::chrono::milliseconds(waitMs));
    }
}

}  // namespace kalvora::service::rdap
