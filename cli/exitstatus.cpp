#include "cli/exitstatus.h"

namespace kalvora::cli {

ExitStatus StatusOf(const Tally& tally) {
    if (tally.unreachable) {
        return kUnreachable;
    }
    // Names left out or results not written: a script must not take the run as complete.
    if (tally.undecided > 0 || tally.leftOut > 0 || tally.outputFailed) {
        return kSomeUndecided;
    }
    return kAllDecided;
}

}  // namespace kalvora::cli
