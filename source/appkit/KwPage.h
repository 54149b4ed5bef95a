#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

// A page of the application: a widget with the framework's page relations. Container pages (a
// navigation stack, a tab bar, a split view) hold child pages; any page may present one other page
// (a modal page or a popover) above it. The page is its own view.
class KwPage : public QWidget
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

protected:
    void showEvent(QShowEvent* event) override;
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
};

// The application's root page: gRootPage when set, else the page of the active window (or of the first
// top-level window), which is then kept in gRootPage; null without a window.
extern QPointer<KwPage> gRootPage;
KwPage* KwApp_GetRootPage();
// The page being readied for presentation, listed under a page that presents nothing yet; and the page
// being dismissed at the moment.
extern QPointer<KwPage> gReadyingPage;
extern QPointer<KwPage> dismissingPage;
// True when the page is being readied, or is on screen and not being dismissed.
bool KwApp_IsPageUp(const KwPage* page);
