#include "cli/checkclient.h"

#include "config/service_paths.h"

#include <curl/curl.h>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <deque>
#include <list>
#include <memory>

namespace kalvora::cli {

namespace {

using Clock = std::chrono::steady_clock;

// An error page is read this far for its message; the rest is not needed.
constexpr std::size_t kMaxErrorBody = 64 * 1024;
// A line of the answer stream longer than this is not one of the service's objects.
constexpr std::size_t kMaxLine = 1 << 20;

void InitCurlOnce() {
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;  // a failed init shows as a null handle, reported like a failed request
}

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

EasyHandle NewRequest(const ClientSettings& settings, const std::string& url, char* errorBuffer) {
    InitCurlOnce();
    EasyHandle easy(curl_easy_init());
    if (!easy) {
        return easy;
    }
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, settings.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    // No overall deadline: a batch of paced names may take minutes. A service that sends nothing at
    // all for a minute has stopped (paced checks are answered within seconds).
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    return easy;
}

long ResponseCode(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// "the service answered HTTP 400: invalid name (detail)" from the service's JSON error body.
std::string ErrorText(long status, const std::string& body) {
    std::string text = "the service answered HTTP " + std::to_string(status);
    boost::system::error_code code;
    const boost::json::value value = boost::json::parse(body, code);
    const boost::json::object* object = code ? nullptr : value.if_object();
    if (object == nullptr) {
        return text;
    }
    const auto member = [&](std::string_view key) -> std::string {
        const boost::json::value* v = object->if_contains(key);
        return v != nullptr && v->is_string() ? std::string(v->get_string()) : std::string();
    };
    if (const std::string error = member("error"); !error.empty()) {
        text += ": " + error;
    }
    if (const std::string detail = member("detail"); !detail.empty()) {
        text += " (" + detail + ")";
    }
    return text;
}

class Run;

// One POST /v1/check in flight.
struct Batch {
    Run* run = nullptr;
    std::vector<std::string> names;
    std::string body;
    HeaderList headers;
    EasyHandle easy;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string partialLine;
    std::string errorBody;
    std::size_t answers = 0;
    std::string protocolError;  // an answer that is not the service's
};

class Run {
public:
    Run(const ClientSettings& settings, NameSource& source, const ResultReceiver& receive,
        const RefusedReceiver& refused, const Ticker& tick)
        : settings_(settings),
          source_(source),
          receive_(receive),
          refused_(refused),
          tick_(tick),
          batchSize_(settings.firstBatch),
          largestBatch_(settings.largestBatch) {}

    RunOutcome Go();
    // Handles one complete line of a batch's answer; false ends the batch's transfer.
    bool OnLine(Batch& batch, std::string_view line);

private:
    bool StartBatches();
    bool StartBatch(std::vector<std::string> names);
    void Finish(Batch& batch, CURLcode code);
    void Fail(std::string error) {
        if (outcome_.error.empty()) {
            outcome_.error = std::move(error);
        }
        outcome_.unreachable = true;
    }
    std::vector<std::string> DueRetries(std::size_t max);
    int WaitMs() const;

    struct Retry {
        Clock::time_point at;
        std::string name;
    };
    struct Resend {
        Clock::time_point at;
        std::vector<std::string> names;
    };
    void SendAgain(std::vector<std::string> names, Clock::time_point at = {}) {
        if (!names.empty()) {
            resend_.push_back({at, std::move(names)});
        }
    }
    bool Refused(Batch& batch);
    void Busy(Batch& batch);

    const ClientSettings& settings_;
    NameSource& source_;
    const ResultReceiver& receive_;
    const RefusedReceiver& refused_;
    const Ticker& tick_;
    MultiHandle multi_;
    std::list<Batch> batches_;
    // Batches to send again (split after a 413, without a refused name, after a 429), before new names.
    std::deque<Resend> resend_;
    std::deque<Retry> retries_;  // in time order: every wait is measured from now
    std::size_t batchSize_;
    std::size_t largestBatch_;
    std::size_t taken_ = 0;
    NameSource::Status sourceStatus_ = NameSource::Status::Ready;
    Clock::time_point start_ = Clock::now();
    RunOutcome outcome_;
};

std::size_t OnBody(char* data, std::size_t, std::size_t size, void* context) {
    Batch& batch = *static_cast<Batch*>(context);
    const long status = ResponseCode(batch.easy.get());
    if (status != 200) {
        batch.errorBody.append(
            data, std::min(size, kMaxErrorBody - std::min(kMaxErrorBody, batch.errorBody.size())));
        return size;
    }
    if (batch.answers == 0 && batch.partialLine.empty()) {
        const char* type = nullptr;
        curl_easy_getinfo(batch.easy.get(), CURLINFO_CONTENT_TYPE, &type);
        if (type == nullptr || !std::string_view(type).starts_with("application/x-ndjson")) {
            batch.protocolError = "the service answered " +
                                  std::string(type ? type : "without a content type") +
                                  ", not a stream of results: is it a Kalvora service?";
            return 0;
        }
    }
    std::string_view block(data, size);
    for (std::size_t end; (end = block.find('\n')) != std::string_view::npos; block.remove_prefix(end + 1)) {
        std::string_view line = block.substr(0, end);
        if (!batch.partialLine.empty()) {
            batch.partialLine.append(line);
            line = batch.partialLine;
        }
        const bool goOn = line.empty() || batch.run->OnLine(batch, line);
        batch.partialLine.clear();
        if (!goOn) {
            return 0;
        }
    }
    batch.partialLine.append(block);
    if (batch.partialLine.size() > kMaxLine) {
        batch.protocolError = "an answer line of over 1 MiB";
        return 0;
    }
    return size;
}

bool Run::OnLine(Batch& batch, std::string_view line) {
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    std::string error;
    std::optional<CheckResult> result = ReadCheckResult(line, error);
    if (!result) {
        batch.protocolError = "an answer the program does not understand (" + error + ")";
        return false;
    }
    ++batch.answers;
    if (result->verdict == Verdict::Undecided && result->retryAfter && *result->retryAfter >= 0) {
        const auto at =
            Clock::now() + std::chrono::milliseconds(static_cast<long long>(*result->retryAfter * 1000));
        if (at - start_ <= settings_.maxWait) {
            const auto later =
                std::find_if(retries_.begin(), retries_.end(), [&](const Retry& r) { return r.at > at; });
            retries_.insert(later, Retry{at, result->name});
            return true;
        }
    }
    ++outcome_.answered;
    if (!receive_(*result)) {
        outcome_.stopped = true;
        return false;
    }
    return true;
}

std::vector<std::string> Run::DueRetries(std::size_t max) {
    std::vector<std::string> names;
    const auto now = Clock::now();
    while (!retries_.empty() && retries_.front().at <= now && names.size() < max) {
        names.push_back(std::move(retries_.front().name));
        retries_.pop_front();
    }
    return names;
}

bool Run::StartBatch(std::vector<std::string> names) {
    auto& batch = batches_.emplace_back();
    batch.run = this;
    batch.names = std::move(names);
    for (const std::string& name : batch.names) {
        batch.body.append(name).push_back('\n');
    }
    batch.easy = NewRequest(settings_, settings_.serviceUrl + std::string(config::paths::kApiCheck),
                            batch.errorBuffer);
    batch.headers.reset(curl_slist_append(nullptr, "Content-Type: text/plain; charset=utf-8"));
    // The whole body goes at once: waiting for "100 Continue" would cost a round trip, or a second
    // with a server that does not send it.
    curl_slist* expect = batch.headers ? curl_slist_append(batch.headers.get(), "Expect:") : nullptr;
    if (!batch.easy || expect == nullptr) {
        batches_.pop_back();
        Fail("out of memory for a request");
        return false;
    }
    CURL* c = batch.easy.get();
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, batch.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(batch.body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, batch.headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &batch);
    curl_easy_setopt(c, CURLOPT_PRIVATE, &batch);
    if (curl_multi_add_handle(multi_.get(), c) != CURLM_OK) {
        batches_.pop_back();
        Fail("cannot start a request");
        return false;
    }
    outcome_.asked += batch.names.size();
    return true;
}

// Fills the free request slots: split batches first, then names due again, then new names.
bool Run::StartBatches() {
    while (batches_.size() < settings_.parallel) {
        std::vector<std::string> names;
        if (!resend_.empty() && resend_.front().at <= Clock::now()) {
            names = std::move(resend_.front().names);
            resend_.pop_front();
        } else if (resend_.empty()) {
            names = DueRetries(batchSize_);
            if (names.size() < batchSize_ && sourceStatus_ == NameSource::Status::Ready) {
                const std::size_t before = names.size();
                sourceStatus_ = source_.Take(names, batchSize_ - names.size());
                taken_ += names.size() - before;
            }
        }
        if (names.empty()) {
            return true;
        }
        if (!StartBatch(std::move(names))) {
            return false;
        }
        // Later batches grow: fewer requests for long lists, while the first answers came early.
        batchSize_ = std::min(batchSize_ * 4, largestBatch_);
    }
    return true;
}

void Run::Finish(Batch& batch, CURLcode code) {
    const long status = ResponseCode(batch.easy.get());
    if (outcome_.stopped) {
        return;
    }
    if (!batch.protocolError.empty()) {
        Fail(batch.protocolError);
    } else if (code != CURLE_OK) {
        Fail("cannot reach the service at " + settings_.serviceUrl + ": " +
             (batch.errorBuffer[0] != 0 ? std::string(batch.errorBuffer) : curl_easy_strerror(code)));
    } else if (status == 413 && batch.names.size() > 1) {
        // The service takes fewer names a request than this program sends: halve the batches.
        const auto half = batch.names.begin() + static_cast<std::ptrdiff_t>(batch.names.size() / 2);
        SendAgain({batch.names.begin(), half});
        SendAgain({half, batch.names.end()});
        outcome_.asked -= batch.names.size();
        largestBatch_ = std::max<std::size_t>(1, batch.names.size() / 2);
        batchSize_ = std::min(batchSize_, largestBatch_);
    } else if (status == 400 && Refused(batch)) {
        outcome_.asked -= batch.names.size();
    } else if (status == 429) {
        Busy(batch);
    } else if (status == 404) {
        Fail("the service at " + settings_.serviceUrl +
             " has no batch check (/v1/check): is it a Kalvora service?");
    } else if (status != 200) {
        Fail(ErrorText(status, batch.errorBody));
    } else if (batch.answers < batch.names.size()) {
        Fail("the service ended its answer after " + std::to_string(batch.answers) + " of " +
             std::to_string(batch.names.size()) + " names");
    }
}

// A batch answered 400 "invalid name" with the detail "name N: why": the N-th name is handed to the
// receiver of refused names and the others are sent again. False for any other 400.
bool Run::Refused(Batch& batch) {
    boost::system::error_code code;
    const boost::json::value value = boost::json::parse(batch.errorBody, code);
    const boost::json::object* object = code ? nullptr : value.if_object();
    const boost::json::value* error = object ? object->if_contains("error") : nullptr;
    const boost::json::value* detail = object ? object->if_contains("detail") : nullptr;
    if (error == nullptr || !error->is_string() || error->get_string() != "invalid name" ||
        detail == nullptr || !detail->is_string()) {
        return false;
    }
    const std::string_view text = detail->get_string();
    std::size_t position = 0;
    std::size_t end = 5;  // after "name "
    if (!text.starts_with("name ")) {
        return false;
    }
    for (; end < text.size() && text[end] >= '0' && text[end] <= '9' && position <= batch.names.size();
         ++end) {
        position = position * 10 + static_cast<std::size_t>(text[end] - '0');
    }
    if (position == 0 || position > batch.names.size() || text.substr(end, 2) != ": ") {
        return false;
    }
    const auto refused = batch.names.begin() + static_cast<std::ptrdiff_t>(position - 1);
    refused_(*refused, std::string(text.substr(end + 2)));
    batch.names.erase(refused);
    SendAgain(std::move(batch.names));
    return true;
}

// 429: the service wants this client to wait (its share of the service is used up). The batch goes
// again after the time it names, when that is within the run's wait.
void Run::Busy(Batch& batch) {
    curl_off_t seconds = 0;
    curl_easy_getinfo(batch.easy.get(), CURLINFO_RETRY_AFTER, &seconds);
    // Without a Retry-After, a few seconds: long enough for a budget to refill a little.
    const auto wait = std::chrono::seconds(seconds > 0 ? seconds : 5);
    const auto at = Clock::now() + wait;
    if (at - start_ > settings_.maxWait) {
        Fail("the service asks this client to wait " + std::to_string(wait.count()) +
             " s before asking more");
        return;
    }
    outcome_.asked -= batch.names.size();
    SendAgain(std::move(batch.names), at);
}

int Run::WaitMs() const {
    int wait = 1000;  // the ticker's pace
    const auto until = [&](Clock::time_point at) {
        const auto due = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now()).count();
        wait = static_cast<int>(std::clamp<long long>(due, 0, wait));
    };
    if (batches_.size() < settings_.parallel) {
        if (!resend_.empty()) {
            until(resend_.front().at);
        } else if (!retries_.empty()) {
            until(retries_.front().at);
        }
    }
    return wait;
}

RunOutcome Run::Go() {
    InitCurlOnce();
    multi_.reset(curl_multi_init());
    if (!multi_) {
        Fail("cannot start libcurl");
        return outcome_;
    }
    // Requests to one service share its connections; each batch still gets one of its own while
    // the earlier ones stream.
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(settings_.parallel));
    while (true) {
        if (!outcome_.unreachable && !outcome_.stopped && !StartBatches()) {
            break;
        }
        const bool sourceDone = sourceStatus_ == NameSource::Status::Finished && resend_.empty();
        if (batches_.empty() &&
            (outcome_.unreachable || outcome_.stopped || (sourceDone && retries_.empty()))) {
            break;
        }
        curl_waitfd input{};
        unsigned inputs = 0;
        if (sourceStatus_ == NameSource::Status::Waiting && batches_.size() < settings_.parallel &&
            source_.WaitFd() >= 0) {
            input.fd = source_.WaitFd();
            input.events = CURL_WAIT_POLLIN;
            inputs = 1;
        }
        curl_multi_poll(multi_.get(), inputs > 0 ? &input : nullptr, inputs, WaitMs(), nullptr);
        // Whether the input woke the wait or not (an ended pipe shows as a hang-up, which the wait
        // does not report), the source looks again without blocking.
        if (sourceStatus_ == NameSource::Status::Waiting) {
            sourceStatus_ = NameSource::Status::Ready;
        }
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        for (int left = 0; CURLMsg* message = curl_multi_info_read(multi_.get(), &left);) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Batch* batch = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&batch));
            Finish(*batch, message->data.result);
            curl_multi_remove_handle(multi_.get(), message->easy_handle);
            batches_.remove_if([&](const Batch& b) { return &b == batch; });
        }
        if (tick_ && !outcome_.stopped && !tick_(taken_, outcome_.answered)) {
            outcome_.stopped = true;
        }
        if (outcome_.unreachable || outcome_.stopped) {
            for (Batch& batch : batches_) {
                curl_multi_remove_handle(multi_.get(), batch.easy.get());
            }
            batches_.clear();
        }
    }
    return outcome_;
}

