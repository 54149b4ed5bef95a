/*
 * Turns Qt's show, hide, layout and delete events, and the calls of containers, into an ordered
 * set of page hooks. A page shown directly gets its steps from showEvent and hideEvent; under a
 * KwPageHostScope the host sends them, and containers pass them on to the child they show. Hooks
 * reach titled pages that are neither stacks nor alerts. Since a hook may delete its page,
 * QPointer guards surround the calls. The queries at the end, whether a page is up, presenting or
 * dismissing, combine flags on the page and its stack with the shared appearingPage, gReadyingPage
 * and dismissingPage.
 */
#include "KwPage.h"

#include "KwApp.h"
#include "KwNavPage.h"
#include "KwPagePresentation.h"
#include "KwPresentedPages.h"

#include <QtCore/QTimer>
#include <QtGui/QHideEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>

#include <atomic>

QPointer<KwPage> gRootPage;
QPointer<KwPage> gReadyingPage;
QPointer<KwPage> dismissingPage;

KwPage::KwPage(QWidget* parent, Kind kind) : QWidget(parent), kind_(kind) {}

KwPage::~KwPage()
{
    // Nothing may reach this page as a page once the widget part alone is left (its children are hidden
    // while the widget is destroyed).
    SetChildPages({});
    SetPresentedPage(nullptr);
    if (presenting_ && presenting_->presented_ == this) presenting_->presented_ = nullptr;
    for (QPointer<KwPage>* global : {&gRootPage, &gReadyingPage, &dismissingPage, &appearingPage})
        if (*global == this) *global = nullptr;
    for (QPointer<KwPage>& entry : presentedPages)
        if (entry == this) entry = nullptr;
    // Reached for a page deleted without RunFreeHooks. The subclass part is already gone here, so
    // just the default OnFreePage can run, not an override.
    if (!freed_ && IsKnownPage()) {
        freed_ = true;
        KwPage::OnFreePage();
    }
}

QList<KwPage*> KwPage::GetChildPages() const
{
    QList<KwPage*> pages;
    // Children are held by QPointer; those deleted meanwhile are left out.
    for (const QPointer<KwPage>& page : children_)
        if (page) pages.append(page);
    return pages;
}

void KwPage::SetChildPages(const QList<KwPage*>& pages)
{
    // A child that has since been taken by another container keeps its new parent; the link is
    // cleared just where it still points here.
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
    // value() answers null when the selected index is outside the list.
    case Kind::TabBar: return pages.value(selectedChild_);
    case Kind::SplitView: return pages.first();
    default: return nullptr;
    }
}

void KwPage::SetSelectedChildIndex(int index)
{
    selectedChild_ = index;
}

// Keeps both ends of the link in step: the former page loses its way back unless another page
// presents it by now.
void KwPage::SetPresentedPage(KwPage* page)
{
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
    presented_ = page;
    if (page) page->presenting_ = this;
}

void KwPage::LoadViewIfNeeded()
{
    if (viewLoaded_) return;
    // Set before the hooks, so a call from inside them returns at once. The title is tested after
    // OnLoadView, so a title set there still earns the page its OnInitPage.
    viewLoaded_ = true;
    OnLoadView();
    if (IsKnownPage()) OnInitPage();
}

void KwPage::showEvent(QShowEvent* event)
{
    LoadViewIfNeeded();
    QWidget::showEvent(event);
    // Skipped when the window system shows the window again (spontaneous), when a host sends the
    // steps itself, and when the page has already heard them. hostShown_ pairs each appearance
    // with one disappearance in hideEvent.
    if (event->spontaneous() || KwPageHostScope::IsActive() || hostShown_) return;
    hostShown_ = true;
    PageWillAppear();
    PageDidAppear();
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
    // The first page found is kept until it is destroyed, even if another window becomes active
    // later.
    if (gRootPage) return gRootPage;
    KwPage* page = PageOfWindow(QApplication::activeWindow());
    if (!page)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && (page = PageOfWindow(window))) break;
    if (page) gRootPage = page;
    return page;
}

