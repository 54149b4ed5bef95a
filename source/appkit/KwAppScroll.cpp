/*
 * Reads and moves the scroll bars of any QAbstractScrollArea. The two scroll functions work out a
 * target and a duration and hand them to ScrollTo, which sets the bars directly or drives them
 * with an animation owned by the area. Saving a position compares the scroll value with the height
 * from KwApp_GetScrollableArea, so those two must keep the same units. Flashing runs on
 * single-shot timers that hold the view weakly.
 */
#include "KwAppScroll.h"

#include "KwAnimationTimer.h"
#include "KwAppAnimation.h"
#include "KwAppSettingsTable.h"

#include "core/KwDefs.h"
#include "core/KwStatus.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double kScrollSeconds = 0.35;
constexpr char kAnimationName[] = "KwScrollAnimation";

QAbstractScrollArea* ScrollArea(QWidget* view)
{
    return qobject_cast<QAbstractScrollArea*>(view);
}

// The running scroll of the view ends where it is, without its completion.
void StopScrolling(QAbstractScrollArea* area)
{
    for (QObject* child : area->children())
        if (child->objectName() == QLatin1String(kAnimationName)) delete child;
}

// Moves both bars to the target at once or over the seconds with the curve, then runs the completion.
void ScrollTo(QAbstractScrollArea* area, QPoint target, double seconds, const QEasingCurve& curve,
              const KwScrollCompletion& completion)
{
    // An earlier run has to end first, or its next steps would write their own positions over the
    // new ones.
    StopScrolling(area);
    QScrollBar* across = area->horizontalScrollBar();
    QScrollBar* down = area->verticalScrollBar();
    if (seconds <= 0) {
        across->setValue(target.x());
        down->setValue(target.y());
        if (completion) completion(area);
        return;
    }
    KwApp_EnableUIAnimations();
    // The area is the parent, so the animation goes when the view does. The object name set next
    // is how StopScrolling finds it among the area's children.
    auto* animation = new QVariantAnimation(area);
    animation->setObjectName(QLatin1String(kAnimationName));
    animation->setDuration(int(std::lround(seconds * 1000)));
    animation->setEasingCurve(curve);
    animation->setStartValue(QPointF(across->value(), down->value()));
    animation->setEndValue(QPointF(target));
    QPointer<QAbstractScrollArea> guard(area);
    QObject::connect(animation, &QVariantAnimation::valueChanged, area, [guard](const QVariant& value) {
        if (!guard) return;
        const QPointF at = value.toPointF();
        guard->horizontalScrollBar()->setValue(int(std::lround(at.x())));
        guard->verticalScrollBar()->setValue(int(std::lround(at.y())));
    });
    QObject::connect(animation, &QVariantAnimation::finished, area, [guard, animation, completion] {
        // Deletion waits for the event loop because the animation is still emitting this signal.
        animation->deleteLater();
        if (guard && completion) completion(guard);
    });
    animation->start();
}

void Flash(QAbstractScrollArea* area)
{
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        // A bar without a range has nothing to show and is only repainted.
        if (bar->maximum() > bar->minimum()) bar->show();
        bar->update();
    }
    area->setProperty("kwScrollBarFlashes", area->property("kwScrollBarFlashes").toInt() + 1);
}

void FlashTwice(QPointer<QAbstractScrollArea> area, double t)
{
    if (!area) return;
    if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
        area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return; // shows neither bar
    // A moment becomes the time left until it: one 1.5 s ahead gives 1.5, while one already past
    // turns negative and is raised to 0.2 by the clamp.
    if (t > 277516800) {
        t -= KwGetReferenceTime();
    }
    t = std::clamp(t, 0.2, 2.5);
    Flash(area);
    KwAnimationTimer::SingleShot(int(std::lround(t * 1000)), area, [area] {
        if (area) Flash(area);
    });
}

} // namespace

KwGRect KwApp_GetScrollableArea(QWidget* view)
{
    QAbstractScrollArea* area = ScrollArea(view);
    if (!area || (area->width() == 0 && area->height() == 0)) return {0, 0, 0, 0};
    const QScrollBar* across = area->horizontalScrollBar();
    const QScrollBar* down = area->verticalScrollBar();
    const float width = float(across->maximum() - across->minimum() + area->viewport()->width());
    // Unlike the width, this leaves the viewport out: content 1000 high in a viewport of 400 gives
    // 600, the largest position and not the content's height.
    const float height = float(down->maximum() - down->minimum());
    return {0, 0, std::max(0.0f, width), std::max(0.0f, height)};
}

