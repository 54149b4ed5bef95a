#pragma once

#include <functional>

class QWidget;

// What the skin and the view helpers ask of the page framework: the root and top pages, whether a page
// is up or being presented, the page and table cell that hold a view, and whether the window's
// orientation is changing. The page framework installs its answers when it starts; until then (and in
// tests that install none) the defaults answer: no root page, the top page is the active window, a view's
// page is its window, a page is up while it is visible, nothing is being presented, no view is in a table
// cell, and the orientation is not changing. Main thread only.
struct KwAppPageFacts
{
    std::function<QWidget*()> rootPage;
    std::function<QWidget*()> topPage;
    std::function<QWidget*(const QWidget* view)> parentPage;
    std::function<bool(const QWidget* page)> isPageUp;
    // Whether the page (null: any page) is being presented or pushed.
    std::function<bool(const QWidget* page)> isPresentingPage;
    std::function<QWidget*(const QWidget* view)> parentTableCell;
    std::function<bool()> isOrientationChanging;

    // The facts in use; each entry left empty by Install answers as the default.
    static const KwAppPageFacts& Get();
    static void Install(KwAppPageFacts facts);
    static void InstallDefaults();
};
