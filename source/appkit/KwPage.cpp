#include "KwPage.h"

#include <QtWidgets/QApplication>

QPointer<KwPage> gRootPage;
QPointer<KwPage> gReadyingPage;
QPointer<KwPage> dismissingPage;

KwPage::KwPage(QWidget* parent, Kind kind) : QWidget(parent), kind_(kind) {}

KwPage::~KwPage() = default;

QList<KwPage*> KwPage::GetChildPages() const
{
    QList<KwPage*> pages;
    for (const QPointer<KwPage>& page : children_)
        if (page) pages.append(page);
    return pages;
}

void KwPage::SetChildPages(const QList<KwPage*>& pages)
{
    for (const QPointer<KwPage>& page : children_)
        if (page && page->parentPage_ == this) page->parentPage_ = nullptr;
    children_.clear();
    for (KwPage* page : pages) {
        if (!page || page == this) continue;
        children_.append(page);
        page->parentPage_ = this;
    }
}

KwPage* KwPage::GetShownChildPage() const
{
    const QList<KwPage*> pages = GetChildPages();
    if (pages.isEmpty()) return nullptr;
    switch (kind_) {
    case Kind::Navigation: return pages.last();
    case Kind::TabBar: return pages.value(selectedChild_);
    case Kind::SplitView: return pages.first();
    default: return nullptr;
    }
}

void KwPage::SetSelectedChildIndex(int index)
{
    selectedChild_ = index;
}

void KwPage::SetPresentedPage(KwPage* page)
{
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
    presented_ = page;
    if (page) page->presenting_ = this;
}

void KwPage::LoadViewIfNeeded()
{
    if (viewLoaded_) return;
    viewLoaded_ = true;
    OnLoadView();
}

void KwPage::showEvent(QShowEvent* event)
{
    LoadViewIfNeeded();
    QWidget::showEvent(event);
}

namespace {

KwPage* PageOfWindow(QWidget* window)
{
    if (!window) return nullptr;
    if (auto* page = qobject_cast<KwPage*>(window)) return page;
    return window->findChild<KwPage*>();
}

} // namespace

KwPage* KwApp_GetRootPage()
{
    if (gRootPage) return gRootPage;
    KwPage* page = PageOfWindow(QApplication::activeWindow());
    if (!page)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && (page = PageOfWindow(window))) break;
    if (page) gRootPage = page;
    return page;
}

bool KwApp_IsPageUp(const KwPage* page)
{
    if (!page) return false;
    if (page == gReadyingPage) return true;
    return page->isVisible() && page != dismissingPage;
}