float KwApp_GetScrollY(QWidget* view)
{
    QAbstractScrollArea* area = ScrollArea(view);
    return area ? float(area->verticalScrollBar()->value()) : 0;
}

bool KwApp_ScrollToY(QWidget* view, float y, double duration, const KwScrollCompletion& completion)
{
    QAbstractScrollArea* area = ScrollArea(view);
    if (!area) return false;
    const bool changes = y != float(area->verticalScrollBar()->value());
    // The clamp keeps the rounded value within int; the bar itself then limits it to its own
    // range.
    const QPoint target(0, int(std::lround(std::clamp(y, -1e9f, 1e9f))));
    // Any duration but 0 selects the same fixed time. With y unchanged the target is still
    // applied, at once, which takes the horizontal bar back to 0 and runs the completion before
    // this returns.
    ScrollTo(area, target, changes && duration != 0 ? kScrollSeconds : 0,
             QEasingCurve(QEasingCurve::InOutQuad), completion);
    return changes;
}

bool KwApp_ScrollIntoView(QWidget* view, const KwGRect& rect, double duration,
                          const KwScrollCompletion& completion)
{
    QAbstractScrollArea* area = ScrollArea(view);
    if (!area) return false;
    // The unset value has to be replaced before the sign is tested. A negative duration acts as a
    // speed: -0.5 gives 0.35 / 0.5 = 0.7 s, and the default about 0.32 s.
    if (KwIsDefaultArg(duration)) duration = -1.1;
    if (duration < 0) duration = kScrollSeconds / -duration;
    QRectF wanted = rect;
    const QSize visibleSize = area->viewport()->size();
    if (rect.w == 0) wanted.setWidth(visibleSize.width());
    const int top = area->verticalScrollBar()->value();
    const int left = area->horizontalScrollBar()->value();
    const QRectF visible(0, top, visibleSize.width(), visibleSize.height());
    if (visible.contains(wanted)) {
        if (completion) completion(area);
        return false;
    }
    // The least movement that shows the rectangle (its top-left corner when it is the larger).
    const auto reach = [](double start, double end, double from, double size) {
        // With the view at 100 and a size of 400, a span of 450 to 550 ends past 500 and gives
        // 150; one starting at 50 gives 50; one longer than 400 gives its own start.
        if (start < from || end - start > size) return start;
        if (end > from + size) return end - size;
        return from;
    };
    const QPoint target(int(std::lround(reach(wanted.left(), wanted.right(), left, visibleSize.width()))),
                        int(std::lround(reach(wanted.top(), wanted.bottom(), top, visibleSize.height()))));
    ScrollTo(area, target, duration, QEasingCurve(QEasingCurve::OutQuad), completion);
    return true;
}

QString GetScrollYSettingId(QWidget* view, const QString& name, char letter)
{
    if (!view) return QStringLiteral("NA");
    QString key = name + QLatin1Char('.');
    if (letter != 0) key += QLatin1Char(letter);
    while (key.toUtf8().size() > 4095) key.chop(1);
    return key;
}

void KwApp_PreserveScrollY(QWidget* view, const QString& name, char letter)
{
    const QString key = GetScrollYSettingId(view, name, letter);
    // With a largest position of 600, y = 590 is stored as it is, since 592 >= 590, but 595 is
    // stored as FLT_MAX. Content that fits the view has height 0 and so counts as being at its
    // end.
    const float y = KwApp_GetScrollY(view);
    const float height = KwApp_GetScrollableArea(view).h;
    (void)KwAppSettingsTable::kScrollPosition.Set(key.toStdString(),
                                                  height - 8 >= y ? y : FLT_MAX); // a failed write is ignored
}

void KwApp_FlashScrollBars(QWidget* view, double t, double delay)
{
    QPointer<QAbstractScrollArea> area = ScrollArea(view);
    if (!area) return;
    delay = KwIsDefaultArg(delay) ? 0 : std::clamp(std::isfinite(delay) ? delay : 0.0, 0.0, 5.0);
    // 0 is no special case further on: FlashTwice raises it to the shortest gap, 0.2 s.
    if (KwIsDefaultArg(t) || !std::isfinite(t)) t = 0;
    if (delay == 0) {
        FlashTwice(area, t);
        return;
    }
    // t is passed on unconverted, so a moment is measured when the first flash happens and not
    // when this was called.
    KwAnimationTimer::SingleShot(int(std::lround(delay * 1000)), area, [area, t] { FlashTwice(area, t); });
}
