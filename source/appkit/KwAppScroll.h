#pragma once

#include "core/KwGeometry.h"

#include <QtCore/QString>

#include <functional>

class QAbstractScrollArea;
class QWidget;

// Scroll views (any QAbstractScrollArea: lists, tables, text views): the scrollable extent, the scroll
// position from the top of the content, scrolling to a position or a rectangle with a completion,
// keeping a page's position as a numeric setting, and flashing the scroll bars. A view that is not a
// scroll area gives 0, an empty area or false, and no completion. Durations in seconds: -1 and the
// unset value select the defaults, 0 means at once. Main thread only.

using KwScrollCompletion = std::function<void(QAbstractScrollArea* view)>;

// Origin (0, 0); the width of the content, and as height the largest scroll position.
KwGRect KwApp_GetScrollableArea(QWidget* view);
// The scroll position: 0 is the top of the content.
float KwApp_GetScrollY(QWidget* view);
// Scrolls to the position (horizontally to 0): at once for duration 0, else over 0.35 s. Answers
// whether the position changes; the completion runs once, when the view is there.
bool KwApp_ScrollToY(QWidget* view, float y, double duration, const KwScrollCompletion& completion);
// Brings the rectangle (content coordinates; width 0: the view's width) into view. A negative duration
// -v lasts 0.35 / v s (default -1.1, about 0.32 s), eased out. Answers false when it was fully visible
// already; the completion runs either way, when the view is there.
bool KwApp_ScrollIntoView(QWidget* view, const KwGRect& rect, double duration,
                          const KwScrollCompletion& completion);
// Keeps the scroll position under GetScrollYSettingId: the position, or the largest float when the
// view is within 8 points of its end (so a restore goes to the end of a grown content).
void KwApp_PreserveScrollY(QWidget* view, const QString& name, char letter);
// The settings key: "NA" without a view, else the name and "." (and the letter when it is not 0), at
// most 4095 bytes.
QString GetScrollYSettingId(QWidget* view, const QString& name, char letter);
// Flashes the scroll bars after the delay (default 0, at most 5 s) and once more t seconds later (t
// clamped to 0.2 .. 2.5; a t above 277516800 is a moment in seconds since 2001). Each flash shows the
// bars and counts in the view's property "kwScrollBarFlashes".
void KwApp_FlashScrollBars(QWidget* view, double t, double delay);
