#pragma once
// The body of a reply that is sent in pieces while it is being produced (chunked transfer coding),
// so that a client sees each result as soon as it is known.

#include <cstddef>
#include <functional>
#include <string>

namespace kalvora::service::http {

class ReplyStream {
public:
    virtual ~ReplyStream() = default;

    // Thread-safe. Queues `text` for the client; false once the client has gone, after which
    // nothing more is sent.
    virtual bool Write(std::string text) = 0;
    // Thread-safe. Bytes queued and not yet handed to the connection.
    virtual std::size_t Backlog() const = 0;
    // Thread-safe. The body is complete; called once, after the last Write.
    virtual void End() = 0;
    // `drained` runs on a server thread each time everything queued has been sent. Set it before
    // the first Write.
    virtual void OnDrained(std::function<void()> drained) = 0;
};

}  // namespace kalvora::service::http
