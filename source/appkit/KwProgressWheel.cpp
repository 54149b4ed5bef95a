/*
 * Shows two kinds of spinner: one application-wide wheel over the topmost page, and a busy wheel
 * inside a given view. For the first, progressWheelIsWanted holds the wish and progressWheel the
 * widget; show and hide change the wish at once, while creation and removal run later and check it
 * again, so a late step does not undo a newer call. Busy wheels keep no shared state and are found
 * again by their tag. Delays run on the animation clock, and the application-wide calls belong on
 * the main thread.
 */
#include "KwProgressWheel.h"

#include "KwActivityIndicator.h"
#include "KwAnimationTimer.h"
#include "KwAppAnimation.h"
#include "KwAppLayers.h"
#include "KwAppSound.h"
#include "KwPresentedPages.h"
#include "KwSkin.h"
#include "KwViewDecoration.h"
#include "KwViewProps.h"
#include "KwViewTree.h"

#include "core/KwAppColor.h"
#include "core/KwDefs.h"
#include "core/KwMainThread.h"

#include <QtCore/QCoreApplication>

QPointer<KwActivityIndicator> progressWheel;
std::atomic<bool> progressWheelIsWanted{false};

namespace {

constexpr float kWheelUnset = float(KW_UNSET);
std::atomic<int> hideEntries{0};

// Runs the step on the main thread after the seconds (at once for 0), on the animation clock as the wheel's
// animations; a timer of the context, so it is dropped with it.
void After(double seconds, QObject* context, std::function<void()> step)
{
    if (seconds <= 0) {
        step();
        return;
    }
    // Whole milliseconds: 0.25 s becomes 250, and fractions of a millisecond are cut off.
    KwAnimationTimer::SingleShot(int(seconds * 1000), context, std::move(step));
}

void RemoveProgressWheel()
{
    // This also runs at the end of the fade, when a new show may have come; the wheel then stays.
    if (progressWheelIsWanted || !progressWheel) return;
    KwActivityIndicator* wheel = progressWheel;
    // Cleared before the teardown, so a call back into this function during it returns at once.
    progressWheel = nullptr;
    KwApp_CancelViewAnimation(wheel, nullptr);
    wheel->hide();
    wheel->setParent(nullptr);
    wheel->deleteLater();
}

void DestroyProgressWheel(bool animated)
{
    if (!animated || !progressWheel) {
        RemoveProgressWheel();
        return;
    }
    KwApp_AnimateView(progressWheel, 0.2, kWheelUnset, 0, kWheelUnset, kWheelUnset, kWheelUnset, kWheelUnset,
                      kWheelUnset, kWheelUnset, [](QWidget*, bool) { RemoveProgressWheel(); });
}

void CreateProgressWheel(bool animated)
{
    if (!progressWheelIsWanted) return; // a hide came first
    // Popovers and alerts are skipped, so the wheel is placed on the page beneath them.
    EnumeratePresentedPages(nullptr, true, true);
    QWidget* host = presentedPages[0];
    KwActivityIndicator* wheel = progressWheel;
    if (!wheel) {
        wheel = new KwActivityIndicator;
        progressWheel = wheel;
    }
    // A wheel that is still fading out is used again, so its running animation must be stopped
    // first.
    KwApp_CancelViewAnimation(wheel, nullptr);
    const QSize size = wheel->sizeHint() + QSize(24, 24);
    const QSize room = host ? host->size() : QSize();
    if (host) wheel->setParent(host);
    // A hint of 40 by 40 grows to 64 by 64 and in a host of 400 by 300 lands at 168, 118.
    KwViewProps::ApplyFrame(wheel,
                            QRectF((room.width() - size.width()) / 2.0, (room.height() - size.height()) / 2.0,
                                   size.width(), size.height()));
    KwApp_SetViewRounded(wheel, 12);
    KwApp_GetViewLayer(wheel)->SetMasksToBounds(false);
    wheel->StartAnimating();
    const QColor paper = KwApp_MakeColor("#UI-PAPER-COLOR", 1);
    wheel->SetColor(paper);
    const QColor back = KwApp_MakeContrastColor(paper, 0.12f);
    KwApp_GetViewLayer(wheel)->SetBackgroundColor(back);
    QColor shadow = KwApp_MakeContrastColor(back);
    if (!shadow.isValid()) shadow = Qt::white;
    KwApp_SetViewShadow(wheel, 4, shadow, 1, {0, 0});
    KwApp_GetViewLayer(wheel)->SetMasksToBounds(false);
    if (host) {
        wheel->raise();
        wheel->show();
    }
    // The wheel comes in from a faint, larger state.
    if (animated)
        KwApp_AnimateView(wheel, 0.2, 0.12f, 1, 1.74f, 1, kWheelUnset, kWheelUnset, kWheelUnset, kWheelUnset,
                          nullptr);
}

} // namespace

