#pragma once
// The TLDs of --tlds: a preset of the model's TLD sets, or a comma-separated list.

#include <string>
#include <variant>
#include <vector>

#include "cli/checkclient.h"
#include "cli/options.h"

namespace kalvora::cli {

struct TldChoice {
    std::vector<std::string> tlds;  // without dots, in the order given
    std::string note;               // for standard error: e.g. the service's list could not be read
};

// Presets that depend on what the service knows ask it for its TLD list (GET /v1/tlds) and fall back
// to the built-in sets when it cannot answer. A list that names no TLD is a usage error.
std::variant<TldChoice, UsageError> ChooseTlds(const std::string& given, const ClientSettings& service);

}  // namespace kalvora::cli
