#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for network tests. It binds port 0 (the system picks a free
// port), serves on a thread of its own from construction until destruction, answers every request
// from a script of replies per path, and records every request it receives.
//
//   kalvora::test::FixtureServer server;
//   server.Script("/whois/c.php", kalvora::test::Reply::Text("0\r\n"));
//   ... let the code under test fetch server.Url("/whois/c.php?url=aa.com") ...
//   EXPECT_EQ(server.Requests().at(0).QueryValue("url"), "aa.com");
//
// Paths without a script get 404 with the body "not found". All members are thread-safe. Handlers
// run on the server's thread: they must not touch widgets or other state of the test's thread
// without their own locking. Destruction stops the server at once, also while replies stall.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvora::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct RecordedRequest {
    std::string method;     // "GET"
    std::string target;     // as sent: path, then '?' and the query when there is one
    std::string path;       // target up to '?'
    std::string query;      // after '?', still percent-encoded; empty when none
    std::string userAgent;  // the User-Agent header; empty when none
    Headers headers;        // every header field, in order, as sent

    // The first header named `name` (case-insensitive), or nothing.
    std::optional<std::string> Header(std::string_view name) const;
    // The percent-decoded value of the first query parameter `key`, or nothing.
    std::optional<std::string> QueryValue(std::string_view key) const;
};

// How the server answers one request.
struct Reply {
    static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

    int status = 200;
    std::string body;
    Headers headers;  // extra header fields, sent as given (after Content-Length / Transfer-Encoding)

    bool chunked = false;  // send the body with Transfer-Encoding: chunked, in chunks of chunkSize
    std::size_t chunkSize = 1024;
    bool endless = false;  // chunked body that repeats `body` until the client goes away
    std::chrono::milliseconds chunkInterval{0};  // pause between chunks (chunked only)

    std::chrono::milliseconds delay{0};     // wait before sending anything
    std::size_t stallAfter = kNever;        // fixed-length bodies: after this many body bytes ...
    std::chrono::milliseconds stallFor{0};  // ... send nothing for this long, then go on

    bool closeWithoutAnswer = false;  // read the request, then close the connection

    // 200, the given body, Content-Type text/plain.
    static Reply Text(std::string body);
    // `status` with the given body and extra header fields as they are (no Content-Type of its own).
    static Reply Status(int status, std::string body = {}, Headers headers = {});
    // Reads the request, then closes the connection without an answer.
    static Reply Closed();
    // A redirect (301, 302, 303, 307, 308) to `location`, with a small HTML body.
    static Reply Redirect(std::string location, int status = 302);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class FixtureServer {
public:
    FixtureServer();   // binds 127.0.0.1:0 and starts serving
    ~FixtureServer();  // stops serving; open connections are dropped
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    std::uint16_t Port() const;
    std::string HostPort() const;                          // "127.0.0.1:PORT"
    std::string Url(std::string_view target = "/") const;  // "http://127.0.0.1:PORT" + target

    // Answers every request for `path` (the target up to '?') with `reply`, or with what `handler`
    // returns. A later script for the same path replaces the earlier one.
    void Script(std::string path, Reply reply);
    void Script(std::string path, Handler handler);

    std::vector<RecordedRequest> Requests() const;  // every request so far, in arrival order
    std::size_t RequestCount() const;
    void ClearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kalvora::test
