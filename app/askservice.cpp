#include "app/askservice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "config/kalvora_config.h"
#include "net/inetfile.h"
#include "net/service_urls.h"

namespace kalvora {

namespace {

// An exclusive flock on the scratch file for one ask-and-read. The lock belongs to this descriptor
// only, so the download's own descriptor of the same file is not held up by it; every other program
// that asks through here waits. When the file cannot be opened (a folder that cannot be written) no
// lock is taken: the download then fails on the file and reports it.
class ScratchFileLock {
public:
    explicit ScratchFileLock(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (fd_ < 0) {
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ScratchFileLock(const ScratchFileLock&) = delete;
    ScratchFileLock& operator=(const ScratchFileLock&) = delete;
    ~ScratchFileLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // closing the last descriptor of this open releases the lock
        }
    }

private:
    int fd_;
};

}  // namespace

std::vector<std::string> AskService(const std::string& url, const std::filesystem::path& scratchFile,
                                    std::function<void()> whileWaiting) {
    const ScratchFileLock lock(scratchFile);
    net::InetFileOptions options;
    options.whileWaiting = std::move(whileWaiting);
    net::GetInetFile(url, scratchFile.string(), options);
    return ReadAnswerFile(scratchFile);
}

AvailabilityAnswer AskAvailability(std::string_view name, const std::filesystem::path& answerFolder,
                                   std::function<void()> whileWaiting) {
    return ReadAvailabilityAnswer(AskService(net::AvailabilityUrl(name, net::DrawQueryNumber()),
                                             answerFolder / "temp.txt", std::move(whileWaiting)));
}

VersionAnswer AskVersion(const std::filesystem::path& answerFolder) {
    return ReadVersionAnswer(AskService(net::VersionUrl(net::DrawQueryNumber()), answerFolder / "temp1.txt"),
                             config::kVersion);
}

TldListAnswer AskTldList(const std::filesystem::path& answerFolder) {
    try {
        const std::vector<std::string> lines = AskService(net::TldsUrl(), answerFolder / "tlds.json");
        if (lines.empty()) {
            return {std::nullopt, "no answer from the service"};
        }
        std::string body;
        for (const std::string& line : lines) {
            body += line;
            body += '\n';
        }
        std::string error;
        auto list = ParseTldList(body, error);
        if (!list) {
            return {std::nullopt, "its answer is no TLD list"};
        }
        return {std::move(list), {}};
    } catch (const std::system_error& error) {
        return {std::nullopt, error.what()};
    }
}

}  // namespace kalvora
