#pragma once
// What the run came to, and the exit status that tells a script.

#include <cstddef>

namespace kalvora::cli {

enum ExitStatus : int {
    kAllDecided = 0,  // every name was decided, free or taken
    kSomeUndecided = 1,
    kUsageError = 2,
    kUnreachable = 3,  // the service could not be reached or stopped answering
};

struct Tally {
    std::size_t free = 0;
    std::size_t taken = 0;
    std::size_t undecided = 0;
    std::size_t leftOut = 0;  // input lines that could not become names (reported on stderr)
    bool unreachable = false;
    bool outputFailed = false;  // results could not be written (not a reader that went away)
};

ExitStatus StatusOf(const Tally& tally);

}  // namespace kalvora::cli
