#pragma once
// How results are written: a table for people, plain lines, NDJSON or CSV for programs. Pure text
// building; the caller writes it out.

#include <cstddef>
#include <string>

#include "cli/checkresult.h"
#include "cli/options.h"

namespace kalvora::cli {

struct FormatSettings {
    OutputForm form = OutputForm::Plain;
    bool freeOnly = false;
    bool color = false;          // table only: the verdict in green, red or yellow
    std::size_t nameWidth = 24;  // table only: the name column's width in characters
};

// What comes before the first result: the table's and the CSV's header line; nothing otherwise.
std::string FormatHeader(const FormatSettings& settings);

// The lines of one result (with their line end); empty when --free-only leaves it out.
std::string FormatResult(const FormatSettings& settings, const CheckResult& result);

// Characters of a UTF-8 text as a terminal shows them: code points, not bytes.
std::size_t DisplayWidth(std::string_view text);

}  // namespace kalvora::cli
