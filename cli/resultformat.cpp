#include "cli/resultformat.h"

#include "model/resultexport.h"

namespace kalvora::cli {

namespace {

constexpr std::size_t kVerdictWidth = 10;  // "undecided" and a space
constexpr std::size_t kViaWidth = 6;       // "whois" and a space

void Pad(std::string& out, std::size_t used, std::size_t width) {
    out.append(used < width ? width - used : 1, ' ');
}

// Names and reasons come from outside: control characters would move the cursor or clear the screen
// of the terminal that shows the table, so they are shown as '?'.
void AppendPrintable(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x20 || byte == 0x7f ? '?' : c);
    }
}

std::string_view Color(Verdict verdict) {
    switch (verdict) {
        case Verdict::Free:
            return "\033[32m";
        case Verdict::Taken:
            return "\033[31m";
        case Verdict::Undecided:
            break;
    }
    return "\033[33m";
}

std::string TableRow(const FormatSettings& settings, const CheckResult& r) {
    std::string out;
    AppendPrintable(out, r.name);
    Pad(out, DisplayWidth(r.name), settings.nameWidth);
    const std::string_view verdict = VerdictText(r.verdict);
    if (settings.color) {
        out.append(Color(r.verdict)).append(verdict).append("\033[0m");
    } else {
        out.append(verdict);
    }
    Pad(out, verdict.size(), kVerdictWidth);
    AppendPrintable(out, r.via);
    Pad(out, r.via.size(), kViaWidth);
    AppendPrintable(out, r.reason);
    if (r.verdict != Verdict::Undecided && !r.source.empty()) {
        out.append(" (");
        AppendPrintable(out, r.source);
        out.push_back(')');
    }
    out.push_back('\n');
    return out;
}

std::string CsvRow(const CheckResult& r) {
    std::string out;
    for (const std::string* field : {&r.name, &r.ascii}) {
        AppendCsvField(out, *field);
        out.push_back(',');
    }
    out.append(VerdictText(r.verdict));
    for (const std::string* field : {&r.reason, &r.source, &r.via, &r.checkedAt}) {
        out.push_back(',');
        AppendCsvField(out, *field);
    }
    out.push_back(',');
    if (r.retryAfter) {
        out.append(std::to_string(static_cast<long long>(*r.retryAfter)));
    }
    out.append("\r\n");
    return out;
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {  // not a continuation byte
            ++width;
        }
    }
    return width;
}

std::string FormatHeader(const FormatSettings& settings) {
    switch (settings.form) {
        case OutputForm::Table: {
            std::string out = "NAME";
            Pad(out, 4, settings.nameWidth);
            out.append("VERDICT");
            Pad(out, 7, kVerdictWidth);
            out.append("VIA");
            Pad(out, 3, kViaWidth);
            out.append("REASON\n");
            return out;
        }
        case OutputForm::Csv:
            return "name,ascii,verdict,reason,source,via,checkedAt,retryAfter\r\n";
        case OutputForm::Plain:
        case OutputForm::Json:
            break;
    }
    return {};
}

std::string FormatResult(const FormatSettings& settings, const CheckResult& result) {
    if (settings.freeOnly && result.verdict != Verdict::Free) {
        return {};
    }
    switch (settings.form) {
        case OutputForm::Table:
            return TableRow(settings, result);
        case OutputForm::Plain: {
            std::string out;
            AppendPrintable(out, result.name);
            if (!settings.freeOnly) {
                out.push_back('\t');
                out.append(VerdictText(result.verdict));
            }
            out.push_back('\n');
            return out;
        }
        case OutputForm::Json:
            return result.line + '\n';
        case OutputForm::Csv:
            return CsvRow(result);
    }
    return {};
}

}  // namespace kalvora::cli
