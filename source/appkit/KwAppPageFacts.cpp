#include "KwAppPageFacts.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

KwAppPageFacts Defaults()
{
    KwAppPageFacts facts;
    facts.rootPage = []() -> QWidget* { return nullptr; };
    facts.topPage = []() -> QWidget* { return QApplication::activeWindow(); };
    facts.parentPage = [](const QWidget* view) -> QWidget* { return view ? view->window() : nullptr; };
    facts.isPageUp = [](const QWidget* page) { return page && page->isVisible(); };
    facts.isPresentingPage = [](const QWidget*) { return false; };
    facts.parentTableCell = [](const QWidget*) -> QWidget* { return nullptr; };
    facts.isOrientationChanging = [] { return false; };
    return facts;
}

KwAppPageFacts& Current()
{
    static KwAppPageFacts facts = Defaults();
    return facts;
}

} // namespace

const KwAppPageFacts& KwAppPageFacts::Get()
{
    return Current();
}

void KwAppPageFacts::Install(KwAppPageFacts facts)
{
    const KwAppPageFacts defaults = Defaults();
    if (!facts.rootPage) facts.rootPage = defaults.rootPage;
    if (!facts.topPage) facts.topPage = defaults.topPage;
    if (!facts.parentPage) facts.parentPage = defaults.parentPage;
    if (!facts.isPageUp) facts.isPageUp = defaults.isPageUp;
    if (!facts.isPresentingPage) facts.isPresentingPage = defaults.isPresentingPage;
    if (!facts.parentTableCell) facts.parentTableCell = defaults.parentTableCell;
    if (!facts.isOrientationChanging) facts.isOrientationChanging = defaults.isOrientationChanging;
    Current() = std::move(facts);
}

void KwAppPageFacts::InstallDefaults()
{
    Current() = Defaults();
}
