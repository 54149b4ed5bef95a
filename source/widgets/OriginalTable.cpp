/*
 * Tracks which rows of a static table are hidden, and turns pending changes into row paths for one
 * batch. Rows stay in their vectors when hidden, so original paths hold while current paths are
 * counted from the visibility flags. SetHidden and Update only mark a row; PrepareUpdates later
 * reads the marks, fills the lists and makes the pending state the shown one. Until then, lookups
 * by pending and by shown state can give different rows for one path.
 */
#include "OriginalTable.h"

#include <algorithm>

void OriginalRow::SetHidden(bool hidden)
{
    hiddenWill = hidden;
    // A pending Update survives this branch, because the row stays in the table and can still be
    // reloaded in place.
    if (hiddenReal == hidden) {
        // Back to what the table shows: a pending insertion or deletion is void.
        if (action == KwRowAction::Insert || action == KwRowAction::Delete) action = KwRowAction::None;
    } else {
        action = hidden ? KwRowAction::Delete : KwRowAction::Insert;
    }
}

void OriginalRow::Update()
{
    // A row waiting for Insert keeps that action; overwriting it with Update would leave the
    // section's row counts unbalanced.
    if (!hiddenWill && action == KwRowAction::None) action = KwRowAction::Update;
}

int OriginalSection::NumberOfVisibleRows() const
{
    int count = 0;
    for (const OriginalRow& row : rows)
        if (!row.hiddenWill) ++count;
    return count;
}

int OriginalSection::VisibleRowIndexWithTableViewCell(const KwTableCell* cell) const
{
    int index = 0;
    for (const OriginalRow& row : rows) {
        // The cell is tested before its row's visibility, so a hidden row still answers the index
        // it would take if shown.
        if (row.cell == cell) return index;
        if (!row.hiddenWill) ++index;
    }
    return -1;
}

OriginalSection& OriginalTable::AddSection()
{
    return sections0.emplace_back();
}

OriginalRow& OriginalTable::AddRow(KwTableCell* cell)
{
    if (sections0.empty()) AddSection();
    OriginalSection& section = sections0.back();
    // The reference points into a vector, so adding another row to the section can invalidate it.
    OriginalRow& row = section.rows.emplace_back();
    row.cell = cell;
    row.cellPath0 = KwCellPath(int(section.rows.size()) - 1, int(sections0.size()) - 1);
    return row;
}

OriginalRow* OriginalTable::OriginalRowWithIndexPath(KwCellPath path0)
{
    if (!path0 || path0.section >= SectionCount()) return nullptr;
    std::vector<OriginalRow>& rows = sections0[size_t(path0.section)].rows;
    return path0.row < int(rows.size()) ? &rows[size_t(path0.row)] : nullptr;
}

namespace {

// Counts only rows the predicate lets through: with the second of three rows hidden, path row 1
// gives the third.
template <class Hidden>
OriginalRow* NthRow(std::vector<OriginalSection>& sections, KwCellPath path, Hidden hidden)
{
    if (!path || path.section >= int(sections.size())) return nullptr;
    int index = 0;
    for (OriginalRow& row : sections[size_t(path.section)].rows) {
        if (hidden(row)) continue;
        if (index++ == path.row) return &row;
    }
    return nullptr;
}

int RowsBefore(const OriginalSection& section, const OriginalRow& target, bool byPendingState)
{
    int count = 0;
    for (const OriginalRow& row : section.rows) {
        // The target is matched by address, so it must be the section's own element; a copy would
        // never match and every visible row would be counted.
        if (&row == &target) break;
        if (!(byPendingState ? row.hiddenWill : row.hiddenReal)) ++count;
    }
    return count;
}

} // namespace

OriginalRow* OriginalTable::VisibleOriginalRowWithIndexPath(KwCellPath path)
{
    return NthRow(sections0, path, [](const OriginalRow& row) { return row.hiddenWill; });
}

OriginalRow* OriginalTable::ShownOriginalRowWithIndexPath(KwCellPath path)
{
    return NthRow(sections0, path, [](const OriginalRow& row) { return row.hiddenReal; });
}

OriginalRow* OriginalTable::OriginalRowWithTableViewCell(const KwTableCell* cell)
{
    if (!cell) return nullptr;
    for (OriginalSection& section : sections0)
        for (OriginalRow& row : section.rows)
            if (row.cell == cell) return &row;
    return nullptr;
}

KwCellPath OriginalTable::IndexPathForInsertingOriginalRow(const OriginalRow& row) const
{
    const int s = row.cellPath0.section;
    return KwCellPath(RowsBefore(sections0[size_t(s)], row, true), s);
}

// With A, B and C shown and A about to be hidden, C is at row 2 here but at row 1 by the inserting
// path.
KwCellPath OriginalTable::IndexPathForDeletingOriginalRow(const OriginalRow& row) const
{
    const int s = row.cellPath0.section;
    return KwCellPath(RowsBefore(sections0[size_t(s)], row, false), s);
}

bool OriginalTable::PrepareUpdates()
{
    insertCellPaths.clear();
    deleteCellPaths.clear();
    updateCellPaths.clear();
    bool batch = false;
    for (const OriginalSection& section : sections0) {
        for (const OriginalRow& row : section.rows) {
            if (row.action == KwRowAction::Delete && row.hiddenWill) {
                deleteCellPaths.append(IndexPathForDeletingOriginalRow(row));
                batch = true;
            } else if (row.action == KwRowAction::Insert && !row.hiddenWill) {
                insertCellPaths.append(IndexPathForInsertingOriginalRow(row));
                batch = true;
            } else if (row.action == KwRowAction::Update && !row.hiddenWill) {
                updateCellPaths.append(IndexPathForDeletingOriginalRow(row));
                batch = true;
            }
        }
    }
    // The batch must take every section from the rows shown now to the rows to be shown.
    for (int s = 0; s < SectionCount(); ++s) {
        const OriginalSection& section = sections0[size_t(s)];
        int shownNow = 0;
        for (const OriginalRow& row : section.rows)
            if (!row.hiddenReal) ++shownNow;
        const auto inSection = [s](const KwCellPaths& paths) {
            return int(std::count_if(paths.begin(), paths.end(),
                                     [s](const KwCellPath& path) { return path.section == s; }));
        };
        // Hiding B among A, B and C gives 2 = 3 + 0 - 1. A hiddenWill changed without SetHidden
        // leaves no action, so the sides differ and the batch is dropped.
        if (section.NumberOfVisibleRows() !=
            shownNow + inSection(insertCellPaths) - inSection(deleteCellPaths)) {
            insertCellPaths.clear();
            deleteCellPaths.clear();
            updateCellPaths.clear();
            batch = false;
            break;
        }
    }
    // Committing comes last because the paths and counts above need the old hiddenReal, and it
    // happens even when the batch was dropped.
    for (OriginalSection& section : sections0) {
        for (OriginalRow& row : section.rows) {
            row.action = KwRowAction::None;
            row.hiddenReal = row.hiddenWill;
        }
    }
    return batch;
}

int OriginalTable::RowCount() const
{
    int count = 0;
    for (const OriginalSection& section : sections0) count += int(section.rows.size());
    return count;
}
