/*
 * Walks the pages on screen from the root, through shown child pages and presented pages, into one
 * shared array, and refreshes page trees. Visit appends bottom first and EnumeratePresentedPages
 * then reverses the list, so KwApp_GetTopPage can read entry 0. A walk from the root overwrites
 * the array, so a caller must take what it needs before the next one, including one made by
 * KwApp_GetTopPage.
 */
#include "KwPresentedPages.h"

#include "KwViewTree.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLayout>

#include <algorithm>

QPointer<KwPage> presentedPages[KW_PRESENTED_PAGES_CAPACITY];
int presentedPageCount = 0;

namespace {

bool IsListed(const KwPage* page)
{
    for (int i = 0; i < presentedPageCount; ++i)
        if (presentedPages[i] == page) return true;
    return false;
}

void Visit(KwPage* page, bool skipPopovers, bool skipAlerts)
{
    if (!page) return;
    if (skipAlerts && page->GetPageKind() == KwPage::Kind::Alert) return;
    if (skipPopovers && page->IsPopover()) return;
    if (presentedPageCount >= KW_PRESENTED_PAGES_CAPACITY - 1) return;
    presentedPages[presentedPageCount++] = page;

    const auto visitNext = [&](KwPage* next) {
        // The check against the list stops the recursion when pages refer to each other in a ring.
        if (next && !IsListed(next) && KwApp_IsPageUp(next)) Visit(next, skipPopovers, skipAlerts);
    };
    switch (page->GetPageKind()) {
    case KwPage::Kind::TabBar:
    case KwPage::Kind::Navigation:
    case KwPage::Kind::SplitView: visitNext(page->GetShownChildPage()); break;
    default: break;
    }
    // When a page presents nothing, gReadyingPage is tried in its place, and it still has to be up
    // to be listed.
    visitNext(page->GetPresentedPage() ? page->GetPresentedPage() : gReadyingPage.data());
}

} // namespace

void EnumeratePresentedPages(KwPage* start, bool skipPopovers, bool skipAlerts)
{
    if (start) {
        // A walk from a given page appends to the list as it stands, without clearing or reversing
        // it.
        Visit(start, skipPopovers, skipAlerts);
        return;
    }
    presentedPageCount = 0;
    for (QPointer<KwPage>& entry : presentedPages) entry = nullptr;
    KwPage* root = KwApp_GetRootPage();
    if (!root || !KwApp_IsPageUp(root)) {
        presentedPages[0] = root;
        return;
    }
    Visit(root, skipPopovers, skipAlerts);
    // A tab bar T showing stack N, which presents M, is visited as T, N, M and becomes M, N, T.
    std::reverse(presentedPages, presentedPages + presentedPageCount);
}

KwPage* KwApp_GetTopPage()
{
    EnumeratePresentedPages(nullptr, false, false);
    return presentedPages[0];
}

void KwApp_RefreshPage(KwPage* page)
{
    if (!page || !page->IsViewLoaded()) return;
    KwApp_EachSubView(page, [](QWidget* view) {
        if (auto* items = qobject_cast<QAbstractItemView*>(view)) {
            items->doItemsLayout();
            items->viewport()->update();
        }
        if (QLayout* layout = view->layout()) layout->invalidate();
        view->updateGeometry();
        view->update();
        return true;
    });
    const QPointer<KwPage> guard(page);
    for (KwPage* child : page->GetChildPages()) KwApp_RefreshPage(child);
    if (!guard) return;
    KwApp_RefreshPage(page->GetPresentedPage());
    switch (page->GetPageKind()) {
    case KwPage::Kind::TabBar:
    case KwPage::Kind::Navigation: KwApp_RefreshPage(page->GetShownChildPage()); break;
    case KwPage::Kind::SplitView:
        for (KwPage* pane : page->GetChildPages()) KwApp_RefreshPage(pane);
        break;
    default: break;
    }
}
