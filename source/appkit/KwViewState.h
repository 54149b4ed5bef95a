#pragma once

#include "core/KwGeometry.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

class QAction;
class QWidget;

// Changing what a view shows the way the whole interface does it: frame and background changes that
// animate only while the view's page is up, showing and hiding with a fade (or a slide for small square
// buttons at an edge), enabling with the dimmed look, a visibility test and snapshots. Bar button items
// are QActions: their tint is kept on the action ("kwTintColor"). -1 and the unset value select the
// stated defaults; a duration of 0 means at once. Main thread only.

// True when the view, and every view it is in, has a width and height above 0, is not hidden, and has
// an alpha of at least 0.01, and its window is shown.
bool KwApp_IsViewVisible(const QWidget* view);
// Moves the view to the target (snapped to the pixel grid when asked); true when a change was started.
// Shrinking eases in strongly and out softly, growing the other way round. The default duration is
// 0.31 s; the change is at once while the view's page is not up or the orientation is changing.
bool KwApp_SetViewFrame(QWidget* view, const KwGRect& target, double duration, bool align);
// Sets the background colour, animated by the same rule; true when it differed.
bool KwApp_SetViewColor(QWidget* view, const QColor& color, double duration);
// Shows (alpha above 0; -1: 1) or hides the view, faded over the duration (default 0.31 s) while it is in
// a shown window and no page is being presented.
void KwApp_ShowView(QWidget* view, float alpha, double duration);
// A shown item takes the skin's tint and is enabled; a hidden one the clear tint, disabled.
void KwApp_ShowView(QAction* item, float alpha, double duration);
// Enables the view with the dimmed look of the disabled state (over 0.25 s when animated and visible).
void KwApp_EnableView(QWidget* view, bool enable, bool animated);
void KwApp_EnableView(QAction* item, bool enable, bool animated);
// Whether the view takes mouse and touch input.
bool KwApp_IsViewInteractive(const QWidget* view);
// An image of the view's bounds (the visible part of a scroll area) at the screen scale when asked, else
// at scale 1, clipped to the rectangle when given; null for no view or an empty one.
QImage KwApp_SnapshotUIView(QWidget* view, bool atScreenScale, const KwGRect* clip);
