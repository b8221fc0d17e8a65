#include "cli/namelist.h"

#include "model/namebuilders.h"
#include "model/tldset.h"
#include "model/utf8.h"

namespace kalvora::cli {

namespace {

// The builders' names end in ".com" (the app's extension for them): with TLDs chosen, that is cut off
// and each of them takes its place.
void AddBuilt(const std::vector<std::u32string>& built, std::u32string_view extension,
              const std::vector<std::string>& tlds, NameList& list) {
    for (std::u32string_view name : built) {
        if (tlds.empty()) {
            list.names.push_back(EncodeUtf8(name));
            continue;
        }
        if (name.ends_with(extension)) {
            name.remove_suffix(extension.size());
        }
        ExpandName(EncodeUtf8(name), tlds, list.names, list.problems);
    }
}

}  // namespace

void ExpandName(std::string_view name, const std::vector<std::string>& tlds, std::vector<std::string>& names,
                std::vector<std::string>& problems) {
    if (tlds.empty()) {
        names.emplace_back(name);
        return;
    }
    if (const std::string problem = BaseNameProblem(name); !problem.empty()) {
        problems.push_back(std::string(name) + ": not a base name for --tlds: " + problem);
        return;
    }
    for (std::string& expanded : ExpandAcrossTlds({std::string(name)}, tlds)) {
        names.push_back(std::move(expanded));
    }
}

NameList BuildNames(const Options& options, const std::vector<std::string>& tlds) {
    NameList list;
    for (const std::string& name : options.names) {
        ExpandName(name, tlds, list.names, list.problems);
    }
    for (const std::string& formula : options.formulas) {
        // A formula that names its TLD ("kal%.io") is used as it is; else its names go under .com.
        const bool ownTld = tlds.empty() && formula.find('.') != std::string::npos;
        const FormulaResult result = ExpandFormula(DecodeUtf8(formula), ownTld ? U"" : kPairExtension);
        if (result.wildcards > 1) {
            list.problems.push_back("formula " + formula + ": one wildcard at most (* % & #), not " +
                                    std::to_string(result.wildcards));
            continue;
        }
        AddBuilt(result.names, kPairExtension, tlds, list);
    }
    if (options.pairs) {
        AddBuilt(TwoLetterNames(), kPairExtension, tlds, list);
    }
    for (const std::string& prefix : options.pairPrefixes) {
        AddBuilt(ConstantPartNames(DecodeUtf8(prefix), ConstantAt::Beginning), kPairExtension, tlds, list);
    }
    for (const std::string& suffix : options.pairSuffixes) {
        AddBuilt(ConstantPartNames(DecodeUtf8(suffix), ConstantAt::End), kPairExtension, tlds, list);
    }
    return list;
}

}  // namespace kalvora::cli
