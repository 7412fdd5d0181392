#pragma once
// The place of a row in a table: its section and its row within that section.
#include <QHashFunctions>
#include <compare>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    // Sections first, then rows: the order in which the rows are shown.
    friend constexpr auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

constexpr IndexPath indexPathForRow(int row, int section) { return IndexPath{section, row}; }

inline size_t qHash(const IndexPath& path, size_t seed = 0) noexcept
{
    return qHashMulti(seed, path.section, path.row);
}

} // namespace ui
