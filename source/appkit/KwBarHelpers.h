#pragma once

#include <QtCore/QList>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>

class KwPage;
class QAction;
class QToolBar;
class QToolButton;
class QWidget;

// The navigation bar and toolbar of a page's navigation stack (KwNavPage), and bar button items
// (QActions): showing the bars with the skin's look, live buttons with press and release actions and a
// selected state, and comparing items so pages replace them only when they change. Bars are shown and
// hidden without animation (the animated flags are not used). Main thread only.
//
// Items carry on their QAction: "kwTintColor" (their tint), "kwItemWidth" (points, 0: natural),
// "kwItemStyle" (an integer style) and their live button ("kwCustomView").

inline constexpr int32_t KW_TOOLBAR_STAND_IN_TAG = 0x54424152; // 'TBAR'
inline constexpr int KW_LIVE_BAR_BUTTON_TAG = -1000;

// The navigation stack that shows the page: the page itself when it is one, a tab bar's selected page,
// the page's stack, else its parent page's; no page: the top presented page. Null when none.
KwPage* GetParentNavPage(KwPage* page);
// The navigation bar of that stack, or null.
QWidget* KwApp_GetNavBar(KwPage* page);
// Shows (with the toolbar look: paper "UI-Canvas-Toolbar-Paper", else "#UI-TINT-COLOR"; titles and tint in
// "UI-Canvas-Toolbar-Pen", else white, system 17 semibold, disabled at 0.4 alpha; item pictures as
// templates in the pen colour) or hides the stack's toolbar; answers it (null without a stack).
QToolBar* KwApp_ShowToolBar(KwPage* page, bool show, bool animated);
// KwApp_ShowToolBar(page, !hide); true only when the top page's toolbar was hidden before and after.
bool KwApp_HideToolBar(KwPage* page, bool hide, bool animated);
// Shows (background "#UI-PAPER-COLOR") or hides the stack's navigation bar; answers it.
QWidget* KwApp_ShowNavBar(KwPage* page, bool show, bool animated);
bool KwApp_HideNavBar(KwPage* page, bool hide, bool animated);

// Puts the items onto the toolbar (their live buttons where they have one).
void KwApp_FillToolBar(QToolBar* toolbar, const QList<QAction*>& items);

// The item's live button: made once (tag -1000, the item's picture as a template in its tint, sized
// 22 points plus padding, 16 in landscape) and kept as the item's custom view. The item triggers on a
// release inside; the down action runs on every press, the up action on every release (inside, outside
// or cancelled).
QToolButton* KwApp_MakeBarButtonLive(QAction* item, const std::function<void()>& down,
                                     const std::function<void()>& up, bool custom);
// The item's live button, or null; whether a view is some item's live button.
QWidget* KwApp_GetBarButtonCustomView(const QAction* item);
bool KwApp_IsBarButtonCustomView(const QWidget* view);
// The item's picture: its icon, else the item drawn on a 44 x 44 transparent toolbar, cropped to what
// it draws.
QImage GetBarButtonImage(QAction* item);
// The live button in the selected state or not; its selected picture is the icon of the name (else the
// item's picture) in "#UI-TINT-COLOR".
QToolButton* KwApp_MakeBarButtonSelectable(QAction* item, const QString& iconName, bool unused,
                                           bool selected);
// Same object; else both there, titles (when both have one) and styles alike, and pictures identical.
bool KwApp_AreBarButtonsEqual(QAction* a, QAction* b);
// Lists (null and empty alike) of equal items, in order.
bool KwApp_AreBarButtonSetsEqual(const QList<QAction*>* x, const QList<QAction*>* y);
inline bool KwApp_AreBarButtonSetsEqual(const QList<QAction*>& x, const QList<QAction*>& y)
{
    return KwApp_AreBarButtonSetsEqual(&x, &y);
}
