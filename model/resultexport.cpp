#include "model/resultexport.h"

#include <ctime>

#include "base/atomic_file.h"
#include "model/utf8.h"

namespace kalvora {

namespace {

bool NeedsCsvQuotes(std::string_view field) {
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view field) {
    if (!NeedsCsvQuotes(field)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (const char c : field) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

std::string FormatUtcTime(std::chrono::system_clock::time_point time) {
    // Rows answered in one run share their seconds often; the last text is kept for them.
    thread_local std::time_t lastSeconds = -1;
    thread_local std::string lastText;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    if (seconds != lastSeconds) {
        std::tm utc{};
        ::gmtime_r(&seconds, &utc);
        char text[32];
        lastText.assign(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
        lastSeconds = seconds;
    }
    return lastText;
}

void AppendCsvHeader(std::string& out) {
    out.append("name,status,reason,checked-at\r\n");
}

void AppendCsvRecord(std::string& out, const ListRow& row) {
    AppendCsvField(out, row.name);
    out.push_back(',');
    AppendCsvField(out, row.status);
    out.push_back(',');
    AppendCsvField(out, row.reason);
    out.push_back(',');
    if (row.checkedAt) {
        out.append(FormatUtcTime(*row.checkedAt));
    }
    out.append("\r\n");
}

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text.substr(i));
            if (length == 0) {
                out.append("\\ufffd");
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                if (c < 0x20) {
                    out.append("\\u00");
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

void AppendJsonObject(std::string& out, const ListRow& row) {
    out.append("{\"name\": ");
    AppendJsonString(out, row.name);
    out.append(", \"status\": ");
    AppendJsonString(out, row.status);
    out.append(", \"reason\": ");
    AppendJsonString(out, row.reason);
    out.append(", \"source\": ");
    AppendJsonString(out, row.source);
    out.append(", \"checkedAt\": ");
    if (row.checkedAt) {
        out.push_back('"');
        out.append(FormatUtcTime(*row.checkedAt));
        out.push_back('"');
    } else {
        out.append("null");
    }
    out.push_back('}');
}

void ExportResults(const std::filesystem::path& path, ExportFormat format, std::size_t count,
                   const RowAt& rowAt) {
    base::AtomicFileWriter file(path);
    std::string text;
    if (format == ExportFormat::Csv) {
        AppendCsvHeader(text);
    } else {
        text.push_back('[');
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (format == ExportFormat::Csv) {
            AppendCsvRecord(text, rowAt(i));
        } else {
            text.append(i == 0 ? "\n  " : ",\n  ");
            AppendJsonObject(text, rowAt(i));
        }
        file.Write(text);
        text.clear();
    }
    if (format == ExportFormat::Json) {
        text.append(count == 0 ? "]\n" : "\n]\n");
    }
    file.Write(text);
    file.Commit();
}

}  // namespace kalvora
