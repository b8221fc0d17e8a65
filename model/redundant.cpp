#include "model/redundant.h"

#include <string_view>
#include <unordered_set>

namespace kalvora {

std::vector<bool> FindRedundantRows(const DomainList& list) {
    const std::size_t count = list.DomainCount();
    std::vector<bool> redundant(count, false);
    std::unordered_set<std::string_view> seen;
    seen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        redundant[i] = !seen.insert(list.DomainAt(i)->Name).second;
    }
    return redundant;
}

std::string RedundantRemovalMessage(long long removed) {
    if (removed == 0) {
        return "No redundant domain name is found.";
    }
    if (removed == 1) {
        return "Just 1 redundant domain name is found and removed.";
    }
    return std::to_string(removed) + " redundant domain names are found and removed.";
}

}  // namespace kalvora
