#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include "KwSkin.h"

#include <optional>

class QAction;

// A page of the application: a widget with the framework's page relations. Container pages (a
// navigation stack, a tab bar, a split view) hold child pages; any page may present one other page
// (a modal page or a popover) above it. The page is its own view. Its own skin hooks (OnSkinPage,
// OnSkinView) come from KwSkinPageHooks.
class KwPage : public QWidget, public KwSkinPageHooks
{
    Q_OBJECT

public:
    enum class Kind
    {
        Plain,
        Navigation,
        TabBar,
        SplitView,
        Alert
    };

    explicit KwPage(QWidget* parent = nullptr, Kind kind = Kind::Plain);
    ~KwPage() override;

    Kind GetPageKind() const { return kind_; }

    // The pages this container holds, in order: the navigation stack from the bottom, the tabs, the
    // panes of a split view. A plain page holds none.
    QList<KwPage*> GetChildPages() const;
    void SetChildPages(const QList<KwPage*>& pages);
    // The page a container shows: the top of a navigation stack, the selected tab, the first pane of a
    // split view; null for a plain page or an empty container.
    KwPage* GetShownChildPage() const;
    void SetSelectedChildIndex(int index); // tab bars
    int GetSelectedChildIndex() const { return selectedChild_; }
    // The container holding this page, or null.
    KwPage* GetParentPage() const { return parentPage_; }

    // The page this one presents (modal or popover) and the one presenting this one; null when none.
    KwPage* GetPresentedPage() const { return presented_; }
    KwPage* GetPresentingPage() const { return presenting_; }
    // Records a presentation (the presentation itself shows the page): page over this one; null ends it.
    void SetPresentedPage(KwPage* page);
    // Presented as a popover rather than as a modal page.
    bool IsPopover() const { return popover_; }
    void SetPopover(bool popover) { popover_ = popover; }

    // The page's view has been set up (it has been shown once, or loaded by hand).
    bool IsViewLoaded() const { return viewLoaded_; }
    void LoadViewIfNeeded();

    // Optional hooks of the root page.
    virtual void OnMemoryLow() {}
    virtual void WillChangeOrientation() {}
    virtual void DidChangeOrientation() {}

    // The page's title. A page takes part in the life cycle (gets the hooks below) only when it has a
    // title, which may be empty, and it is neither a navigation stack nor an alert.
    void SetPageTitle(const QString& title);
    void ClearPageTitle();
    const std::optional<QString>& GetPageTitle() const { return title_; }
    bool IsKnownPage() const;

    // The navigation-bar items the page shows while it is the top of a navigation stack, and whether it
    // shows a back item. Set through KwApp_SetNavBarButtons.
    const QList<QAction*>& GetLeftBarItems() const { return leftItems_; }
    const QList<QAction*>& GetRightBarItems() const { return rightItems_; }
    void SetBarItems(const QList<QAction*>& left, const QList<QAction*>& right);
    // The items of the navigation stack's toolbar while the page tops it (KwApp_ShowToolBar shows the bar).
    const QList<QAction*>& GetToolbarItems() const { return toolbarItems_; }
    void SetToolbarItems(const QList<QAction*>& items);
    bool HasBackItem() const { return backItem_; }
    void SetBackItem(bool back) { backItem_ = back; }
    // The page shows no back button while it tops a navigation stack, however deep.
    bool HidesBackButton() const { return hidesBack_; }
    void SetHidesBackButton(bool hides) { hidesBack_ = hides; }
    // The page's search bar (KwApp_ShowPageSearchBar); null when it shows none.
    QLineEdit* GetSearchBar() const { return searchBar_; }
    void SetSearchBar(QLineEdit* bar) { searchBar_ = bar; }
    // Reloads the page's table; a table page overrides it. Called when the search bar goes away.
    virtual void ReloadPageTable() {}

    // How the page is shown when presented: 4 current context (pushed), 5 over the whole window, 7 as
    // a popover, -2 automatic (alerts); 0 until a presentation sets it.
    int GetPresentationStyle() const { return presentationStyle_; }
    void SetPresentationStyle(int style) { presentationStyle_ = style; }

