#pragma once

#include "KwPage.h"

// The pages now on screen, topmost first, left by the last EnumeratePresentedPages(nullptr, ...).
inline constexpr int KW_PRESENTED_PAGES_CAPACITY = 48; // at most 47 are listed
extern QPointer<KwPage> presentedPages[KW_PRESENTED_PAGES_CAPACITY];
extern int presentedPageCount;

// Lists the pages on screen from the root page (start null) down to the topmost and leaves them in
// presentedPages with the topmost first. Popovers and alerts (with all they show) can be skipped. When
// the root page is not up, entry 0 is the root page and the count is 0. Main thread.
void EnumeratePresentedPages(KwPage* start, bool skipPopovers, bool skipAlerts);
// The topmost page (entry 0 after a walk that skips nothing).
KwPage* KwApp_GetTopPage();

// Refreshes a loaded page and what it shows: its views are laid out and drawn again (item views reload
// their items), then its child pages, the page it presents, a tab bar's selected page, a navigation
// stack's top page and a split view's panes are refreshed the same way. Main thread.
void KwApp_RefreshPage(KwPage* page);
