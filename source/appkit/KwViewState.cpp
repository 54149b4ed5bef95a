/*
 * Changes how widgets and actions look: frame, background, visibility and enabled state. Frame and
 * colour changes first test whether anything differs and take their time from ChangeDuration,
 * while showing and hiding goes by the state of the window and by whether a page is being
 * presented. Enabling has two halves: taking presses switches at once, and ChangeLook sets the
 * look directly or in a task queued for the main queue. The frame change hands its easing over in
 * shared variables, so they are written just before the animation starts. Snapshots stand apart
 * and draw the view into an image.
 */
#include "KwViewState.h"

#include "KwAppAnimation.h"
#include "KwAppPageFacts.h"
#include "KwSkin.h"
#include "KwViewAnimation.h"
#include "KwViewProps.h"
#include "core/KwAppColor.h"
#include "core/KwAsyncQueue.h"
#include "core/KwDefs.h"

#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {

constexpr double kChangeDuration = 0.31;
constexpr float kDimmedCellAlpha = 0.42f;
constexpr float kDimmedTextAlpha = 0.4f;

// Asks the window and not a child view itself: isVisible is false for a hidden child, so a view
// about to fade in would count as not shown.
bool InShownWindow(const QWidget* view)
{
    return view->isWindow() ? view->isVisible() : view->window()->isVisible();
}

// The duration of a frame or colour change: at once while the page is not up or the orientation changes.
double ChangeDuration(const QWidget* view, double duration)
{
    if (duration == 0) return 0;
    const KwAppPageFacts& facts = KwAppPageFacts::Get();
    // Tested before the default is resolved, so a caller's own duration is dropped as well: 0.5
    // passed while the page is down gives 0.
    if (!facts.isPageUp(facts.parentPage(view)) || facts.isOrientationChanging()) return 0;
    return KwIsDefaultArg(duration) ? kChangeDuration : duration;
}

void SetInteractive(QWidget* view, bool interactive)
{
    view->setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
}

QColor WithAlpha(const QColor& color, float alpha)
{
    return KwApp_MakeColorWithAlpha(color, alpha);
}

void SetTextAlpha(QWidget* view, bool enabled)
{
    const QColor current = KwViewProps::TextColor(view);
    const QColor wanted = WithAlpha(current, enabled ? 1.0f : kDimmedTextAlpha);
    if (!KwApp_AreColorsEqual(current, wanted)) KwViewProps::SetTextColor(view, wanted);
}

void SetTintIfDifferent(QWidget* view, const QColor& tint)
{
    if (!KwApp_AreColorsEqual(KwViewProps::TintColor(view), tint)) KwViewProps::SetTintColor(view, tint);
}

// Picks one look by kind: a table cell dims its first direct child, or itself when it has none; a
// text editor changes only its text alpha; another control changes its enabled state and its text
// alpha or tint. Text editors are tested before IsControl to keep them out of that branch. Other
// views change only in the press flag.
void ChangeLook(QWidget* view, bool enable)
{
    QWidget* cell = KwAppPageFacts::Get().parentTableCell(view);
    const bool inDisabledCell =
        cell && cell != view &&
        (!KwApp_IsViewInteractive(cell) || KwViewProps::Alpha(cell) <= kDimmedCellAlpha);
    SetInteractive(view, enable);
    if (cell == view) {
        const QList<QWidget*> children = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QWidget* content = children.isEmpty() ? view : children.first();
        KwViewProps::SetAlpha(content, enable ? 1.0f : kDimmedCellAlpha);
        SetTintIfDifferent(content, enable ? KwViewProps::TintColor(view) : KwApp_MakeWhiteColor(0.75f));
    } else if (qobject_cast<QTextEdit*>(view) || qobject_cast<QPlainTextEdit*>(view)) {
        SetTextAlpha(view, enable);
    } else if (KwViewProps::IsControl(view)) {
        // Inside a dimmed cell the cell's look already shows the state.
        const bool looksEnabled = inDisabledCell ? true : enable;
        // Dimming twice would multiply: text at 0.4 inside content at 0.42 would show at about
        // 0.17. The press flag set above still follows enable.
        view->setEnabled(looksEnabled);
        if (qobject_cast<QLineEdit*>(view)) {
            SetTextAlpha(view, looksEnabled);
        } else {
            QWidget* parent = view->parentWidget();
            const QColor tint = parent ? KwViewProps::TintColor(parent)
                                       : KwApp_GetSkinColor("SKIN_COLOR_TINT", float(KW_UNSET));
            SetTintIfDifferent(view, looksEnabled ? tint : KwApp_MakeWhiteColor(0.75f));
        }
    }
}

} // namespace

bool KwApp_IsViewInteractive(const QWidget* view)
{
    return view && !view->testAttribute(Qt::WA_TransparentForMouseEvents);
}

bool KwApp_IsViewVisible(const QWidget* view)
{
    if (!view) return false;
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const QRectF frame = KwViewProps::Frame(w);
        if (!(frame.width() > 0) || !(frame.height() > 0) || w->isHidden() || KwViewProps::Alpha(w) < 0.01f)
            return false;
        if (w->isWindow()) return w->isVisible();
    }
    return false;
}

