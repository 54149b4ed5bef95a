/*
 * Puts buttons on a page's navigation bar, directly through the free functions or by mode code
 * through one shared handler. An update first passes Prepare, which binds the handler to the top
 * page and stores the side's job; a switch then builds, hides or restores buttons, and the
 * resulting mode is kept in the side. A later press of the back or Done button asks that job, then
 * tries to end text input, and only then leaves through ExitPage. Both sides share one managed
 * page, so moving to another page resets both.
 */
#include "KwAppNavButtonHandler.h"

#include "KwViewActionJobs.h"

#include "appkit/KwBarHelpers.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPresentedPages.h"
#include "core/KwCommonWords.h"
#include "core/KwQtEdge.h"

#include <QtGui/QAction>
#include <QtGui/QFont>
#include <QtGui/QIcon>

#include <atomic>

namespace {

// Counts the ExitPage calls now on the stack; it is back at zero once the outermost one returns.
std::atomic<int> gExitAccessCount{0};

void ApplyItems(KwPage* page, const QList<QAction*>& left, const QList<QAction*>& right, bool animated)
{
    // Both sides are compared with what the bar holds, so setting the same buttons again causes no
    // animation.
    const bool animate = animated && !KwApp_IsPresentingPage(page) &&
                         !(KwApp_AreBarButtonSetsEqual(left, page->GetLeftBarItems()) &&
                           KwApp_AreBarButtonSetsEqual(right, page->GetRightBarItems()));
    KwApp_SetNavBarButtons(page, left, right, animate);
}

} // namespace

void KwApp_SetLeftNavButtons(KwPage* page, const QList<QAction*>& items, bool animated)
{
    if (!page || !KwApp_IsPageUp(page)) return;
    page->SetBackItem(false);
    // KwApp_SetNavBarButtons takes both sides at once, so the side that should stay is read back
    // and passed along.
    ApplyItems(page, items, page->GetRightBarItems(), animated);
}

void KwApp_SetLeftNavButton(KwPage* page, QAction* item, bool animated)
{
    KwApp_SetLeftNavButtons(page, item ? QList<QAction*>{item} : QList<QAction*>{}, animated);
}

void KwApp_SetRightNavButton(KwPage* page, QAction* item, bool animated)
{
    if (!page || !KwApp_IsPageUp(page)) return;
    ApplyItems(page, page->GetLeftBarItems(), item ? QList<QAction*>{item} : QList<QAction*>{}, animated);
}

void KwApp_ResetNavButtons(KwPage* page)
{
    KwAppNavButtonHandler::Get().Reset(page);
}

KwAppNavButtonHandler& KwAppNavButtonHandler::Get()
{
    // Created on first use and held by pointer, so no static destructor runs for this QObject at
    // exit.
    static KwAppNavButtonHandler* handler = new KwAppNavButtonHandler;
    return *handler;
}

KwAppNavButtonHandler::KwAppNavButtonHandler()
{
    left_.mode = left_.mode0 = LNAZ;
    rite_.mode = rite_.mode0 = RNAZ;
}

void KwAppNavButtonHandler::Reset(KwPage* page)
{
    // A null page passes this check and resets the handler whatever it manages; so does a given
    // page when the managed one is unset or destroyed.
    if (page && page_ && page != page_) return;
    page_ = page;
    // Only the handler's records are cleared. The buttons on the bar stay, and the side's animate
    // flag keeps its last value.
    for (Side* side : {&left_, &rite_}) {
        side->actionJob = nullptr;
        side->buttons.clear();
        side->buttons0.clear();
        side->saved = false;
    }
    left_.mode = left_.mode0 = LNAZ;
    rite_.mode = rite_.mode0 = RNAZ;
    initialized_ = true;
}

QList<QAction*> KwAppNavButtonHandler::Items(const QList<QPointer<QAction>>& items)
{
    QList<QAction*> list;
    // A button destroyed since it was kept has turned null in its QPointer and is left out.
    for (const QPointer<QAction>& item : items)
        if (item) list.append(item);
    return list;
}

QAction* KwAppNavButtonHandler::NewItem(const QString& title, bool bold,
                                        void (KwAppNavButtonHandler::*action)())
{
    // The managed page is the action's parent, so the action is destroyed with the page at the
    // latest. Prepare must have set page_ before this.
    auto* item = new QAction(title, page_.data());
    if (bold) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    connect(item, &QAction::triggered, this, [this, action] {
        KwRunAtQtEdge("KwAppNavButtonHandler", [this, action] { (this->*action)(); });
    });
    return item;
}

