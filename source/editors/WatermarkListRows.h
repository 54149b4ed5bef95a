#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The rules of the watermark list's rows, on plain data: which record a row shows in each mode, the
// search filter, the walk to the next active watermark, moving a row, deselect-all and reselect, and what
// committing an arrangement does to the store. The list page asks these and applies the answers.
struct WatermarkListRows
{
    // What the list shows: the store's records in store order, the records whose names match the search
    // text, or the working order of arrange mode (which wins over a search).
    enum class Mode
    {
        All,
        Search,
        Arrange,
    };
    static Mode ModeOf(bool arranging, const QString& searchText)
    {
        if (arranging) return Mode::Arrange;
        return searchText.isEmpty() ? Mode::All : Mode::Search;
    }

    // The store indices whose name contains the text in any letter case, in store order; every index for
    // an empty text.
    static QList<int> Search(const QStringList& names, const QString& text);

    // The ids the rows show, from the top: the store's ids, the found ones, or the arranged ones (those
    // whose record is gone are left out).
    static QList<double> RowIds(Mode mode, const QList<double>& storeIds, const QList<int>& found,
                                const QList<double>& arranged);

    // The row of the id, or -1.
    static int RowOfId(const QList<double>& rowIds, double id) { return rowIds.indexOf(id); }

    // The row after start whose record is active, walking forward and wrapping from the last row to the
    // first, start itself last; -1 when no row is active or start lies outside the rows.
    static int NextActiveRow(const QList<bool>& activeRows, int start);
    // The row the walk starts from: the row of the last watermark chosen through the list when it is shown,
    // else the first visible row (0 when none is known).
    static int NextActiveStartRow(const QList<double>& rowIds, double lastChosenId, int firstVisibleRow);

    // Moves the id at row from to row to (clamped to the rows). False, and nothing moved, when from lies
    // outside the rows or the rows are equal once clamped.
    static bool MoveRow(QList<double>& ids, int from, int to);

    // Deselect all: the ids of the active records in store order, which the store keeps as its
    // deselected list (pinned ones too).
    static QList<double> DeselectAll(const QList<double>& storeIds, const QList<bool>& activeRecords);
    // Reselect: the ids of the deselected list whose record still exists, in the list's order.
    static QList<double> Reselect(const QList<double>& deselected, const QList<double>& storeIds);

    // Committing an arrangement: the records missing from it are deleted, the rest take its order.
    struct Commit
    {
        QList<double> deleted; // in store order
        QList<double> order;   // the arranged ids that still have a record
        // Every record goes: the user is asked before the commit.
        bool deletesEverything = false;
    };
    static Commit CommitArrangement(const QList<double>& storeIds, const QList<double>& arranged);
};
