#pragma once
// The run's progress on standard error, one line redrawn in place ("212 of 676 · about 3 min left"),
// shown only when standard error is a terminal. Cleared before results are written, so it never
// mixes into them on a shared terminal.

#include <chrono>
#include <cstddef>

#include "model/runprogress.h"

namespace kalvora::cli {

class ProgressLine {
public:
    // `fd`: where to draw; `enabled`: whether to draw at all (a terminal).
    ProgressLine(int fd, bool enabled);
    // `answered` of `total` names (the total may still grow while names are read).
    void Update(std::size_t answered, std::size_t total);
    // Removes the line (before results are written, and at the end).
    void Clear();

private:
    void Draw();

    int fd_;
    bool enabled_;
    bool shown_ = false;
    bool started_ = false;
    RunProgress progress_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace kalvora::cli
