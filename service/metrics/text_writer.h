#pragma once
// Families written in the Prometheus text exposition format 0.0.4: per family a # HELP line (when
// it has a text) and a # TYPE line, then its samples; a histogram as cumulative _bucket samples up
// to le="+Inf", then _sum and _count.

#include "service/metrics/family.h"

#include <string>

namespace kalvora::service::metrics {

std::string WriteText(const Families& families);

// A sample value: a whole number as one ("3", not "3.0" or "3e+00"), any other double in the fewest
// digits that read back as the same double, and NaN, +Inf and -Inf as Prometheus spells them.
std::string FormatValue(double value);

}  // namespace kalvora::service::metrics
