#pragma once

#include "appkit/KwPage.h"

#include <QtCore/QPointer>

#include <functional>

class QLabel;
class QStackedWidget;
class QTabBar;

// The page in the window's sidebar: the title "Watermark" over the tabs "Create" (0) and "List" (1) and
// the content of the chosen tab. The tabs host the new-watermark page and the watermark list page (made by
// the editors' library); a tab whose page is not part of the program shows a short note.
class CatalystWatermarksSidebarHost : public KwPage
{
    Q_OBJECT

public:
    // What the host asks of the main page.
    struct Hooks
    {
        std::function<void(int index)> tabChosen; // the user chose a tab (before it is shown)
    };

    explicit CatalystWatermarksSidebarHost(Hooks hooks, QWidget* parent = nullptr);

    // Keeps both pages (either may be null: its tab shows a note).
    void SetListPage(KwPage* listPage, KwPage* createPage);
    KwPage* GetListPage() const { return listPage_; }
    KwPage* GetCreatePage() const { return createPage_; }
    void SwitchToTab(int index);
    int CurrentTabIndex() const;
    QTabBar* GetTabBar() const { return tabs_; }
    // Has the list page show gWatermarkStore again (a new store is followed from then on).
    void RefreshList();
    // The list page's own refresh (it saves the store and reloads), else a reload.
    void RefreshListPage();

private:
    void OnTabChanged(int index);
    QWidget* ContentOfTab(int index) const;

    Hooks hooks_;
    QLabel* title_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QPointer<KwPage> listPage_, createPage_;
    QLabel* listNote_ = nullptr;
    QLabel* createNote_ = nullptr;
    bool switching_ = false;
};
