#pragma once

#include "KwPage.h"

#include <QtCore/QPointer>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolBar;
class QToolButton;

// A navigation stack: a title bar (back button, left items, the top page's title, right items) over a
// QStackedWidget that shows the top page. The stack owns its pages: a page that leaves it (popped or
// removed) is freed later (KwApp_FreePage). Pushes and pops send the pages' appearance steps while the
// stack is on screen; a stack coming on screen or going away passes them to its top page.
class KwNavPage : public KwPage
{
    Q_OBJECT

public:
    explicit KwNavPage(QWidget* parent = nullptr);

    QList<KwPage*> GetPages() const { return GetChildPages(); }
    KwPage* GetTopPage() const { return GetShownChildPage(); }
    int GetDepth() const { return GetChildPages().size(); }

    void PushPage(KwPage* page, bool animated);
    // Pops the top page; null when the stack holds one page or none.
    KwPage* PopPage(bool animated);
    // Pops every page above the given one.
    void PopToPage(KwPage* page, bool animated);
    // Replaces the stack; pages that are no longer in it leave (the top one with its appearance steps).
    void SetPages(const QList<KwPage*>& pages, bool animated);

    // Shows the top page's title and bar items again.
    void RefreshBar();
    QWidget* GetBar() const { return bar_; }
    // The toolbar under the pages, hidden until KwApp_ShowToolBar shows it; it holds the top page's
    // toolbar items.
    QToolBar* GetToolBar() const { return toolbar_; }

signals:
    void backRequested();
    // The top page changed (pushed, popped or the stack replaced); sent after its appearance steps.
    void topPageShown(KwPage* top);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowTop(KwPage* oldTop, KwPage* newTop, bool newIsPushed, const QList<KwPage*>& leaving);

    // Whether the title, beside the shown items, is wider than the bar; puts it in the row or under it.
    bool TitleNeedsOwnLine() const;
    void PlaceTitle(bool ownLine);

    QWidget* bar_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QHBoxLayout* leftBox_ = nullptr;
    QHBoxLayout* rightBox_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    // The top page's search bar while it stands in the title's place.
    QPointer<QWidget> titleView_;
    QStackedWidget* stack_ = nullptr;
    QToolBar* toolbar_ = nullptr;
};

// Sets the page's left and right navigation-bar items; shown at once when the page tops a stack.
void KwApp_SetNavBarButtons(KwPage* page, const QList<QAction*>& left, const QList<QAction*>& right,
                            bool animated);
// Shows or hides the search bar of the page (null: the top page). Hiding ends its text input and
// removes the bar at once, and reloads the page's table; showing makes a bar with the placeholder
// text when the page has none. A page with a box layout shows the bar at the top of it; any other page
// shows it in its stack's navigation bar in place of the title (across the page's top when it is in no
// stack). Answers the bar shown, or null.
QLineEdit* KwApp_ShowPageSearchBar(KwPage* page, bool show, bool animated, const QString& placeholder);