bool KwApp_SetViewFrame(QWidget* view, const KwGRect& target, double duration, bool align)
{
    if (!view) return false;
    duration = ChangeDuration(view, duration);
    KwGRect rect = target;
    if (align) rect.PixelAlign(0);
    const QRectF current = KwViewProps::Frame(view);
    constexpr float epsilon = 1.3113022e-6f;
    // From 16 upwards neighbouring floats lie at least 1.9e-6 apart, more than epsilon, so there
    // only an equal value passes. Returning here also leaves the shared timing untouched.
    if (std::fabs(float(current.x()) - rect.x) < epsilon &&
        std::fabs(float(current.y()) - rect.y) < epsilon &&
        std::fabs(float(current.width()) - rect.w) < epsilon &&
        std::fabs(float(current.height()) - rect.h) < epsilon)
        return false;
    // One smaller side is enough to count as shrinking: 100 by 50 going to 80 by 60 does.
    const bool shrinks = current.width() > rect.w || current.height() > rect.h;
    animStartTiming = shrinks ? 5 : 2;
    animFinishTiming = shrinks ? 2 : 5;
    animTimingSet = true;
    const QRectF end(rect); // standardised
    QPointer<QWidget> target_(view);
    KwApp_PlayUIAnimation(duration, [target_, end](bool finished) {
        if (!finished && target_) KwViewProps::SetFrame(target_, end);
    });
    return true;
}

bool KwApp_SetViewColor(QWidget* view, const QColor& color, double duration)
{
    if (!view || KwApp_AreColorsEqual(color, KwViewProps::BackgroundColor(view))) return false;
    QPointer<QWidget> target(view);
    KwApp_PlayUIAnimation(ChangeDuration(view, duration), [target, color](bool finished) {
        if (!finished && target) KwViewProps::SetBackgroundColor(target, color);
    });
    return true;
}

void KwApp_ShowView(QAction* item, float alpha, double)
{
    if (!item) return;
    if (alpha == -1 || alpha == float(KW_UNSET)) alpha = 1;
    const bool shown = alpha > 0;
    item->setProperty("kwTintColor",
                      shown ? KwApp_GetSkinColor("SKIN_COLOR_TINT", float(KW_UNSET)) : KwApp_GetClearColor());
    item->setEnabled(shown);
}

void KwApp_ShowView(QWidget* view, float alpha, double duration)
{
    if (!view) return;
    if (alpha == -1 || alpha == float(KW_UNSET)) alpha = 1;
    const bool shown = alpha > 0;
    bool atOnce;
    if (KwIsDefaultArg(duration)) {
        atOnce = !InShownWindow(view);
        duration = kChangeDuration;
    } else {
        atOnce = !InShownWindow(view) || duration == 0;
    }
    if (KwAppPageFacts::Get().isPresentingPage(nullptr)) atOnce = true;
    if (atOnce) {
        KwViewProps::ApplyAlpha(view, alpha);
        view->setHidden(!shown);
        return;
    }
    const QRectF bounds = KwViewProps::Bounds(view);
    // In a parent 320 wide, a button 20 wide at x 3 slides at the left, and one at x 296, whose
    // right side is 316, slides at the right. At x 150 it falls through to the fade.
    if (qobject_cast<QAbstractButton*>(view) && bounds.width() == bounds.height() && bounds.width() > 0 &&
        bounds.width() < 24) {
        const QRectF frame = KwViewProps::Frame(view);
        const QWidget* parent = view->parentWidget();
        const double parentWidth = parent ? KwViewProps::Frame(parent).width() : 0;
        if (frame.x() <= 4) {
            if (shown) view->setHidden(false);
            KwApp_AnimateViewFromLeft(view, duration, alpha, nullptr);
            return;
        }
        if (frame.right() >= parentWidth - 4) {
            if (shown) view->setHidden(false);
            KwApp_AnimateViewFromRight(view, duration, alpha, nullptr);
            return;
        }
    }
    if (shown && view->isHidden()) {
        // Alpha goes to 0 before the view is unhidden, so that it can't appear at its old strength
        // before the fade.
        KwViewProps::ApplyAlpha(view, 0);
        view->setHidden(false);
    }
    // Setting the hidden state is left to the block, since a view hidden here would vanish before
    // any fade could be seen.
    KwApp_AnimateViewFadeTo(view, duration, alpha, [shown](QWidget* v, bool) {
        if (v) v->setHidden(!shown);
    });
}

void KwApp_EnableView(QAction* item, bool enable, bool)
{
    // An action has no look of its own to fade; the bar shows the change.
    if (item) item->setEnabled(enable);
}

void KwApp_EnableView(QWidget* view, bool enable, bool animated)
{
    if (!view) return;
    const bool visible = KwApp_IsViewVisible(view);
    // Set outside the queued task, so that presses follow the new state at once while the look
    // catches up.
    SetInteractive(view, enable);
    if (!animated || !visible) {
        ChangeLook(view, enable);
        return;
    }
    QPointer<QWidget> target(view);
    _KwAsyncCreateTask(
        "KwApp_EnableView", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, false, [target, enable] {
            if (!target) return;
            KwViewAnimation::Animate(
                0.25, KwApp_GetTimingCurve(enable ? 2 : 3), [&] { ChangeLook(target, enable); }, nullptr);
        });
}

QImage KwApp_SnapshotUIView(QWidget* view, bool atScreenScale, const KwGRect* clip)
{
    if (!view) return {};
    const QRectF area = KwViewProps::Bounds(view);
    if (!(area.width() > 0) || !(area.height() > 0)) return {};
    const double scale = atScreenScale ? double(gScreenScale.load()) : 1.0;
    // Rounded up to keep a partial pixel at the right or bottom: 10.3 points at scale 2 is 20.6,
    // which gives 21 pixels.
    const QSize pixels(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
    if (pixels.isEmpty() || pixels.width() > 32768 || pixels.height() > 32768) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    // Must come before the painter is made, so that the clip and the drawing are given in points
    // and scaled to pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (clip) painter.setClipRect(QRectF(*clip));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return image;
}