std::size_t AppendText(char* data, std::size_t, std::size_t size, void* context) {
    static_cast<std::string*>(context)->append(data, size);
    return size;
}

}  // namespace

RunOutcome RunChecks(const ClientSettings& settings, NameSource& source, const ResultReceiver& receive,
                     const RefusedReceiver& refused, const Ticker& tick) {
    Run run(settings, source, receive, refused, tick);
    return run.Go();
}

std::optional<std::string> FetchServiceText(const ClientSettings& settings, const std::string& path,
                                            std::string& error) {
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const EasyHandle easy = NewRequest(settings, settings.serviceUrl + path, errorBuffer);
    if (!easy) {
        error = "cannot start libcurl";
        return std::nullopt;
    }
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &AppendText);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 30000L);  // a cached list: seconds at most
    const CURLcode code = curl_easy_perform(easy.get());
    if (code != CURLE_OK) {
        error = "cannot reach the service at " + settings.serviceUrl + ": " +
                (errorBuffer[0] != 0 ? std::string(errorBuffer) : curl_easy_strerror(code));
        return std::nullopt;
    }
    if (const long status = ResponseCode(easy.get()); status != 200) {
        error = ErrorText(status, body);
        return std::nullopt;
    }
    return body;
}

}  // namespace kalvora::cli
