#pragma once

#include "core/KwService.h"

class QWidget;

// What the skin and the view helpers ask of the page framework: the root and top pages, whether a page
// is up or being presented, the page that holds a view, and whether the window's orientation is
// changing; and the table cell that holds a view, which the widgets answer (gParentTableCell). The page
// framework installs its answers (gAppPageFacts, KwAppKit_Install) and the widgets the table cell
// (KwWidgets_Install) at start-up; until then (and in tests that install none) this class's own answers
// stand in: no root page, the top page is the active window, a view's page is its window, a page is up
// while it is visible, nothing is being presented, no view is in a table cell, and the orientation is not
// changing. Main thread only.
class KwAppPageFacts
{
public:
    virtual ~KwAppPageFacts() = default;
    virtual QWidget* rootPage() const;
    virtual QWidget* topPage() const;
    virtual QWidget* parentPage(const QWidget* view) const;
    virtual bool isPageUp(const QWidget* page) const;
    // Whether the page (null: any page) is being presented or pushed.
    virtual bool isPresentingPage(const QWidget* page) const;
    virtual bool isOrientationChanging() const;
    // The table cell that holds the view, or null (gParentTableCell).
    QWidget* parentTableCell(const QWidget* view) const;

    // The facts in use: the installed ones, else the defaults above.
    static const KwAppPageFacts& Get();
    // Puts the defaults back, the table cell's included.
    static void InstallDefaults();
};
extern KwService<KwAppPageFacts*> gAppPageFacts;

// The table cell that holds a view (a cell of the widgets' tables, or a cell an item view shows), or null.
using KwParentTableCellQuery = QWidget* (*)(const QWidget* view);
extern KwService<KwParentTableCellQuery> gParentTableCell;
