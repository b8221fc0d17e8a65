#include "tests/service/nsd_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kalvora::test {

namespace {

namespace asio = boost::asio;

// A port free for both UDP and TCP on 127.0.0.1 right now (bound, then released for NSD).
std::uint16_t FreePort() {
    asio::io_context io;
    for (int i = 0; i < 50; ++i) {
        asio::ip::udp::socket udp(io, {asio::ip::make_address("127.0.0.1"), 0});
        const std::uint16_t port = udp.local_endpoint().port();
        boost::system::error_code ec;
        asio::ip::tcp::acceptor tcp(io);
        tcp.open(asio::ip::tcp::v4(), ec);
        tcp.bind({asio::ip::make_address("127.0.0.1"), port}, ec);
        if (!ec) {
            return port;
        }
    }
    throw std::runtime_error("no free port for NSD");
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<std::string> NsdServer::Binary() {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin";
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / "nsd";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return std::nullopt;
}

std::string NsdServer::Zone(std::string_view origin, std::string_view records) {
    const std::string o(origin);
    return "$TTL 3600\n" + o + ". IN SOA ns." + o + ". hostmaster." + o + ". 1 3600 600 86400 3600\n" + o +
           ". IN NS ns." + o + ".\nns." + o + ". IN A 127.0.0.1\n" + std::string(records);
}

NsdServer::NsdServer(const std::map<std::string, std::string>& zones) {
    const auto binary = Binary();
    if (!binary) {
        throw std::runtime_error("nsd is not installed");
    }
    folder_ =
        std::filesystem::temp_directory_path() / ("kalvora-nsd-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder_);
    port_ = FreePort();
    const std::string dir = folder_.string();
    std::ofstream conf(folder_ / "nsd.conf");
    // Everything in the temporary folder; no privilege drop, no chroot, no control socket, one
    // server process: a throw-away instance a test owns.
    conf << "server:\n"
         << "  ip-address: 127.0.0.1\n"
         << "  port: " << port_ << "\n"
         << "  username: \"\"\n  chroot: \"\"\n  database: \"\"\n  pidfile: \"\"\n"
         << "  zonelistfile: \"" << dir << "/zone.list\"\n"
         << "  xfrdfile: \"" << dir << "/xfrd.state\"\n"
         << "  xfrdir: \"" << dir << "\"\n"
         << "  logfile: \"" << dir << "/nsd.log\"\n"
         << "  server-count: 1\n  verbosity: 1\n"
         << "remote-control:\n  control-enable: no\n";
    for (const auto& [zone, text] : zones) {
        const std::filesystem::path file = folder_ / (zone + ".zone");
        std::ofstream(file) << text;
        conf << "zone:\n  name: \"" << zone << "\"\n  zonefile: \"" << file.string() << "\"\n";
    }
    conf.close();
    const std::string confPath = (folder_ / "nsd.conf").string();
    pid_ = fork();
    if (pid_ == 0) {
        execl(binary->c_str(), binary->c_str(), "-d", "-c", confPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Started when its log says so (zones are read before that line).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (ReadText(folder_ / "nsd.log").find("nsd started") == std::string::npos) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            const std::string log = ReadText(folder_ / "nsd.log");
            Stop();
            throw std::runtime_error("nsd did not start:\n" + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

NsdServer::~NsdServer() {
    Stop();
}

void NsdServer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace kalvora::test
