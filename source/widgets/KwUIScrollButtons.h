#pragma once
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>

class QVariantAnimation;

// Turns a page-up and a page-down button into scroll controls for one scroll area. A quick tap (under
// 0.3 s) scrolls one page (a second quick tap while that scroll still runs jumps to the top or bottom);
// holding a button scrolls continuously, speeding up on a fixed tick, and letting go makes the scroll
// coast to a stop. Each button is enabled only while there is something to scroll to in its direction.
// Main thread only. The tuning values are shared by every instance.
class KwUIScrollButtons : public QObject
{
    Q_OBJECT
public:
    static double KWUISCROLLBUTTONS_TICK_TIME;    // 0.1 s between ticks
    static float KWUISCROLLBUTTONS_START_SPEED;   // 4 points per tick at a press
    static float KWUISCROLLBUTTONS_MAX_SPEED;     // 180 points per tick
    static float KWUISCROLLBUTTONS_ACCELERATION;  // 1.35 per tick while held
    static float KWUISCROLLBUTTONS_DECCELERATION; // 0.61 per tick while coasting
    static float KWUISCROLLBUTTONS_PAGE_SAFE_GAP; // 64 points kept between pages

    KwUIScrollButtons(QAbstractScrollArea* scrollView, QAbstractButton* upButton, QAbstractButton* downButton,
                      QObject* parent = nullptr);
    ~KwUIScrollButtons() override;

    void SetScrollView(QAbstractScrollArea* scrollView);
    QAbstractScrollArea* GetScrollView() const { return scrollView_; }
    static void SetTickTime(double seconds) { KWUISCROLLBUTTONS_TICK_TIME = seconds; }
    static void SetAcceleration(float value) { KWUISCROLLBUTTONS_ACCELERATION = value; }
    static void SetDecceleration(float value) { KWUISCROLLBUTTONS_DECCELERATION = value; }
    static void SetPageSafeGap(float value) { KWUISCROLLBUTTONS_PAGE_SAFE_GAP = value; }
    // Sets the maximum speed (the name is historical).
    static void SetStartSpeed(float value) { KWUISCROLLBUTTONS_MAX_SPEED = value; }
    // Sets the speed of a press.
    static void SetSpeed(float value) { KWUISCROLLBUTTONS_START_SPEED = value; }
    // With autoHide, a button that cannot scroll is also made transparent.
    void SetAutoHide(bool on);

    void OnTouchDown(QAbstractButton* button);
    void OnTouchUp(QAbstractButton* button);
    void Tick();
    void ScrollTo(double y, bool animated);
    void ScrollBy(double dy, bool animated);
    void ScrollToTop(bool animated) { ScrollTo(0, animated); }
    void ScrollToBottom(bool animated) { ScrollTo(GetBottomY(), animated); }
    void StopScrolling(bool smoothly);
    double GetBottomY() const;
    double GetPageDy() const;
    double GetOffsetY() const;
    bool CanScrollUp() const;
    bool CanScrollDown() const;
    void Update();

    float GetSpeed() const { return speed_; }
    bool IsCoasting() const { return decelerate_; }
    bool IsBusyScrolling() const { return busyScrolling_; }

private:
    void OnScrolled();
    void OnScrollAnimationEnded();

    QPointer<QAbstractScrollArea> scrollView_;
    QPointer<QAbstractButton> upButton_, downButton_;
    QMetaObject::Connection scrolled_;
    QVariantAnimation* animation_ = nullptr;
    bool autoHide_ = false;
    double tapTime_ = 0;
    float speed_ = 0;
    bool decelerate_ = false;
    bool busyScrolling_ = false;
    bool tickScheduled_ = false;
    double exactY_ = 0; // the offset kept with its fraction, while the scroll bar shows it rounded
};
