#pragma once
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <cstdint>
#include <functional>

class KwPage;
class QAction;

// Setting a page's navigation-bar buttons without needless animation. Each does nothing unless the page
// is up. The left setters clear the page's back item; the right one leaves it alone. Main thread only.
void KwApp_SetLeftNavButtons(KwPage* page, const QList<QAction*>& items, bool animated);
void KwApp_SetLeftNavButton(KwPage* page, QAction* item, bool animated);
void KwApp_SetRightNavButton(KwPage* page, QAction* item, bool animated);
// Resets the handler below when it manages that page.
void KwApp_ResetNavButtons(KwPage* page);

// The one process-wide manager of the top page's left and right buttons by mode codes. Left modes run
// from 'LNAV' to 'LNA_', right modes from 'RNAV' to 'RNA_' (the base code plus 0 to 9):
//   left:  V Cancel, W Close (dismisses the page), X Close (back to the root page), Y the back button only,
//          Z hide (saves the items and mode), [ show again, \ as Y, ] as V, ^ press now, _ the custom items;
//   right: V Done, W bold Done, X adds Search, Y nothing, Z hide, [ show again, \ as V, ] as W, ^ press
//          now, _ the custom items.
// A side's job is asked first when its button is pressed; true means it handled the press.
class KwAppNavButtonHandler : public QObject
{
    Q_OBJECT
public:
    using ActionJob = std::function<bool()>;
    static constexpr int32_t LNAV = 0x4C4E4156, LNAW = LNAV + 1, LNAX = LNAV + 2, LNAY = LNAV + 3,
                             LNAZ = LNAV + 4, LNA_SHOW = LNAV + 5, LNA_BACKSLASH = LNAV + 6,
                             LNA_CANCEL2 = LNAV + 7, LNA_PRESS = LNAV + 8, LNA_CUSTOM = LNAV + 9;
    static constexpr int32_t RNAV = 0x524E4156, RNAW = RNAV + 1, RNAX = RNAV + 2, RNAY = RNAV + 3,
                             RNAZ = RNAV + 4, RNA_SHOW = RNAV + 5, RNA_BACKSLASH = RNAV + 6,
                             RNA_BOLD2 = RNAV + 7, RNA_PRESS = RNAV + 8, RNA_CUSTOM = RNAV + 9;

    struct Side
    {
        int32_t mode = 0;
        int32_t mode0 = 0;
        QList<QPointer<QAction>> buttons;
        QList<QPointer<QAction>> buttons0;
        bool saved = false; // the hide mode kept the items (none: only the back button showed)
        ActionJob actionJob;
        bool animate = false;
    };

    static KwAppNavButtonHandler& Get();

    void Reset() { Reset(nullptr); }
    // With a page other than the managed one, nothing happens.
    void Reset(KwPage* page);
    void UpdateLeftButtons(KwPage* page, int32_t mode, ActionJob job, bool animated,
                           const QList<QAction*>& customButtons);
    void UpdateRiteButtons(KwPage* page, int32_t mode, ActionJob job, bool animated,
                           const QList<QAction*>& customButtons);
    void OnLeftBackButton();
    void OnRiteDoneButton();
    void OnRiteFindButton();
    void ExitPage(bool left);
    void SetLeftButtons(const QList<QAction*>& items, bool animated);
    void SetLeftButton(QAction* item, bool animated);
    void SetRiteButtons(const QList<QAction*>& items, bool animated);
    void SetRiteButton(QAction* item, bool animated);

    bool IsInitialized() const { return initialized_; }
    KwPage* GetPage() const { return page_; }
    const Side& GetLeft() const { return left_; }
    const Side& GetRite() const { return rite_; }

private:
    KwAppNavButtonHandler();
    using ItemsSetter = void (KwAppNavButtonHandler::*)(const QList<QAction*>& items, bool animated);
    [[nodiscard]] bool Prepare(KwPage* page, ActionJob job, bool animated, Side& side, bool needStack);
    void HideSide(Side& side, const QList<QAction*>& current, bool animated, ItemsSetter set);
    int32_t ShowSideAgain(Side& side, int32_t mode, int32_t hideMode, bool animated, ItemsSetter set);
    QAction* NewItem(const QString& title, bool bold, void (KwAppNavButtonHandler::*action)());
    static QList<QAction*> Items(const QList<QPointer<QAction>>& items);

    bool initialized_ = false;
    QPointer<KwPage> page_;
    Side left_, rite_;
};