void KwApp_ShowProgressWheel(double delay)
{
    KW_ASSERT_MAIN_THREAD();
    // Shows are not counted: a repeated one just gives a sound and a shake, and a single hide ends
    // them all.
    if (progressWheelIsWanted) {
        KwApp_PlaySystemSound(1053);
        if (progressWheel) KwApp_AnimateViewShake(progressWheel, KW_UNSET, 'h', nullptr);
        return;
    }
    progressWheelIsWanted = true;
    if (KwIsDefaultArg(delay)) delay = 0.25;
    After(delay, QCoreApplication::instance(), [] { CreateProgressWheel(true); });
}

void KwApp_HideProgressWheel(double delay)
{
    Q_UNUSED(delay);
    KW_ASSERT_MAIN_THREAD();
    // A hide entered while another is still running leaves without effect, taking back its own
    // count.
    if (hideEntries.fetch_add(1) > 0) {
        hideEntries--;
        return;
    }
    // If the hide comes before the delayed creation, clearing the flag is enough, as
    // CreateProgressWheel then returns without making a wheel.
    const bool wasWanted = progressWheelIsWanted.exchange(false);
    if (wasWanted && progressWheel) {
        // A show that comes meanwhile keeps the wheel.
        KwAnimationTimer::SingleShot(250, progressWheel.data(), [] {
            if (!progressWheelIsWanted) DestroyProgressWheel(true);
        });
    }
    hideEntries--;
}

void KwApp_ShowBusyWheel(QWidget* view, double delay, float alpha)
{
    if (!view) return;
    QPointer<QWidget> target(view);
    After(std::max(0.0, delay), view, [target, alpha] {
        if (!target) return;
        const bool show = alpha > 0;
        // The view may be an indicator itself; it is then animated directly and keeps its parent
        // and frame.
        auto* wheel = qobject_cast<KwActivityIndicator*>(target.data());
        const bool isView = wheel != nullptr;
        if (!wheel)
            wheel = qobject_cast<KwActivityIndicator*>(KwApp_FindSubViewWithTag(target, KW_BUSY_WHEEL_TAG));
        if (!wheel) {
            if (!show) return;
            wheel = new KwActivityIndicator(target);
            KwViewProps::SetTag(wheel, KW_BUSY_WHEEL_TAG);
            wheel->SetColor(KwApp_MakeColor("#UI-BORDER-COLOR", KW_UNSET));
        }
        if (!isView) {
            if (wheel->parentWidget() != target) wheel->setParent(target);
            KwViewProps::ApplyFrame(wheel, QRectF(QPointF(), target->size()));
            wheel->show();
        }
        if (show) {
            // Starting from zero makes the fade-in begin invisible even when the wheel was already
            // showing.
            KwViewProps::ApplyAlpha(wheel, 0);
            wheel->StartAnimating();
            KwApp_AnimateView(wheel, 0.35, kWheelUnset, alpha, kWheelUnset, 1.2f, kWheelUnset, kWheelUnset,
                              kWheelUnset, kWheelUnset, nullptr);
            return;
        }
        KwApp_AnimateView(wheel, 0.35, kWheelUnset, 0, kWheelUnset, kWheelUnset, kWheelUnset, kWheelUnset,
                          kWheelUnset, kWheelUnset, [isView](QWidget* done, bool finished) {
                              if (!finished || !done) return; // a newer show took over
                              auto* spinner = qobject_cast<KwActivityIndicator*>(done);
                              if (spinner) spinner->StopAnimating();
                              if (isView) return; // the caller's own indicator stays where it is
                              done->hide();
                              done->setParent(nullptr);
                              done->deleteLater();
                          });
    });
}