bool KwAppNavButtonHandler::Prepare(KwPage* page, ActionJob job, bool animated, Side& side, bool needStack)
{
    if (!initialized_) Reset();
    KwPage* top = KwApp_GetTopPage();
    // A null page stands for the top page. A given page has to be the top one and up; otherwise
    // the update is refused before its job is stored.
    if (!top || (page && (page != top || !KwApp_IsPageUp(page)))) return false;
    if (!page) page = top;
    if (page != page_) {
        // Clears both sides, so a job left by the previous page can't answer a press on the new
        // one.
        Reset();
        page_ = page;
    }
    KwNavPage* nav = KwApp_GetRootNavPage(page_);
    if (!nav) {
        Reset();
        return false;
    }
    // Left updates ask for this check: the page must end the navigation stack or be in the middle
    // of being presented. Right updates skip it.
    if (needStack) {
        const QList<KwPage*> stack = nav->GetPages();
        if (stack.isEmpty() || (stack.last() != page_ && !page_->IsBeingPresented())) {
            Reset();
            return false;
        }
    }
    // An empty job keeps the earlier one, so a caller can hide or show a side without passing its
    // job again.
    if (job) side.actionJob = std::move(job);
    side.animate = animated;
    return true;
}

void KwAppNavButtonHandler::HideSide(Side& side, const QList<QAction*>& current, bool animated,
                                     ItemsSetter set)
{
    // No items kept means that only the back button showed.
    side.buttons0.clear();
    for (QAction* item : current) side.buttons0.append(item);
    side.saved = true;
    // The side still holds its mode from before the hide here; the caller writes the hide code
    // only after this returns.
    side.mode0 = side.mode;
    (this->*set)({}, animated);
}

// Returns the mode the caller should store. After LNAV and then LNAZ, mode0 holds LNAV, so
// LNA_SHOW puts the kept items back and the side's mode is LNAV again. With nothing saved the bar
// is left alone and the given mode comes back unchanged.
int32_t KwAppNavButtonHandler::ShowSideAgain(Side& side, int32_t mode, int32_t hideMode, bool animated,
                                             ItemsSetter set)
{
    if (!side.saved) return mode;
    (this->*set)(Items(side.buttons0), animated);
    side.buttons0.clear();
    side.saved = false;
    const int32_t saved = side.mode0;
    side.mode0 = hideMode;
    return saved;
}

void KwAppNavButtonHandler::UpdateLeftButtons(KwPage* page, int32_t mode, ActionJob job, bool animated,
                                              const QList<QAction*>& customButtons)
{
    if (!Prepare(page, std::move(job), animated, left_, true)) return;
    int32_t result = mode;
    switch (mode) {
    // Codes that act alike are stored as one: after LNA_CANCEL2 the side's mode reads LNAV.
    case LNAV:
    case LNA_CANCEL2:
        SetLeftButton(NewItem(COMMON_STR_CANCEL, false, &KwAppNavButtonHandler::OnLeftBackButton), animated);
        result = LNAV;
        break;
    // Both show the same button, but each keeps its own code because ExitPage looks for LNAX to
    // decide how far to close.
    case LNAW:
    case LNAX:
        SetLeftButton(NewItem(COMMON_STR_CLOSE, false, &KwAppNavButtonHandler::OnLeftBackButton), animated);
        break;
    case LNAY:
    case LNA_BACKSLASH:
        // Has to come before SetBackItem(true), since SetLeftButtons turns the back item off.
        SetLeftButtons({}, animated);
        page_->SetBackItem(true);
        if (auto* nav = KwApp_GetRootNavPage(page_)) nav->RefreshBar();
        result = LNAY;
        break;
    case LNAZ:
        HideSide(left_, page_->GetLeftBarItems(), animated, &KwAppNavButtonHandler::SetLeftButtons);
        break;
    case LNA_SHOW:
        result = ShowSideAgain(left_, mode, LNAZ, animated, &KwAppNavButtonHandler::SetLeftButtons);
        break;
    case LNA_PRESS:
        // Stored before the press, and the method returns right after it: the press may leave the
        // page and reset the handler, and a later write would overwrite the reset mode.
        left_.mode = result;
        OnLeftBackButton();
        return;
    case LNA_CUSTOM: SetLeftButtons(customButtons, animated); break;
    default: break;
    }
    left_.mode = result;
}

