#pragma once
// The one HTTP download of the program: fetch a web address and store its body, byte for byte, in a
// local file. Synchronous; built on libcurl's easy interface.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kalvora::net {

// Limits of one download. A dead, stalled or endless server costs at most these times; the window
// that waits for the answer is frozen meanwhile, so they are kept to seconds.
struct InetFileOptions {
    // Time to establish the TCP connection (name lookup included).
    std::chrono::milliseconds connectTimeout{5000};
    // A transfer slower than lowSpeedBytes per second for lowSpeedTime ends: a server that stops
    // sending. libcurl counts this in whole seconds (at least 1).
    long lowSpeedBytes = 1;
    std::chrono::seconds lowSpeedTime{10};
    // Overall deadline of the whole request, redirects included: a server that trickles forever.
    std::chrono::milliseconds deadline{20000};
    // Body bytes stored at most; a larger body ends there (its file holds the first maxBodyBytes).
    // A chunked body has no announced size, so this is checked as the bytes arrive.
    std::uint64_t maxBodyBytes = 16u << 20;
    // Redirects followed at most, and only to http:// and https:// addresses.
    long maxRedirects = 5;
    // Runs once, when the download first waits: the request is out and the server at work, or the
    // connection has taken kFirstWaitMs without opening. The caller may paint there (a window shows
    // what it waits for while the server works), but must not download on this thread. Not run for a
    // download that never waits.
    std::function<void()> whileWaiting;
    // Under one frame of a 60 Hz screen: a connection that takes longer is slow enough to be seen.
    static constexpr int kFirstWaitMs = 10;
};

// Sends an HTTP GET for `url` (passed to libcurl unchanged) with the user agent UserAgent() and
// stores the response body in `fileName`, block by block as it arrives.
//
// After a normal return the file exists and holds exactly the body bytes that were received, in
// order (possibly none); a file of that name is replaced in every case. The file is created (when
// missing) once the request has been made, also when it failed. The HTTP status is not looked at:
// the body of an error page is stored like any other.
//
// Network failures (no connection, unknown host, refused, time-out, a read that breaks off, too many
// redirects, a redirect to another scheme) are never reported: the file just holds what arrived.
// Proxies come from the standard environment variables (http_proxy, https_proxy, no_proxy, ...).
//
// Throws std::system_error carrying errno when the file cannot be created, written or closed. The
// connection and the file are closed before the call returns, whichever way it ends; each thread
// keeps its libcurl handles, without a connection, for its next download. Always returns true.
bool GetInetFile(const std::string& url, const std::string& fileName, const InetFileOptions& options = {});

}  // namespace kalvora::net
