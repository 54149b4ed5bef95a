#pragma once

#include "appkit/KwPage.h"

#include <QtCore/QPointer>

#include <functional>

class QLabel;
class QStackedWidget;
class QTabBar;
class CatalystWatermarkToggleList;

// The page in the window's sidebar: the title "Watermark" over the tabs "Create" (0) and "List" (1) and
// the content of the chosen tab. The tabs host the new-watermark page and the watermark list page; a tab
// whose page does not exist shows a stand-in: the List tab the store's watermarks with their activation
// switches, the Create tab a short note.
class CatalystWatermarksSidebarHost : public KwPage
{
    Q_OBJECT

public:
    // What the host asks of the main page.
    struct Hooks
    {
        std::function<void(int index)> tabChosen;              // the user chose a tab (before it is shown)
        std::function<void(double id, bool active)> setActive; // a stand-in list's switch
    };

    explicit CatalystWatermarksSidebarHost(Hooks hooks, QWidget* parent = nullptr);

    // Keeps both pages (either may be null: its tab shows the stand-in).
    void SetListPage(KwPage* listPage, KwPage* createPage);
    KwPage* GetListPage() const { return listPage_; }
    KwPage* GetCreatePage() const { return createPage_; }
    void SwitchToTab(int index);
    int CurrentTabIndex() const;
    QTabBar* GetTabBar() const { return tabs_; }
    // The stand-in list (null once the list page exists).
    CatalystWatermarkToggleList* GetToggleList() const { return toggleList_; }
    // Makes the stand-in list follow gWatermarkStore (it follows the store's signals, so this does
    // nothing while the store is the one it follows).
    void RefreshList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTabChanged(int index);
    QWidget* ContentOfTab(int index) const;

    Hooks hooks_;
    QLabel* title_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QPointer<KwPage> listPage_, createPage_;
    CatalystWatermarkToggleList* toggleList_ = nullptr;
    QLabel* createNote_ = nullptr;
    bool switching_ = false;
};
