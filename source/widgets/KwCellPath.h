#pragma once

#include <QtCore/QList>

// The place of a row in a table: a section and a row within it. The default path is none (a missing
// path); paths are values and compare by both numbers.
struct KwCellPath
{
    int section = -1;
    int row = -1;

    constexpr KwCellPath() = default;
    constexpr KwCellPath(int row, int section) : section(section), row(row) {}

    // False for the missing path.
    constexpr bool IsSet() const { return section >= 0 && row >= 0; }
    constexpr explicit operator bool() const { return IsSet(); }
    constexpr bool operator==(const KwCellPath&) const = default;
    constexpr bool operator<(const KwCellPath& other) const
    {
        return section != other.section ? section < other.section : row < other.row;
    }
};

using KwCellPaths = QList<KwCellPath>;
