/*
 * Works out the list's rows and the results of its commands from plain lists, with no state of its
 * own and no access to the store. Search gives indices that RowIds turns into ids, and
 * NextActiveStartRow gives the row from which NextActiveRow walks. Ids whose record has gone are
 * filtered out against the store's ids.
 */
#include "WatermarkListRows.h"

#include <algorithm>

QList<int> WatermarkListRows::Search(const QStringList& names, const QString& text)
{
    QList<int> found;
    found.reserve(names.size());
    for (int i = 0; i < names.size(); ++i)
        if (text.isEmpty() || names[i].contains(text, Qt::CaseInsensitive)) found.append(i);
    return found;
}

QList<double> WatermarkListRows::RowIds(Mode mode, const QList<double>& storeIds, const QList<int>& found,
                                        const QList<double>& arranged)
{
    switch (mode) {
    case Mode::All: return storeIds;
    case Mode::Search: {
        QList<double> ids;
        ids.reserve(found.size());
        // An index outside the store's ids is skipped, so a stale search result cannot read past
        // the list.
        for (int index : found)
            if (index >= 0 && index < storeIds.size()) ids.append(storeIds[index]);
        return ids;
    }
    case Mode::Arrange: {
        QList<double> ids;
        ids.reserve(arranged.size());
        for (double id : arranged)
            if (storeIds.contains(id)) ids.append(id);
        return ids;
    }
    }
    return {};
}

int WatermarkListRows::NextActiveRow(const QList<bool>& activeRows, int start)
{
    const int count = int(activeRows.size());
    if (start < 0 || start >= count) return -1;
    // With rows 0 and 2 active of four and start 2, the walk tries row 3, then row 0, and returns
    // 0. The last step comes back to start itself.
    for (int step = 1; step <= count; ++step) {
        const int row = (start + step) % count;
        if (activeRows[row]) return row;
    }
    return -1;
}

int WatermarkListRows::NextActiveStartRow(const QList<double>& rowIds, double lastChosenId,
                                          int firstVisibleRow)
{
    const int row = lastChosenId != 0 ? int(rowIds.indexOf(lastChosenId)) : -1;
    if (row >= 0) return row;
    // The inner max keeps the upper bound from falling below 0 for an empty list, which std::clamp
    // does not allow. The 0 returned then lies outside the rows, and NextActiveRow answers -1 to
    // it.
    return std::clamp(firstVisibleRow, 0, std::max(0, int(rowIds.size()) - 1));
}

bool WatermarkListRows::MoveRow(QList<double>& ids, int from, int to)
{
    const int count = int(ids.size());
    if (from < 0 || from >= count) return false;
    // With four rows, moving row 3 to 9 clamps to 3 and counts as no move.
    to = std::clamp(to, 0, count - 1);
    if (to == from) return false;
    ids.move(from, to);
    return true;
}

QList<double> WatermarkListRows::DeselectAll(const QList<double>& storeIds, const QList<bool>& activeRecords)
{
    QList<double> ids;
    for (int i = 0; i < storeIds.size() && i < activeRecords.size(); ++i)
        if (activeRecords[i]) ids.append(storeIds[i]);
    return ids;
}

QList<double> WatermarkListRows::Reselect(const QList<double>& deselected, const QList<double>& storeIds)
{
    QList<double> ids;
    // An id listed twice is taken once, at its first place.
    for (double id : deselected)
        if (storeIds.contains(id) && !ids.contains(id)) ids.append(id);
    return ids;
}

// For store ids 1, 2, 3, 4 and the arrangement 3, 1, 9 the deleted ids are 2 and 4 and the order
// is 3, 1; the 9 has no record and is dropped. An empty store does not count as deleting
// everything.
WatermarkListRows::Commit WatermarkListRows::CommitArrangement(const QList<double>& storeIds,
                                                               const QList<double>& arranged)
{
    Commit commit;
    for (double id : storeIds)
        if (!arranged.contains(id)) commit.deleted.append(id);
    for (double id : arranged)
        if (storeIds.contains(id) && !commit.order.contains(id)) commit.order.append(id);
    commit.deletesEverything = !storeIds.isEmpty() && commit.order.isEmpty();
    return commit;
}
