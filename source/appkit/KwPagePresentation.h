#pragma once

#include "KwPage.h"

#include <QtCore/QString>

#include <functional>

class KwNavPage;

// Showing and closing pages. A page is pushed onto its presenter's navigation stack when it looks like
// a navigation page, else presented over the presenter's window (a full-window overlay, or a
// window-modal dialog for alerts). Main thread only.

// Asked for just before a presentation or dismissal: that one runs without animation, then the flag
// clears. A deferred call keeps it for its retry.
extern bool disablePageAnimation;
// How long calls wait for a dismissal that does not end before they forget it (5000 ms; tests shorten it).
extern int gPageDismissWaitLimitMs;

// Page classes by name, for KwApp_LoadPage.
using KwPageFactory = std::function<KwPage*()>;
void KwApp_RegisterPage(const QString& className, KwPageFactory factory);
// Whether a page class of that name is registered (KwApp_LoadPage can make it).
bool KwApp_IsPageRegistered(const QString& className);
// Every page class registered now; the answer's call makes the registry that again (a test leaves the
// page classes as it found them).
std::function<void()> KwApp_SaveRegisteredPages();
// Makes the page of that class name (null when none is registered) with its view loaded, and presents
// it over the presenter when one is given.
KwPage* KwApp_LoadPage(const QString& className, KwPage* presenter = nullptr);

// Whether the page looks like a navigation page: not a stack, not an alert, not already presented over
// the whole window; and it has a non-empty title, a back item or bar items, or is at least 320 by 480.
bool KwApp_LooksLikeNavPage(KwPage* page);
// Whether KwApp_PresentPage would push the page over this presenter (rather than present it).
bool KwApp_WillPushPage(KwPage* page, KwPage* presenter);

// Presents the page over the presenter (null: the top page, popovers skipped). A call made while another
// presentation runs is made on the next turn of the event loop; one made while a page is being
// dismissed is tried again every 0.1 s until the dismissal ends (for at most 5 s, after which the stuck
// dismissal is logged and forgotten).
void KwApp_PresentPage(KwPage* page, KwPage* presenter = nullptr);
// Closes the page (null: the top page): pops it, pops back to the page below it, closes its whole stack,
// or dismisses it, and then runs the completion once. Asked again for the page being dismissed, the
// completion runs when that dismissal ends. Pages that go are freed later.
void KwApp_DismissPage(KwPage* page = nullptr, std::function<void()> completion = {});
// Goes back to the root page (null: the application's): dismisses what it presents and pops its stack.
// True when something was dismissed.
bool KwApp_ClearPage(KwPage* rootPage = nullptr, std::function<void()> completion = {});

QWidget* KwApp_GetRootView();
QWidget* KwApp_GetTopView();
// The page's navigation stack (the page itself when it is one), and its depth (0 without a stack).
KwNavPage* KwApp_GetRootNavPage(KwPage* page);
int KwApp_GetNavStackDepth(KwPage* page);
// The page that holds the page: its container, else its presenter; null when none.
KwPage* KwApp_GetParentPageOfPage(const KwPage* page);
// Keeps a child overlay over the whole of its parent widget as the parent is resized.
void KwApp_KeepOverWindow(QWidget* overlay);
