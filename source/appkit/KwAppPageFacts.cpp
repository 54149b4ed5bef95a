/*
 * Answers questions about pages through two replaceable services, each with a fallback defined
 * here: plain window facts, and a table cell query that finds nothing. Callers reach the facts
 * through Get, so an installed subclass answers in place of these virtual bodies. parentTableCell
 * is not virtual and asks the second service, so it can be replaced on its own.
 */
#include "KwAppPageFacts.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

KwAppPageFacts gDefaultFacts;

QWidget* NoTableCell(const QWidget*)
{
    return nullptr;
}

} // namespace

KwService<KwAppPageFacts*> gAppPageFacts("page facts of the page framework", "KwAppKit_Install",
                                         &gDefaultFacts);
KwService<KwParentTableCellQuery> gParentTableCell("table cell that holds a view", "KwWidgets_Install",
                                                   &NoTableCell);

QWidget* KwAppPageFacts::rootPage() const
{
    return nullptr;
}

QWidget* KwAppPageFacts::topPage() const
{
    return QApplication::activeWindow();
}

QWidget* KwAppPageFacts::parentPage(const QWidget* view) const
{
    // A widget without a parent is its own window, so it is answered as its own page.
    return view ? view->window() : nullptr;
}

bool KwAppPageFacts::isPageUp(const QWidget* page) const
{
    return page && page->isVisible();
}

bool KwAppPageFacts::isPresentingPage(const QWidget*) const
{
    return false;
}

bool KwAppPageFacts::isOrientationChanging() const
{
    return false;
}

QWidget* KwAppPageFacts::parentTableCell(const QWidget* view) const
{
    return gParentTableCell(view);
}

const KwAppPageFacts& KwAppPageFacts::Get()
{
    return *gAppPageFacts.Get();
}

void KwAppPageFacts::InstallDefaults()
{
    gAppPageFacts.Install(nullptr);
    gParentTableCell.Install(nullptr);
}
