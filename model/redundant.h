#pragma once
// "Delete Redundant Entries": which rows repeat the name of a row above them.

#include <cstddef>
#include <string>
#include <vector>

#include "model/domainlist.h"

namespace kalvora {

// One flag per row: set for every row whose name (compared exactly, byte for byte) already stood in
// an earlier row. Linear time: each name goes through one hash set once.
std::vector<bool> FindRedundantRows(const DomainList& list);

// The message that reports how many rows went.
std::string RedundantRemovalMessage(long long removed);

}  // namespace kalvora
