#pragma once
// Asking the availability service: one call per question, each building its URL (net/service_urls.h),
// asking, and reading the answer (model/answer.h says what its lines mean). Every query of the
// program goes through AskService: the answer is stored in a scratch file in the answer folder and
// read back from there, one file per kind of question ("temp.txt" for names, "temp1.txt" for the
// version, "tlds.json" for the TLD list).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/answer.h"
#include "model/tldset.h"

namespace kalvora {

// Sends `url` and stores the answer's body in `scratchFile` (net::GetInetFile), then reads it back
// cut into lines (ReadAnswerFile). The file keeps the bytes as they came and stays on disk for the
// next query of its kind to replace. Network failures give no line.
//
// Several programs may share the scratch file: for the whole ask-and-read each holds an exclusive
// lock on it (flock), so one program never reads another's answer. The lock only waits while another
// query on the same file runs, which the download's deadline bounds.
//
// Throws std::system_error when the scratch file cannot be created, written or read; the request has
// been sent by then. So do the questions below, except AskTldList.
//
// `whileWaiting` runs once when the ask first waits for the service (net::InetFileOptions says when);
// it may paint, but must not ask.
std::vector<std::string> AskService(const std::string& url, const std::filesystem::path& scratchFile,
                                    std::function<void()> whileWaiting = {});

// Is `name` free? Through "temp.txt" in `answerFolder`.
AvailabilityAnswer AskAvailability(std::string_view name, const std::filesystem::path& answerFolder,
                                   std::function<void()> whileWaiting = {});

// Is there another version than this program's? Through "temp1.txt" in `answerFolder`.
VersionAnswer AskVersion(const std::filesystem::path& answerFolder);

// The service's TLD list, through "tlds.json" in `answerFolder`; when there is none, why (no answer,
// an answer that is no TLD list, or the scratch file's error).
struct TldListAnswer {
    std::optional<std::vector<TldInfo>> list;
    std::string problem;
};
TldListAnswer AskTldList(const std::filesystem::path& answerFolder);

}  // namespace kalvora