// The order of the tests decides: presenting wins over dismissing, and both win over plain
// visibility.
bool KwApp_IsPageUp(const KwPage* page)
{
    if (!page) return false;
    if (page == gReadyingPage) return true;
    const KwPage* nav = page->GetPageKind() == KwPage::Kind::Navigation ? page : KwApp_GetNavParent(page);
    // The question is put to the stack's top page: with [A, B], A counts as up while B is. That is
    // why a page merely covered by a push hears OnHidePage but not OnDismissPage.
    if (nav && nav->GetShownChildPage()) page = nav->GetShownChildPage();
    if (KwApp_IsPresentingPage(page)) return true;
    if (KwApp_IsDismissingPage(page)) return false;
    if (!page->IsViewLoaded() && !page->isVisible()) return false;
    const KwPage* parent = page->GetParentPage();
    return page->isVisible() || (parent && (parent->isVisible() || parent->IsBeingPresented()));
}

// The life cycle.

QPointer<KwPage> appearingPage;

namespace {

enum Hook
{
    kInit,
    kPresent,
    kShow,
    kUpdate,
    kShowed,
    kRotate,
    kHide,
    kDismiss,
    kFree
};

// A count and not a flag, so that scopes can nest.
int gHostScopes = 0;
std::atomic<int32_t> gLayoutNesting{0};

// The default hooks trace their name once: a default entered again while it runs stays silent.
void DefaultHook(KwPage* page, unsigned& running, int hook, const char* name)
{
    // One bit for each hook in the page's own mask: kShow is 2, so its bit is 4. The mask is a
    // member of the page, so it is not written again if the page went away during the trace.
    const unsigned bit = 1u << hook;
    if (running & bit) return;
    running |= bit;
    const QPointer<KwPage> guard(page);
    page->UIPageDebugLog(QString::fromLatin1(name));
    if (guard) running &= ~bit;
}

} // namespace

KwPageHostScope::KwPageHostScope()
{
    ++gHostScopes;
}

KwPageHostScope::~KwPageHostScope()
{
    --gHostScopes;
}

bool KwPageHostScope::IsActive()
{
    return gHostScopes > 0;
}

void KwPage::SetPageTitle(const QString& title)
{
    title_ = title;
    setWindowTitle(title);
}

// The page stops being a known page: its hooks, OnFreePage included, are no longer called. The
// window title stays.
void KwPage::ClearPageTitle()
{
    title_.reset();
}

bool KwPage::IsKnownPage() const
{
    // An untitled page is laid out and shown like any widget but hears no hooks.
    return title_.has_value() && kind_ != Kind::Navigation && kind_ != Kind::Alert;
}

void KwPage::SetBarItems(const QList<QAction*>& left, const QList<QAction*>& right)
{
    leftItems_ = left;
    rightItems_ = right;
}

void KwPage::SetToolbarItems(const QList<QAction*>& items)
{
    toolbarItems_ = items;
    // Unlike SetBarItems, this refreshes the bar itself when the page is on top.
    if (auto* nav = qobject_cast<KwNavPage*>(KwApp_GetNavParent(this)); nav && nav->GetTopPage() == this)
        nav->RefreshBar();
}