void KwAppNavButtonHandler::UpdateRiteButtons(KwPage* page, int32_t mode, ActionJob job, bool animated,
                                              const QList<QAction*>& customButtons)
{
    if (!Prepare(page, std::move(job), animated, rite_, false)) return;
    int32_t result = mode;
    switch (mode) {
    case RNAV:
    case RNA_BACKSLASH:
        SetRiteButton(NewItem(COMMON_STR_DONE, false, &KwAppNavButtonHandler::OnRiteDoneButton), animated);
        result = RNAV;
        break;
    case RNAW:
    case RNA_BOLD2:
        SetRiteButton(NewItem(COMMON_STR_DONE, true, &KwAppNavButtonHandler::OnRiteDoneButton), animated);
        result = RNAW;
        break;
    case RNAX: {
        QList<QAction*> items = page_->GetRightBarItems();
        // The property marks the Search button, so repeating RNAX doesn't add a second one while
        // the marked button is still last.
        if (items.isEmpty() || !items.last()->property("kwNavSearchItem").toBool()) {
            QAction* search = NewItem(COMMON_STR_SEARCH, false, &KwAppNavButtonHandler::OnRiteFindButton);
            search->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
            search->setProperty("kwNavSearchItem", true);
            items.append(search);
            SetRiteButtons(items, animated);
        }
        break;
    }
    // Leaves the buttons as they are and only records the mode.
    case RNAY: break;
    case RNAZ:
        HideSide(rite_, page_->GetRightBarItems(), animated, &KwAppNavButtonHandler::SetRiteButtons);
        break;
    case RNA_SHOW:
        result = ShowSideAgain(rite_, mode, RNAZ, animated, &KwAppNavButtonHandler::SetRiteButtons);
        break;
    case RNA_PRESS:
        // As on the left, stored before the press because the press may reset the handler.
        rite_.mode = result;
        OnRiteDoneButton();
        return;
    case RNA_CUSTOM: SetRiteButtons(customButtons, animated); break;
    default: break;
    }
    rite_.mode = result;
}

void KwAppNavButtonHandler::OnLeftBackButton()
{
    // A job that returns true ends the press here. So does text input that was ended by the next
    // step, and leaving the page then takes another press.
    if (left_.actionJob && left_.actionJob()) return;
    if (KwApp_EndFocusedTextInput()) return;
    if (page_) ExitPage(true);
}

void KwAppNavButtonHandler::OnRiteDoneButton()
{
    if (rite_.actionJob && rite_.actionJob()) return;
    if (KwApp_EndFocusedTextInput()) return;
    if (page_) ExitPage(false);
}

void KwAppNavButtonHandler::OnRiteFindButton()
{
    if (rite_.actionJob && rite_.actionJob()) return;
    KwPage* page = page_;
    if (!page) return;
    // The page's search method is looked up by signature at run time, so no page class has to be
    // known here. The form without arguments is preferred; a page with neither form ignores the
    // press.
    const QMetaObject* meta = page->metaObject();
    if (meta->indexOfMethod("ActivateSearchBar()") >= 0)
        QMetaObject::invokeMethod(page, "ActivateSearchBar");
    else if (meta->indexOfMethod("ActivateSearchBar(QObject*)") >= 0)
        QMetaObject::invokeMethod(page, "ActivateSearchBar", Q_ARG(QObject*, page));
}

void KwAppNavButtonHandler::ExitPage(bool left)
{
    // Only the outermost exit acts: leaving may press another button.
    struct Counter
    {
        // The outermost call gets 1 and nested ones get more. The destructor lowers the count on
        // every way out, including the early returns.
        Counter() : value(++gExitAccessCount) {}
        ~Counter() { --gExitAccessCount; }
        int value;
    } counter;
    if (counter.value != 1) return;
    // Page and mode are read before Reset clears them. The guarded copy turns null if the page is
    // destroyed in the meantime, and then nothing is dismissed.
    const QPointer<KwPage> page = page_;
    const bool closeAll = left && left_.mode == LNAX;
    const bool animate = left ? left_.animate : rite_.animate;
    // Ending the input can run code that moves the handler to another page; the exit is then given
    // up.
    if (KwApp_EndFocusedTextInput() && page_ != page) return;
    Reset();
    if (!animate) disablePageAnimation = true;
    if (closeAll)
        KwApp_ClearPage(KwApp_GetRootPage());
    else if (page)
        KwApp_DismissPage(page);
}

void KwAppNavButtonHandler::SetLeftButtons(const QList<QAction*>& items, bool animated)
{
    if (!page_) return;
    const bool animate = animated && !KwApp_AreBarButtonSetsEqual(items, page_->GetLeftBarItems());
    page_->SetBackItem(false);
    KwApp_SetNavBarButtons(page_, items, page_->GetRightBarItems(), animate);
    // Read back from the page rather than copied from items, so the record matches what the bar
    // holds after the call.
    left_.buttons.clear();
    for (QAction* item : page_->GetLeftBarItems()) left_.buttons.append(item);
}

void KwAppNavButtonHandler::SetLeftButton(QAction* item, bool animated)
{
    SetLeftButtons(item ? QList<QAction*>{item} : QList<QAction*>{}, animated);
}

void KwAppNavButtonHandler::SetRiteButtons(const QList<QAction*>& items, bool animated)
{
    if (!page_) return;
    const bool animate = animated && !KwApp_AreBarButtonSetsEqual(items, page_->GetRightBarItems());
    KwApp_SetNavBarButtons(page_, page_->GetLeftBarItems(), items, animate);
    rite_.buttons.clear();
    for (QAction* item : page_->GetRightBarItems()) rite_.buttons.append(item);
}

void KwAppNavButtonHandler::SetRiteButton(QAction* item, bool animated)
{
    SetRiteButtons(item ? QList<QAction*>{item} : QList<QAction*>{}, animated);
}
