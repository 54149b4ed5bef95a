#pragma once

#include "KwPage.h"

#include "core/KwGeometry.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QAction;

// Popovers: a page shown in a small window of its own next to the control it came from (a Qt::Popup),
// closed by a click outside it or Escape. Main thread only.
//
// The one-shot popover settings apply at once to the popover that is up and stay for the next
// presentation; every completed KwApp_PresentPage clears them. The origin is remembered until replaced.
extern KwGSize popoverSize;        // 0 by 0 when unset
extern bool popoverArrowDirection; // any side of the origin may be used
extern QString popoverNavTitle;    // null when unset
extern QColor popoverOutlineColor; // invalid when unset
extern QPointer<QAction> popoverOriginButton;
extern QPointer<QWidget> popoverOriginView;

// The page shown as a popover at or above the page (null: the top page); null when no popover is up.
KwPage* KwApp_GetPopover(KwPage* page = nullptr);
// Remembers where the next popover comes from: a bar button (an action) or a view. Null and other
// objects are ignored; the rectangle is not kept.
void KwApp_SetPopoverOrigin(QObject* origin, const QRect& rect = QRect());
void KwApp_SetPopoverSize(KwGSize size);
void KwApp_SetPopoverNavTitle(const QString& title);
// Null (an invalid colour) means black.
void KwApp_SetPopoverOutlineColor(const QColor& color);
// Clears the one-shot settings (the origin stays).
void KwApp_ClearPopoverSettings();

// Whether a modal presentation of the page should be a popover: the page asks for it (presentation
// style 7), or a popover size is set and the remembered origin is on screen.
bool KwApp_WantsPopover(const KwPage* page);

// Shows the page as a popover over the presenter, placed next to the remembered origin.
void KwApp_ShowPopover(KwPage* page, KwPage* presenter);
// The window that holds a popover page, told that it is going (null for other pages).
QWidget* KwApp_TakePopoverWindow(const KwPage* page);

// Answers the popovers: a popover is never closed by the system itself; asked to close (a click outside,
// Escape) it tells the alerts when it shows one, then dismisses its page through KwApp_DismissPage.
class AppPopoverWatcher : public QObject
{
    Q_OBJECT

public:
    static AppPopoverWatcher* This();
    // Asked whether the popover of that page should close: closes it itself and answers false.
    bool ShouldDismissPopover(KwPage* page);
    // Told that the popover of that page was closed.
    void DidDismissPopover(KwPage* page);

public slots:
    // Closes the page of the popover that is up.
    void OnCancelNavButton();
};
