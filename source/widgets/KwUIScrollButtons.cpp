/*
 * Drives a scroll area's vertical scroll bar from two buttons, with a repeating timed step while
 * one is held and an animation for a quick tap. A press sets speed_ and runs Tick, which moves the
 * view through ScrollBy and ScrollTo and books the next Tick until speed_ is 0. The release
 * decides what the press was: a quick one drops the speed and starts the animation, a longer one
 * lets Tick wind the speed down. Changes of the scroll bar's value come back through OnScrolled,
 * which refreshes the buttons.
 */
#include "KwUIScrollButtons.h"

#include "appkit/KwViewProps.h"
#include "core/KwAsyncQueue.h"
#include "core/KwClock.h"
#include "core/KwStatus.h"

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

double KwUIScrollButtons::KWUISCROLLBUTTONS_TICK_TIME = 0.1;
float KwUIScrollButtons::KWUISCROLLBUTTONS_START_SPEED = 4.0f;
float KwUIScrollButtons::KWUISCROLLBUTTONS_MAX_SPEED = 180.0f;
float KwUIScrollButtons::KWUISCROLLBUTTONS_ACCELERATION = 1.35f;
float KwUIScrollButtons::KWUISCROLLBUTTONS_DECCELERATION = 0.61f;
float KwUIScrollButtons::KWUISCROLLBUTTONS_PAGE_SAFE_GAP = 64.0f;

namespace {

constexpr double kQuickTap = 0.3;
// The same for a page step and for a jump to an end, so a longer way is covered faster.
constexpr int kPageScrollMs = 300;

} // namespace

KwUIScrollButtons::KwUIScrollButtons(QAbstractScrollArea* scrollView, QAbstractButton* upButton,
                                     QAbstractButton* downButton, QObject* parent)
    : QObject(parent), upButton_(upButton), downButton_(downButton)
{
    for (QAbstractButton* button : {upButton, downButton}) {
        if (!button) continue;
        connect(button, &QAbstractButton::pressed, this, [this, button] { OnTouchDown(button); });
        connect(button, &QAbstractButton::released, this, [this, button] { OnTouchUp(button); });
    }
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kPageScrollMs);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Setting the start or end value can emit valueChanged on a stopped animation; the state
        // check keeps that from moving the view.
        if (scrollView_ && animation_->state() == QAbstractAnimation::Running) {
            exactY_ = value.toDouble();
            scrollView_->verticalScrollBar()->setValue(int(std::lround(exactY_)));
        }
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] { OnScrollAnimationEnded(); });
    SetScrollView(scrollView);
}

KwUIScrollButtons::~KwUIScrollButtons()
{
    // The scroll area does not outlive its link to these buttons.
    QObject::disconnect(scrolled_);
}

void KwUIScrollButtons::SetScrollView(QAbstractScrollArea* scrollView)
{
    QObject::disconnect(scrolled_);
    animation_->stop();
    scrollView_ = scrollView;
    if (scrollView)
        scrolled_ = connect(scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                            [this] { OnScrolled(); });
    exactY_ = GetOffsetY();
    StopScrolling(false);
}

void KwUIScrollButtons::SetAutoHide(bool on)
{
    autoHide_ = on;
    if (!on)
        for (QAbstractButton* button : {upButton_.data(), downButton_.data()})
            if (button) KwViewProps::SetAlpha(button, 1);
    Update();
}

double KwUIScrollButtons::GetOffsetY() const
{
    return scrollView_ ? scrollView_->verticalScrollBar()->value() : 0;
}

double KwUIScrollButtons::GetBottomY() const
{
    // Never below 0, so the bounds that ScrollTo gives to std::clamp stay in order.
    return scrollView_ ? std::max(0, scrollView_->verticalScrollBar()->maximum()) : 0;
}

double KwUIScrollButtons::GetPageDy() const
{
    return scrollView_ ? scrollView_->viewport()->height() - KWUISCROLLBUTTONS_PAGE_SAFE_GAP : 0;
}

bool KwUIScrollButtons::CanScrollUp() const
{
    return scrollView_ && !scrollView_->isHidden() && GetOffsetY() > 0;
}

bool KwUIScrollButtons::CanScrollDown() const
{
    return scrollView_ && !scrollView_->isHidden() && GetOffsetY() < GetBottomY();
}

void KwUIScrollButtons::Update()
{
    const bool up = CanScrollUp(), down = CanScrollDown();
    if (upButton_) upButton_->setEnabled(up);
    if (downButton_) downButton_->setEnabled(down);
    if (autoHide_) {
        if (upButton_) KwViewProps::SetAlpha(upButton_, up ? 1 : 0);
        if (downButton_) KwViewProps::SetAlpha(downButton_, down ? 1 : 0);
    }
}

