#pragma once
// The listening socket a service manager passes when it starts the service on the first connection
// (socket activation: LISTEN_FDS and LISTEN_PID in the environment).

#include <optional>
#include <string>

namespace kalvora::service::http {

// The passed listening TCP socket; nothing when none was passed. Fails (nothing, `error` set) when
// sockets were passed but not exactly one listening TCP socket. The variables are removed from the
// environment either way, so that no child process takes them for its own.
std::optional<int> PassedListenSocket(std::string& error);

}  // namespace kalvora::service::http
