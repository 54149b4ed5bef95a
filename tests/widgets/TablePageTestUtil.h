/*
 * A table page that fills itself in its constructor and records what the table calls on it. A test
 * sets the public switches, triggers a reload or a selection, then reads the counters and path
 * lists. The filter and the nested reload both run inside the preparation callback, after the base
 * class has done its part.
 */
#pragma once

#include "WaitFor.h"

#include "widgets/KwTableCell.h"
#include "widgets/KwUITablePage.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>

#include <functional>

// A static cell showing one label.
inline KwTableCell* LabelCell(const QString& text)
{
    // Created without a parent, so the caller has to hand it on or delete it.
    auto* cell = new KwTableCell;
    cell->GetTextLabel()->setText(text);
    return cell;
}

// A page of static rows: two sections of labelled rows; counts its reloads and updates; hides the rows
// its filter rejects while a reload is being prepared.
class StaticTablePage : public KwUITablePage
{
public:
    explicit StaticTablePage(int rowsPerSection = 3, float rowHeight = 44)
    {
        resize(320, 480);
        for (int s = 0; s < 2; ++s) {
            AddStaticSection(s == 0 ? QStringLiteral("Size") : QStringLiteral("\u2022Place"));
            // Cells are stored section after section: with 3 rows each, "Row 1.2" is cells[5].
            for (int r = 0; r < rowsPerSection; ++r)
                cells.append(AddStaticCell(LabelCell(QStringLiteral("Row %1.%2").arg(s).arg(r)), rowHeight));
        }
    }
    void OnWillLoadTable() override
    {
        KwUITablePage::OnWillLoadTable();
        ++willLoads;
        if (filter)
            for (KwTableCell* cell : cells) ShowCell(cell, filter(cell));
        if (reloadInside) reloadInsideAnswer = ReloadTable();
    }
    void OnDidLoadTable() override { ++didLoads; }
    void OnCellSelected(KwCellPath path) override
    {
        selections.append(path);
        // The path is recorded either way; keepSelection only leaves out the base class's
        // handling.
        if (!keepSelection) KwUITablePage::OnCellSelected(path);
    }
    void OnUpdateCell(KwTableCell* cell, KwCellPath path) override
    {
        Q_UNUSED(cell);
        updated.append(path);
    }

    QList<KwTableCell*> cells;
    std::function<bool(KwTableCell*)> filter;
    bool reloadInside = false;
    // Starts as true, so a false can only be the answer of the nested ReloadTable.
    bool reloadInsideAnswer = true;
    bool keepSelection = false;
    int willLoads = 0;
    int didLoads = 0;
    KwCellPaths selections;
    KwCellPaths updated;
};