void KwUIScrollButtons::ScrollTo(double y, bool animated)
{
    if (!scrollView_) return;
    y = std::clamp(y, 0.0, GetBottomY());
    animation_->stop();
    if (animated && std::lround(y) != std::lround(GetOffsetY())) {
        animation_->setStartValue(GetOffsetY());
        animation_->setEndValue(y);
        animation_->start();
    } else {
        exactY_ = y;
        scrollView_->verticalScrollBar()->setValue(int(std::lround(y)));
    }
    Update();
}

void KwUIScrollButtons::ScrollBy(double dy, bool animated)
{
    if (!scrollView_ || !scrollView_->window() || !scrollView_->window()->isVisible()) return;
    // Keeps the fraction the scroll bar cannot hold: steps of 5.4 and 7.29 from 0 give 12.69,
    // shown as 13, where adding to the rounded 5 would give 12. If the bar no longer matches
    // exactY_, something else moved it and its own value is the start.
    const double current = std::lround(exactY_) == std::lround(GetOffsetY()) ? exactY_ : GetOffsetY();
    ScrollTo(current + dy, animated);
}

void KwUIScrollButtons::StopScrolling(bool smoothly)
{
    if (smoothly) {
        decelerate_ = speed_ != 0;
    } else {
        speed_ = 0;
        decelerate_ = false;
    }
    Tick();
}

void KwUIScrollButtons::OnTouchDown(QAbstractButton* button)
{
    // During a tap's animation a press changes neither the speed nor tapTime_, so the release is
    // still timed from the first press.
    if (busyScrolling_) return;
    speed_ = button == upButton_ ? -KWUISCROLLBUTTONS_START_SPEED : KWUISCROLLBUTTONS_START_SPEED;
    decelerate_ = false;
    Tick();
    tapTime_ = KwClock_Seconds();
}

void KwUIScrollButtons::OnTouchUp(QAbstractButton* button)
{
    if (!scrollView_) return;
    if (KwClock_Seconds() - tapTime_ < kQuickTap) {
        const bool up = button == upButton_;
        if (!busyScrolling_)
            ScrollBy(up ? -GetPageDy() : GetPageDy(), true);
        else if (up)
            ScrollToTop(true);
        else
            ScrollToBottom(true);
        // With the speed at 0, a tick already booked by the press only refreshes the buttons and
        // cannot disturb the animation.
        speed_ = 0;
        decelerate_ = false;
        busyScrolling_ = true;
        return;
    }
    if (speed_ != 0) {
        // From a speed of 20 the coasting steps are 12.2, 7.4, 4.5, 2.8 and 1.7; the next, 1.03,
        // is under 1.5 and becomes 0.
        decelerate_ = true;
        Tick();
    }
}

void KwUIScrollButtons::Tick()
{
    if (speed_ == 0) {
        Update();
        return;
    }
    float speed = speed_;
    if (decelerate_) {
        speed *= KWUISCROLLBUTTONS_DECCELERATION;
        if (std::abs(speed) < 1.5f) speed = 0;
    } else {
        // The sign of the speed is its direction, hence the clamp on both sides. With the initial
        // settings the first step is 4 x 1.35 = 5.4 and the 13th reaches the limit of 180.
        speed = std::clamp(speed * KWUISCROLLBUTTONS_ACCELERATION, -KWUISCROLLBUTTONS_MAX_SPEED,
                           KWUISCROLLBUTTONS_MAX_SPEED);
    }
    speed_ = speed;
    ScrollBy(speed, false);
    // Press, release and StopScrolling call Tick directly; the flag keeps them from starting a
    // second chain of ticks beside the booked one.
    if (speed != 0 && !tickScheduled_) {
        tickScheduled_ = true;
        const QPointer<KwUIScrollButtons> guard(this);
        _KwAsyncCreateTask("", __FILE__, __LINE__, "MAIN-QUEUE", KWUISCROLLBUTTONS_TICK_TIME, false, true,
                           [guard] {
                               if (!guard) return;
                               // Cleared before Tick runs, or Tick could not book its successor.
                               guard->tickScheduled_ = false;
                               guard->Tick();
                           });
    }
}

void KwUIScrollButtons::OnScrolled()
{
    Update();
    // A page step ends with its animation; other scrolls (the user's) end it at once.
    if (animation_->state() != QAbstractAnimation::Running) busyScrolling_ = false;
}

void KwUIScrollButtons::OnScrollAnimationEnded()
{
    busyScrolling_ = false;
    Update();
}
