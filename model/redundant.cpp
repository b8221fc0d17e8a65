#include "model/redundant.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace kalvora {

namespace {

// 64-bit FNV-1a finished with a multiply-xorshift: cheap and well spread for short names.
uint64_t HashName(std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char ch : name) {
        hash = (hash ^ static_cast<unsigned char>(ch)) * 0x100000001b3ULL;
    }
    hash ^= hash >> 32;
    hash *= 0xd6e8feb86659fd93ULL;
    return hash ^ (hash >> 32);
}

}  // namespace

std::vector<bool> FindRedundantRows(const DomainList& list) {
    const std::size_t count = list.DomainCount();
    std::vector<bool> redundant(count, false);
    // Open addressing over row positions: one flat table, no allocation per name.
    std::size_t capacity = 16;
    while (capacity < count * 2) {
        capacity *= 2;
    }
    struct Slot {
        uint32_t hash = 0;
        uint32_t rowPlusOne = 0;  // 0: empty
    };
    std::vector<Slot> table(capacity);
    const std::size_t mask = capacity - 1;
    // Rows go through in blocks: first every hash of a block is computed and its table slot asked
    // for, then the block is looked up, so that the cache misses of a block overlap.
    constexpr std::size_t kBlock = 16;
    uint64_t hashes[kBlock];
    for (std::size_t blockStart = 0; blockStart < count; blockStart += kBlock) {
        const std::size_t blockSize = std::min(kBlock, count - blockStart);
        for (std::size_t k = 0; k < blockSize; ++k) {
            hashes[k] = HashName(list.DomainAt(blockStart + k)->Name);
            __builtin_prefetch(&table[(hashes[k] >> 32) & mask]);
        }
        for (std::size_t k = 0; k < blockSize; ++k) {
            const std::size_t i = blockStart + k;
            const std::string_view name = list.DomainAt(i)->Name;
            const auto shortHash = static_cast<uint32_t>(hashes[k]);
            for (std::size_t slot = (hashes[k] >> 32) & mask;; slot = (slot + 1) & mask) {
                Slot& entry = table[slot];
                if (entry.rowPlusOne == 0) {
                    entry = Slot{shortHash, static_cast<uint32_t>(i + 1)};
                    break;
                }
                if (entry.hash == shortHash && list.DomainAt(entry.rowPlusOne - 1)->Name == name) {
                    redundant[i] = true;
                    break;
                }
            }
        }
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
