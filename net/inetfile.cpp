#include "net/inetfile.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "net/service_urls.h"

namespace kalvora::net {

namespace {

void InitCurlOnce() {
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;  // a failed init shows as a null easy handle, which is handled like a failed request
}

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

[[noreturn]] void ThrowFileError(int code, const char* what, const std::string& fileName) {
    throw std::system_error(code, std::generic_category(), std::string(what) + " " + fileName);
}

// The answer file: created on first use, written block by block from its start, cut to the bytes
// written and closed with a check. It is overwritten in place and cut at the end rather than emptied
// on opening: ext4 forces the data of a file emptied and written again to disk when it is closed,
// which costs milliseconds per answer.
class AnswerFile {
public:
    explicit AnswerFile(const std::string& fileName) : fileName_(fileName) {}
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;
    ~AnswerFile() {
        if (fd_ >= 0) {
            CutToWritten();  // error path: best effort, no older answer survives behind the new bytes
            ::close(fd_);
        }
    }

    // Each returns 0 on success, else the errno of the failing call.
    int Open() {
        if (fd_ >= 0) {
            return 0;
        }
        fd_ = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        return fd_ >= 0 ? 0 : errno;
    }

    int Write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
            written_ += static_cast<std::uint64_t>(written);
        }
        return 0;
    }

    int Close() {
        const int cut = CutToWritten();
        const int fd = fd_;
        fd_ = -1;
        const int closed = ::close(fd) == 0 || errno == EINTR ? 0 : errno;
        return cut != 0 ? cut : closed;
    }

private:
    // Drops whatever an older, longer file held after the bytes written now.
    int CutToWritten() {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            return errno;
        }
        if (static_cast<std::uint64_t>(st.st_size) > written_ &&
            ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
            return errno;
        }
        return 0;
    }

    std::string fileName_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
};

struct Transfer {
    AnswerFile* file;
    std::uint64_t stored = 0;
    std::uint64_t maxBytes = 0;
    std::optional<std::pair<int, const char*>> fileError;  // errno and what failed
};

// libcurl hands over each block of the body as it arrives. Returning less than the block size ends
// the transfer; that is how a file error or the size limit stops it.
std::size_t WriteBlock(char* data, std::size_t, std::size_t size, void* context) {
    auto& t = *static_cast<Transfer*>(context);
    if (const int error = t.file->Open(); error != 0) {
        t.fileError.emplace(error, "cannot create");
        return 0;
    }
    const std::uint64_t room = t.maxBytes - t.stored;
    const std::size_t take = size < room ? size : static_cast<std::size_t>(room);
    if (const int error = t.file->Write(data, take); error != 0) {
        t.fileError.emplace(error, "cannot write");
        return 0;
    }
    t.stored += take;
    return take == size ? size : 0;
}

// The easy handle of this thread, kept from one download to the next: a new one costs more than a
// whole request to the service on loopback. Each download resets every option first, and closes its
// connection at the end (CURLOPT_FORBID_REUSE), so nothing but libcurl's allocations carries over. Null when
// libcurl could not make one.
CURL* ThreadHandle() {
    InitCurlOnce();
    thread_local const EasyHandle handle(curl_easy_init());
    return handle.get();
}

struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The multi handle the downloads of this thread run in, kept like the easy handle.
CURLM* ThreadMulti() {
    thread_local const std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
    return multi.get();
}

// `curl` in `multi` for one transfer, taken out again however the transfer ends.
class InMulti {
public:
    InMulti(CURLM* multi, CURL* curl)
        : multi_(multi), curl_(curl), added_(curl_multi_add_handle(multi, curl) == CURLM_OK) {}
    InMulti(const InMulti&) = delete;
    InMulti& operator=(const InMulti&) = delete;
    ~InMulti() {
        if (added_) {
            curl_multi_remove_handle(multi_, curl_);
        }
    }
    bool Added() const { return added_; }

private:
    CURLM* multi_;
    CURL* curl_;
    bool added_;
};

// Runs the transfer to its end; libcurl keeps its time limits. `whileWaiting` runs as InetFileOptions
// says: when a step leaves the request sent and the transfer going, or when the connection has not
// opened after kFirstWaitMs.
void Perform(CURL* curl, const std::function<void()>& whileWaiting) {
    CURLM* multi = ThreadMulti();
    if (multi == nullptr) {
        return;
    }
    const InMulti in(multi, curl);
    if (!in.Added()) {
        return;
    }
    constexpr int kLongestPollMs = 1000;  // libcurl shortens it to its own next deadline
    bool waitSeen = !whileWaiting;
    int running = 1;
    while (curl_multi_perform(multi, &running) == CURLM_OK && running > 0) {
        int pollMs = kLongestPollMs;
        if (!waitSeen) {
            long sent = 0;
            curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
            if (sent > 0) {
                waitSeen = true;
                whileWaiting();
                continue;  // the answer may have come meanwhile
            }
            pollMs = InetFileOptions::kFirstWaitMs;
        }
        int ready = 0;
        if (curl_multi_poll(multi, nullptr, 0, pollMs, &ready) != CURLM_OK) {
            return;
        }
        if (!waitSeen && ready == 0) {
            waitSeen = true;
            whileWaiting();
        }
    }
}

// Sets up this thread's handle for one download; null when there is none.
CURL* Prepare(const std::string& url, const InetFileOptions& o, const std::string& agent,
              Transfer& transfer) {
    CURL* c = ThreadHandle();
    if (c == nullptr) {
        return c;
    }
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBlock);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, o.lowSpeedBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(o.lowSpeedTime.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(o.deadline.count()));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, o.maxRedirects);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    return c;
}

}  // namespace

bool GetInetFile(const std::string& url, const std::string& fileName, const InetFileOptions& options) {
    const std::string agent = UserAgent();
    AnswerFile file(fileName);
    Transfer transfer{&file, 0, options.maxBodyBytes, std::nullopt};
    if (CURL* curl = Prepare(url, options, agent, transfer)) {
        // Network failures end the body early; nothing to report. The connection is closed when
        // this returns, before the file is finished, on every path.
        Perform(curl, options.whileWaiting);
    }
    if (transfer.fileError) {
        ThrowFileError(transfer.fileError->first, transfer.fileError->second, fileName);
    }
    if (const int error = file.Open(); error != 0) {
        ThrowFileError(error, "cannot create", fileName);
    }
    if (const int error = file.Close(); error != 0) {
        ThrowFileError(error, "cannot close", fileName);
    }
    return true;
}

}  // namespace kalvora::net
