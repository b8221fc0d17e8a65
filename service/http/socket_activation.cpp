#include "service/http/socket_activation.h"

#include <systemd/sd-daemon.h>

#include <sys/socket.h>

#include <cstring>

namespace kalvora::service::http {

std::optional<int> PassedListenSocket(std::string& error) {
    const int count = sd_listen_fds(1);
    if (count < 0) {
        error = std::string("cannot take the passed sockets: ") + std::strerror(-count);
        return std::nullopt;
    }
    if (count == 0) {
        return std::nullopt;
    }
    if (count > 1) {
        error = "expected one passed socket, got " + std::to_string(count);
        return std::nullopt;
    }
    const int fd = SD_LISTEN_FDS_START;
    if (sd_is_socket_inet(fd, AF_UNSPEC, SOCK_STREAM, 1, 0) <= 0) {
        error = "the passed socket is not a listening TCP socket";
        return std::nullopt;
    }
    return fd;
}

}  // namespace kalvora::service::http
