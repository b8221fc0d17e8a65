#pragma once
// An allocator for large arrays that are filled as they grow (hash tables, word lists, sort keys).
// Blocks of a megabyte and more are mapped on their own and marked for huge pages, so that filling
// them takes one page fault per 2 MiB rather than one per 4 KiB: on virtual machines a page fault can
// cost more than the work done on the page. Smaller blocks come from the ordinary heap.

#include <cstddef>
#include <string>
#include <vector>

namespace kalvora {

void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block, std::size_t bytes);

template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { FreeLarge(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
using LargeString = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

}  // namespace kalvora
