#include "cli/tldchoice.h"

#include "config/service_paths.h"
#include "model/tldset.h"

namespace kalvora::cli {

namespace {

// The command line's names of the presets (short, as typed in a shell), beside the model's own keys.
std::optional<TldPreset> PresetNamed(std::string_view name) {
    if (name == "cc") {
        return TldPreset::CountryCodes;
    }
    if (name == "all") {
        return TldPreset::DecidesFree;
    }
    return PresetFromKey(name);
}

// What the service knows today, from its TLD list; nothing when it cannot be read.
std::optional<std::vector<TldInfo>> ServiceTldList(const ClientSettings& service, std::string& problem) {
    for (const std::string path : {std::string(config::paths::kApiTlds), std::string(config::paths::kTlds)}) {
        std::string error;
        const std::optional<std::string> body = FetchServiceText(service, path, error);
        if (!body) {
            problem = error;
            continue;
        }
        if (std::optional<std::vector<TldInfo>> list = ParseTldList(*body, error); list && !list->empty()) {
            return list;
        }
        problem = std::string("the service's ") + path + " is not a TLD list";
    }
    return std::nullopt;
}

}  // namespace

std::variant<TldChoice, UsageError> ChooseTlds(const std::string& given, const ClientSettings& service) {
    TldChoice choice;
    if (const std::optional<TldPreset> preset = PresetNamed(given)) {
        std::string problem;
        const std::optional<std::vector<TldInfo>> list = ServiceTldList(service, problem);
        if (!list) {
            choice.note = "using the built-in TLD list: " + problem;
        }
        choice.tlds = PresetTlds(*preset, list ? *list : BuiltInTldList());
        return choice;
    }
    TldText text = ParseTldText(given);
    if (!text.refused.empty()) {
        std::string refused;
        for (const std::string& entry : text.refused) {
            refused += (refused.empty() ? "" : ", ") + entry;
        }
        return UsageError{"--tlds: not a TLD: " + refused +
                          " (give a comma-separated list, or a preset: popular, cc, generic, all)"};
    }
    if (text.tlds.empty()) {
        return UsageError{"--tlds names no TLD"};
    }
    choice.tlds = std::move(text.tlds);
    return choice;
}

}  // namespace kalvora::cli
