#pragma once
// The domain list: the program's one body of data. Pure C++ (no Qt); the main window shows it
// through an item-model adapter (app/domaintablemodel.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/largealloc.h"

namespace kalvora {

// Every row gets an identity that never changes and is never reused, so code that holds a row
// across an event pump can find out whether the row still exists and where it now stands.
using RowId = std::uint64_t;

inline constexpr std::string_view kStatusNotChecked = "Not checked";
inline constexpr std::string_view kStatusEmpty = "EMPTY!";
inline constexpr std::string_view kStatusRegistered = "Registered";
inline constexpr int kImageGlobe = 0;
inline constexpr int kImageNotChecked = 1;
inline constexpr int kImageEmpty = 2;
inline constexpr int kImageRegistered = 3;

struct DomainEntry {
    RowId Id = 0;
    std::string Name;  // UTF-8, exactly as typed or generated
    std::string Status{kStatusNotChecked};
    int StatusImage = kImageNotChecked;
};

class DomainList {
public:
    // Appends one row ("Not checked", picture 1) and returns its identity.
    RowId AddDomain(std::string name);
    // Appends many rows at once, in order.
    void AddDomains(std::vector<std::string> names);

    std::size_t DomainCount() const { return rows_.size(); }
    // The row at `position`, or nullptr outside 0..count-1.
    const DomainEntry* DomainAt(std::size_t position) const;
    // Where the row with `id` stands now, or nothing when it has been removed. `hint` is where it
    // stood last; rows only move up on removals, so the search starts there and walks upwards first.
    std::optional<std::size_t> PositionOf(RowId id, std::size_t hint = 0) const;

    void SetDomainStatus(std::size_t position, std::string_view status, int image);
    void SetDomainName(std::size_t position, std::string name);

    void RemoveDomain(std::size_t position);
    // Removes rows [first, last] (inclusive).
    void RemoveRange(std::size_t first, std::size_t last);
    // Removes every row whose flag is set, in one pass. `remove.size()` must equal the count.
    // Returns, for every old position, its new position or kRemoved.
    static constexpr std::size_t kRemoved = static_cast<std::size_t>(-1);
    std::vector<std::size_t> RemoveMarked(const std::vector<bool>& remove);
    void RemoveAllDomains();

    // Reorders rows by `newOrder` (newOrder[i] = old position of the row that goes to position i).
    void Reorder(const std::vector<std::size_t>& newOrder);

private:
    LargeVector<DomainEntry> rows_;  // a million rows fill 80 MB
    RowId nextId_ = 1;
};

}  // namespace kalvora
