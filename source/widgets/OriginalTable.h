#pragma once

#include "KwCellPath.h"

#include <vector>

class KwTableCell;
class KwTableView;

// The capture of a table's static content: its sections and rows in declaration order, with each row's
// visibility as the table shows it now and as it is to be after the next reload. The data source of a
// static page answers from the pending state; a reload turns the changes into one batch of row
// insertions and deletions. Plain data, no window needed.

// Pending change of a row.
enum class KwRowAction : int
{
    None = 0,
    Insert = 1,
    Delete = 2,
    Update = 3
};

struct OriginalRow
{
    bool hiddenReal = false; // hidden as the table shows it now
    bool hiddenWill = false; // hidden after the next reload (the data source answers by it)
    KwRowAction action = KwRowAction::None;
    KwTableCell* cell = nullptr; // the row's static cell (owned by the page's static content)
    KwCellPath cellPath0;        // the row's original path

    bool IsShown() const { return !hiddenReal; }
    // Asks for the row to be hidden or shown at the next reload; a change and its reverse before the
    // reload cancel out.
    void SetHidden(bool hidden);
    // Asks for a row that is to be shown and has no pending change to be reloaded in place.
    void Update();
};

struct OriginalSection
{
    std::vector<OriginalRow> rows;

    // The rows not to be hidden.
    int NumberOfVisibleRows() const;
    // The rows not to be hidden before the row of the cell; -1 when the cell is not in the section.
    int VisibleRowIndexWithTableViewCell(const KwTableCell* cell) const;
};

class OriginalTable
{
public:
    OriginalTable() = default;
    explicit OriginalTable(KwTableView* table) : table(table) {}

    // Appends a section, or a row to the last section (a section is added when there is none); answers
    // the new row.
    OriginalSection& AddSection();
    OriginalRow& AddRow(KwTableCell* cell);

    // The row at that original place (null outside the capture).
    OriginalRow* OriginalRowWithIndexPath(KwCellPath path0);
    // The row at that current path: the path's row-th among the section's rows not to be hidden; null
    // for a section outside the capture or a row beyond them.
    OriginalRow* VisibleOriginalRowWithIndexPath(KwCellPath path);
    // The row as the table shows it now: the path's row-th among the section's rows shown now.
    OriginalRow* ShownOriginalRowWithIndexPath(KwCellPath path);
    // The row of the cell in any section; null when none.
    OriginalRow* OriginalRowWithTableViewCell(const KwTableCell* cell);
    // The row's current path after the reload (rows before it not to be hidden) and before it (rows
    // before it shown now).
    KwCellPath IndexPathForInsertingOriginalRow(const OriginalRow& row) const;
    KwCellPath IndexPathForDeletingOriginalRow(const OriginalRow& row) const;

    // Fills the three path lists from the rows' pending changes and commits the rows' states. Answers
    // whether a batch of row changes can take the table to the new state: false when there is nothing
    // to change, or when a section's counts do not add up (the lists are then emptied and the table
    // must reload all its data).
    [[nodiscard]] bool PrepareUpdates();

    int SectionCount() const { return int(sections0.size()); }
    int RowCount() const;

    KwTableView* table = nullptr;
    std::vector<OriginalSection> sections0;
    KwCellPaths insertCellPaths; // current paths after the batch
    KwCellPaths deleteCellPaths; // current paths before it
    KwCellPaths updateCellPaths; // current paths before it
};