// The hook's name serves both as the method and, through #fn, as the text traced. OnRotatePage
// takes an argument and is written out below.
#define KW_DEFAULT_HOOK(fn, id)                                                                              \
    void KwPage::fn()                                                                                        \
    {                                                                                                        \
        DefaultHook(this, hooksRunning_, id, #fn);                                                           \
    }
KW_DEFAULT_HOOK(OnInitPage, kInit)
KW_DEFAULT_HOOK(OnPresentPage, kPresent)
KW_DEFAULT_HOOK(OnShowPage, kShow)
KW_DEFAULT_HOOK(OnUpdatePage, kUpdate)
KW_DEFAULT_HOOK(OnShowedPage, kShowed)
KW_DEFAULT_HOOK(OnHidePage, kHide)
KW_DEFAULT_HOOK(OnDismissPage, kDismiss)
KW_DEFAULT_HOOK(OnFreePage, kFree)
#undef KW_DEFAULT_HOOK

void KwPage::OnUnwindSegue(KwPage* source)
{
    if (!source) return;
    source->UIPageDebugLog(QStringLiteral("OnUnwindSegue"));
    // The page that is left goes, not the one that receives the call.
    KwApp_DismissPage(source);
}

void KwPage::OnRotatePage(bool)
{
    DefaultHook(this, hooksRunning_, kRotate, "OnRotatePage");
}

void KwPage::PageWillAppear()
{
    if (kind_ != Kind::Plain && kind_ != Kind::Alert) {
        // A container passes the step to the page it shows.
        if (KwPage* shown = GetShownChildPage()) shown->PageWillAppear();
        return;
    }
    if (!IsKnownPage() || KwApp_IsDismissingPage(this)) return;
    LoadViewIfNeeded();
    // Set before the hooks, so that they and KwApp_IsPresentingPage see the page as appearing.
    // Clearing dismissSent_ lets this new appearance end in its own OnDismissPage.
    appearingPage = this;
    dismissSent_ = false;
    const QPointer<KwPage> guard(this);
    // For a page in no stack the assignment above already makes this true. In a stack the page or
    // the stack must be marked as being presented, so a page uncovered by a pop skips
    // OnPresentPage and starts at OnShowPage.
    if (KwApp_IsPresentingPage(this)) {
        KwApp_ShowPageSearchBar(nullptr, false, false, QString());
        if (!guard) return;
        OnPresentPage();
        if (!guard) return;
    }
    OnShowPage();
    if (!guard) return;
    OnUpdatePage();
    if (!guard) return;
    KwApp_Skin(this);
}

void KwPage::PageDidAppear()
{
    if (kind_ != Kind::Plain && kind_ != Kind::Alert) {
        // A container passes the step to the page it shows.
        if (KwPage* shown = GetShownChildPage()) shown->PageDidAppear();
        return;
    }
    // A page that is no longer up by now does not hear OnShowedPage.
    if (!IsKnownPage() || KwApp_IsDismissingPage(this) || !KwApp_IsPageUp(this)) return;
    const QPointer<KwPage> guard(this);
    OnShowedPage();
    if (guard && appearingPage == this) appearingPage = nullptr;
}

void KwPage::PageWillDisappear()
{
    if (kind_ != Kind::Plain && kind_ != Kind::Alert) {
        // A container passes the step to the page it shows.
        if (KwPage* shown = GetShownChildPage()) shown->PageWillDisappear();
        return;
    }
    if (!IsKnownPage()) return;
    if (appearingPage == this) appearingPage = nullptr;
    OnHidePage();
}

void KwPage::PageDidDisappear()
{
    if (kind_ != Kind::Plain && kind_ != Kind::Alert) {
        // A container passes the step to the page it shows.
        if (KwPage* shown = GetShownChildPage()) shown->PageDidDisappear();
        return;
    }
    if (!IsKnownPage() || freed_) return;
    if (appearingPage == this) appearingPage = nullptr;
    // Once for each time the page goes: a dismissal may be told both by its host and by its stack.
    if (!dismissSent_ && !KwApp_IsPageUp(this)) {
        dismissSent_ = true;
        OnDismissPage();
    }
}

void KwPage::PageDidLayout()
{
    struct Nesting
    {
        Nesting() { ++gLayoutNesting; }
        ~Nesting() { --gLayoutNesting; }
    } nesting;
    // OnUpdatePage may resize things and come back here; the nested call returns, which ends the
    // loop. The count is shared by all pages, so a layout of another page during the update is
    // skipped too.
    if (gLayoutNesting > 1 || !IsKnownPage() || !viewLoaded_) return;
    const QPointer<KwPage> guard(this);
    OnUpdatePage();
    if (guard) KwApp_Skin(this);
}

void KwPage::PageWillRotate(int orientation)
{
    if (IsKnownPage()) OnRotatePage(orientation == 1 || orientation == 2);
}

bool KwPage::IsPageUp() const
{
    return KwApp_IsPageUp(this);
}

bool KwPage::IsPageActive() const
{
    return IsPageUp() && KwApp_GetTopPage() == this;
}

bool KwPage::IsPageAppearing() const
{
    return appearingPage == this;
}

bool KwPage::IsAnyPageAppearing()
{
    return !appearingPage.isNull();
}

bool KwPage::IsDismissingPage() const
{
    return KwApp_IsDismissingPage(this);
}

bool KwPage::IsFullScreenPage() const
{
    // Close to the screen's size is enough: on 1024 by 768 a page of 992 by 672 counts.
    return IsPageUp() && width() >= gScreenWidth - 32 && height() >= gScreenHeight - 96;
}

bool KwPage::event(QEvent* event)
{
    // Also covers a page given to deleteLater directly: the hooks run while the subclass is still
    // whole. After KwApp_FreePage, freed_ keeps them from running twice.
    if (event->type() == QEvent::DeferredDelete) RunFreeHooks();
    if (event->type() == QEvent::LayoutRequest) {
        // The base class goes first, so OnUpdatePage sees the new geometry.
        const bool handled = QWidget::event(event);
        PageDidLayout();
        return handled;
    }
    return QWidget::event(event);
}

void KwPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || KwPageHostScope::IsActive() || !hostShown_) return;
    hostShown_ = false;
    PageWillDisappear();
    PageDidDisappear();
}

void KwPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible()) PageDidLayout();
}

void KwPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange: {
        gResetCachedColors = true;
        // The flag is raised again after 200 ms, followed by a repaint, in case colours were
        // cached in between. With the page as its context, the timer's call is dropped if the page
        // is destroyed.
        QTimer::singleShot(200, this, [this] {
            gResetCachedColors = true;
            update();
        });
        break;
    }
    default: break;
    }
}

void KwPage::RunFreeHooks()
{
    // The pages inside this one (a stack's pages, a tab's, a child page) go with it as its child widgets;
    // each hears OnFreePage while it is still whole.
    const QPointer<KwPage> guard(this);
    // freed_ is set before the hook, so a hook that frees the page again does not repeat it.
    if (!freed_ && IsKnownPage()) {
        freed_ = true;
        if (appearingPage == this) appearingPage = nullptr;
        OnFreePage();
    }
    if (!guard) return;
    // The search follows widget parents, at any depth, not the child page list. The list holds
    // QPointers because one page's hook may delete another.
    for (const QPointer<KwPage> inner : findChildren<KwPage*>()) {
        if (!inner || inner->freed_ || !inner->IsKnownPage()) continue;
        inner->freed_ = true;
        if (appearingPage == inner) appearingPage = nullptr;
        inner->OnFreePage();
        if (!guard) return;
    }
}

// The hooks run now, the deletion when control returns to the event loop, so callers up the stack
// can still finish with the page.
void KwApp_FreePage(KwPage* page)
{
    if (!page) return;
    const QPointer<KwPage> guard(page);
    page->RunFreeHooks();
    if (guard) page->deleteLater();
}

KwPage* KwApp_GetNavParent(const KwPage* page)
{
    KwPage* parent = page ? page->GetParentPage() : nullptr;
    return parent && parent->GetPageKind() == KwPage::Kind::Navigation ? parent : nullptr;
}

namespace {

// The walk from a page through its navigation stacks: the page, then its stack (a stack ends the walk).
template <typename Test>
const KwPage* WalkNav(const KwPage* page, Test&& test, bool& found)
{
    const KwPage* last = page;
    for (const KwPage* p = page; p; p = KwApp_GetNavParent(p)) {
        last = p;
        if (test(p)) {
            found = true;
            return p;
        }
        if (p->GetPageKind() == KwPage::Kind::Navigation) break;
    }
    found = false;
    return last;
}

} // namespace

bool KwApp_IsPresentingPage(const KwPage* page)
{
    // Null asks here whether any page is appearing, while KwApp_IsDismissingPage takes null as the
    // top page.
    if (!page) return KwPage::IsAnyPageAppearing();
    bool found = false;
    const KwPage* last = WalkNav(
        page, [](const KwPage* p) { return p->IsBeingPresented(); }, found);
    return found || last->IsPageAppearing();
}

bool KwApp_IsDismissingPage(const KwPage* page)
{
    if (!page) page = KwApp_GetTopPage();
    if (!page) return false;
    bool found = false;
    // True as well for a page whose stack is going, though the page itself carries no flag.
    WalkNav(
        page, [](const KwPage* p) { return p->IsBeingDismissed() || p == dismissingPage; }, found);
    return found;
}