    // The page's life-cycle hooks, in the order of its life. Each default passes its own name to
    // UIPageDebugLog. OnUpdatePage also follows every layout pass of the page.
    virtual void OnInitPage();
    virtual void OnPresentPage();
    virtual void OnShowPage();
    virtual void OnUpdatePage();
    virtual void OnShowedPage();
    virtual void OnRotatePage(bool portrait);
    virtual void OnHidePage();
    virtual void OnDismissPage();
    // Runs when the page is freed through KwApp_FreePage or deleteLater (then with every override), and
    // from the base destructor for a page deleted directly (then only this base form runs).
    virtual void OnFreePage();
    // Goes back from a page to this one: the source page is traced and dismissed.
    void OnUnwindSegue(KwPage* source);
    // The page's trace of its life; empty by default.
    virtual void UIPageDebugLog(const QString& hook) { Q_UNUSED(hook); }

    // The appearance steps, sent by the page hosts (navigation stack, modal overlay, popover) and, for a
    // page shown or hidden by other means, by its show and hide events. They turn into the hooks.
    void PageWillAppear();
    void PageDidAppear();
    void PageWillDisappear();
    void PageDidDisappear();
    void PageDidLayout();
    void PageWillRotate(int orientation);

    // The transition under way: the page is being presented or pushed, or being dismissed or popped.
    bool IsBeingPresented() const { return beingPresented_; }
    bool IsBeingDismissed() const { return beingDismissed_; }
    void SetBeingPresented(bool on) { beingPresented_ = on; }
    void SetBeingDismissed(bool on) { beingDismissed_ = on; }

    // Queries of the page's state.
    bool IsPageUp() const;
    bool IsPageActive() const;
    bool IsPageAppearing() const;
    static bool IsAnyPageAppearing();
    bool IsPresentingPage() const { return IsPageAppearing(); }
    bool IsDismissingPage() const;
    bool IsFullScreenPage() const;

    bool event(QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Called once when the view is first loaded.
    virtual void OnLoadView() {}

private:
    Kind kind_;
    QList<QPointer<KwPage>> children_;
    int selectedChild_ = 0;
    QPointer<KwPage> parentPage_;
    QPointer<KwPage> presented_;
    QPointer<KwPage> presenting_;
    bool popover_ = false;
    bool viewLoaded_ = false;
    std::optional<QString> title_;
    QList<QAction*> leftItems_, rightItems_, toolbarItems_;
    bool backItem_ = false;
    bool hidesBack_ = false;
    QPointer<QLineEdit> searchBar_;
    int presentationStyle_ = 0;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool freed_ = false;
    bool dismissSent_ = false; // OnDismissPage went out since the page last appeared
    bool hostShown_ = false;   // the appearance steps came from a host, not from show events
    unsigned hooksRunning_ = 0;
    friend class KwPageHostScope;
    friend void KwApp_FreePage(KwPage* page);
    // OnFreePage for this page and every page inside it that has not had it.
    void RunFreeHooks();
    void SendHook(int hook, bool portrait = false);
};

// While one lives, show and hide events of pages do not drive the appearance steps: the host sends
// them itself.
class KwPageHostScope
{
public:
    KwPageHostScope();
    ~KwPageHostScope();
    static bool IsActive();
};

// Frees a page: OnFreePage with the page's own hooks, then the page is deleted later.
void KwApp_FreePage(KwPage* page);
// The page told it will appear and not yet that it did; null when none.
extern QPointer<KwPage> appearingPage;
// The navigation stack holding the page (its parent page when that is a navigation stack), or null.
KwPage* KwApp_GetNavParent(const KwPage* page);

// The application's root page: gRootPage when set, else the page of the active window (or of the first
// top-level window), which is then kept in gRootPage; null without a window.
extern QPointer<KwPage> gRootPage;
KwPage* KwApp_GetRootPage();
// The page being readied for presentation, listed under a page that presents nothing yet; and the page
// being dismissed at the moment.
extern QPointer<KwPage> gReadyingPage;
extern QPointer<KwPage> dismissingPage;
// True when the page is being readied, presented or pushed; or when it is not being dismissed and it
// is on screen or in a page container that is. A page inside a navigation stack counts as up while
// the stack's top page is up.
bool KwApp_IsPageUp(const KwPage* page);
// Walking from the page through its navigation stack: true when one of them is being presented or
// pushed; otherwise whether the last of the walk is the appearing page (null page: any page appears).
bool KwApp_IsPresentingPage(const KwPage* page);
// Walking the same way from the page (null: the top page): true when one is being dismissed or popped,
// or is dismissingPage.
bool KwApp_IsDismissingPage(const KwPage* page);
