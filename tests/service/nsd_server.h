#pragma once
// NSD, the authoritative DNS server from Debian's nsd package, serving zones that a test writes,
// on a free port on 127.0.0.1 (UDP and TCP), in the foreground, from a temporary folder. The
// destructor stops it and removes the folder.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kalvora::test {

class NsdServer {
public:
    // The nsd binary (PATH, then /usr/sbin), or nothing when the package is not installed.
    static std::optional<std::string> Binary();
    // A zone file for `origin` ("test") whose name server is this NSD (ns.ORIGIN at 127.0.0.1), with
    // `records` (zone file lines, names written in full) after its head.
    static std::string Zone(std::string_view origin, std::string_view records);

    // `zones`: zone name ("test") → zone file text. Throws when NSD does not come up.
    explicit NsdServer(const std::map<std::string, std::string>& zones);
    ~NsdServer();
    NsdServer(const NsdServer&) = delete;
    NsdServer& operator=(const NsdServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    void Stop();  // ends NSD and removes the folder

    std::filesystem::path folder_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace kalvora::test
