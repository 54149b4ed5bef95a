/*
 * Keeps one translucent cover over the main window, and locks, unlocks or re-reads the screen
 * orientation. Presenting makes the cover or adds a use to the one that is up; dismissing waits
 * 0.1 s, takes a use away and, at zero, fades the cover out and removes it. gCover, gCoverUsage
 * and gCoverCleanUps are shared by these calls, and the delayed steps compare them again before
 * acting, because the cover may have been replaced meanwhile.
 */
#include "KwScreenCover.h"

#include "KwApp.h"
#include "KwPagePresentation.h"
#include "KwSkin.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

uint32_t enabledOrientationsMask0 = 0;

namespace {

constexpr double kUnsetDuration = 234487808.0;
constexpr double kDefaultFade = 0.45;

QPointer<KwScreenCoverPage> gCover;
int gCoverUsage = 0;
// Counts the clean-ups: a dismissal still waiting for its 0.1 s when the cover was cleaned up belongs to
// a use that no longer exists, and must not end a use of a cover made after the clean-up.
int gCoverCleanUps = 0;

double FadeSeconds(double duration)
{
    // Any negative value counts as unset and gives 0.45; 0 passes through and means no fade.
    return duration == -1 || duration == kUnsetDuration || duration < 0 ? kDefaultFade : duration;
}

QWidget* MainWindow()
{
    if (KwPage* root = KwApp_GetRootPage()) return root->window();
    if (QWidget* active = QApplication::activeWindow()) return active;
    // Last resort without a root page or an active window: the first visible window that is not
    // itself a cover.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !qobject_cast<KwScreenCoverPage*>(window)) return window;
    return nullptr;
}

void RemoveCover()
{
    if (gCover) {
        gCover->hide();
        // The fade's finished job gets here from inside a call on the cover itself, so the object
        // is hidden now and deleted later.
        gCover->deleteLater();
    }
    gCover = nullptr;
}

} // namespace

void KwApp_LockOrientation()
{
    // A second lock must not save the already narrowed mask over the original one.
    if (enabledOrientationsMask0 != 0) return;
    enabledOrientationsMask0 = enabledOrientationsMask;
    enabledOrientationsMask = 1u << gOrientation;
}

void KwApp_UnlockOrientation()
{
    if (enabledOrientationsMask0 == 0) return;
    enabledOrientationsMask = enabledOrientationsMask0;
    enabledOrientationsMask0 = 0;
}

void KwApp_RefreshOrientation(bool force)
{
    if (force) {
        gOrientation = 0;
        OnOrientationChange(FindScreenState(), 0);
        return;
    }
    // Read before FindScreenState, so that a width which that call changes is noticed below.
    const float width = gScreenWidth;
    const int64_t implied = FindScreenState();
    if (width != gScreenWidth) {
        gOrientation = 0;
        OnOrientationChange(implied, 0);
    } else if (implied != gOrientation) {
        OnOrientationChange(implied, 0);
    }
}

KwScreenCoverPage::KwScreenCoverPage(QWidget* window) : KwPage(window)
{
    setObjectName(QStringLiteral("screenCover"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    KwApp_KeepOverWindow(this);
}

void KwScreenCoverPage::SetCoverColor(const QColor& color)
{
    color_ = color;
    // A clear cover lets clicks reach what is below it.
    setAttribute(Qt::WA_TransparentForMouseEvents, color.alpha() == 0);
    update();
}

void KwScreenCoverPage::FadeTo(const QColor& color, double seconds, std::function<void()> finished)
{
    if (fade_) {
        // stop() does not emit finished, so the job given with the interrupted fade is dropped and
        // never runs.
        fade_->stop();
        delete fade_;
        fade_ = nullptr;
    }
    if (seconds <= 0) {
        SetCoverColor(color);
        if (finished) finished();
        return;
    }
    if (color.alpha() > 0) setAttribute(Qt::WA_TransparentForMouseEvents, false);
    fade_ = new QPropertyAnimation(this, "coverColor", this);
    fade_->setDuration(int(seconds * 1000));
    fade_->setEasingCurve(QEasingCurve::InCubic);
    fade_->setStartValue(color_);
    fade_->setEndValue(color);
    connect(fade_, &QPropertyAnimation::finished, this, [this, color, finished] {
        SetCoverColor(color);
        // The animation is still emitting its signal here, so it cannot be deleted directly. fade_
        // is cleared before the job runs, so the job finds IsFading() false and may start a new
        // fade.
        fade_->deleteLater();
        fade_ = nullptr;
        if (finished) finished();
    });
    fade_->start();
}

bool KwScreenCoverPage::IsFading() const
{
    return fade_ != nullptr;
}

void KwScreenCoverPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}

KwScreenCoverPage* KwApp_PresentScreenCover(const QColor& requested, double duration)
{
    const QColor color =
        requested.isValid() ? requested : KwApp_GetColor("#UI-DARKEN-COLOR", QColor(0, 0, 0, 51));
    const double seconds = color.alpha() == 0 ? 0 : FadeSeconds(duration);
    if (gCoverUsage > 0 && gCover) {
        // Another use only counts up, and its colour replaces the present one at once, whatever
        // duration was asked for.
        ++gCoverUsage;
        gCover->FadeTo(color, 0);
        return gCover;
    }
    QWidget* window = MainWindow();
    // Without a window there is no cover, and no use to give back.
    if (!window) return nullptr;
    // A cover whose last use has ended may still be fading out; it gives way to a fresh one.
    RemoveCover();
    // Uses counted for a cover that went with its window end with it.
    gCoverUsage = 1;
    gCover = new KwScreenCoverPage(window);
    gCover->SetCoverColor(Qt::transparent);
    gCover->setAttribute(Qt::WA_TransparentForMouseEvents, color.alpha() == 0);
    gCover->show();
    gCover->raise();
    gCover->FadeTo(color, seconds);
    return gCover;
}

void KwApp_DismissScreenCover(double duration)
{
    if (gCoverUsage <= 0 || !gCover) return;
    const double seconds = gCover->GetCoverColor().alpha() == 0 ? 0 : FadeSeconds(duration);
    const QPointer<KwScreenCoverPage> cover(gCover);
    const int cleanUps = gCoverCleanUps;
    QTimer::singleShot(100, qApp, [cover, seconds, cleanUps] {
        // Its use ended with a clean-up, or with the cover's window.
        if (cleanUps != gCoverCleanUps || !cover || cover != gCover) return;
        if (--gCoverUsage > 0) return;
        gCoverUsage = 0;
        // Only the alpha goes to 0; fading to Qt::transparent would pull the colour toward black
        // as well.
        QColor clear = cover->GetCoverColor();
        clear.setAlpha(0);
        cover->FadeTo(clear, seconds, [cover] {
            if (gCoverUsage == 0 && cover == gCover) RemoveCover();
        });
    });
}

void KwApp_CleanUpScreenCover()
{
    if (!gCover) return;
    ++gCoverCleanUps;
    gCoverUsage = 0;
    RemoveCover();
}

int KwApp_GetScreenCoverUsage()
{
    return gCoverUsage;
}

KwScreenCoverPage* KwApp_GetScreenCover()
{
    return gCover;
}
