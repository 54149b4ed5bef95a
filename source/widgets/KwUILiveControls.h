#pragma once
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

// Press-and-hold tracking of one control at a time in the whole process. A pressed control opens after
// the open delay (0.54 s; at once for a slider) and fires after the fire delay more (0.32 s); a press
// released before it fired fires on release. The events go to an optional delegate; a fire also makes
// the control emit its "valueChanged()" signal when it has one. A new press replaces the tracked control
// without ending it: the old press's pending steps do nothing. Main thread only.
class KwUILiveControls
{
public:
    enum Event
    {
        EventBegin = 0,
        EventOpen = 1,
        EventFire = 2,
        EventClose = 3,
        EventEnd = 4,
    };
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void OnTrackLiveControl(QWidget* control, int event) = 0;
    };

    static void SetOpenDelay(double seconds);
    static void SetFireDelay(double seconds);
    static double GetOpenDelay();
    static double GetFireDelay();
    // Resigns the delegate that was set, then keeps this one.
    static void BecomeDelegate(Delegate* delegate);
    static void ResignDelegate(Delegate* delegate);
    // Forgets the delegate and the tracked control (a running press then ends without events).
    static void ResignDelegate();
    static void BeginTracking(QWidget* control, std::function<void()> fireJob = {});
    static void EndTracking();
    // Reports the event of the tracked control; the fire event emits its value change.
    static void KeepTracking(int event);
    static bool IsTracking();
    static bool IsTracking(const QWidget* control);
    static QWidget* GetTrackedControl();
    // True during the 0.1 s after any press ended.
    static bool GotTracked(const QWidget* control);
    // Whether a control shows the pressed look (buttons: down; others: the property "kwHighlighted").
    static bool IsHighlighted(const QWidget* control);
    static void SetHighlighted(QWidget* control, bool highlighted);
};
