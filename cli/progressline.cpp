#include "cli/progressline.h"

#include <unistd.h>

#include <string>

namespace kalvora::cli {

namespace {
// Redrawn at most this often: often enough to look live, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kRedraw{200};

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) {
            return;  // progress is a courtesy: a terminal that fails to take it loses nothing
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}
}  // namespace

ProgressLine::ProgressLine(int fd, bool enabled) : fd_(fd), enabled_(enabled) {}

void ProgressLine::Update(std::size_t answered, std::size_t total) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
        progress_.Start(total, now);
        started_ = true;
    }
    progress_.Update(answered, total, now);
    if (now - lastDraw_ >= kRedraw) {
        lastDraw_ = now;
        Draw();
    }
}

void ProgressLine::Draw() {
    if (progress_.Total() == 0) {
        return;
    }
    WriteAll(fd_, "\r\033[K" + progress_.Text());
    shown_ = true;
}

void ProgressLine::Clear() {
    if (shown_) {
        WriteAll(fd_, "\r\033[K");
        shown_ = false;
        lastDraw_ = {};  // drawn again at the next update
    }
}

}  // namespace kalvora::cli
