/*
 * Runs one press at a time through a single shared LiveState. BeginTracking stores the control
 * with a fresh key and queues the open step, which in turn queues the fire step; each step
 * compares its key with the stored one and gives up when the press has ended or been replaced.
 * EndTracking sends the events still due and clears the state. Events need a tracked control, so
 * they are reported before it is cleared.
 */
#include "KwUILiveControls.h"

#include "core/KwAsyncQueue.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>

namespace {

struct LiveState
{
    double openDelay = 0.54;
    double fireDelay = 0.32;
    // Not owned: a delegate has to resign before it is destroyed.
    KwUILiveControls::Delegate* delegate = nullptr;
    // Becomes null when the control is destroyed, after which the pending steps and EndTracking do
    // nothing.
    QPointer<QWidget> control;
    QPointer<QWidget> control0; // the control whose press ended last, for 0.1 s
    // Names the current press for the delayed steps; EndTracking sets it to 0.
    double trackingKey = 0;
    bool didFire = false;
    bool opened = false;
};

LiveState& Live()
{
    static LiveState state;
    return state;
}

void Report(int event)
{
    LiveState& st = Live();
    if (st.delegate && st.control) st.delegate->OnTrackLiveControl(st.control, event);
}

void EmitValueChanged(QWidget* control)
{
    const QMetaObject* meta = control->metaObject();
    // Matches the signature without arguments only, so the valueChanged(int) of a QSlider is not
    // emitted here. The direct call runs directly connected receivers before it returns.
    const int index = meta->indexOfSignal("valueChanged()");
    if (index >= 0) meta->method(index).invoke(control, Qt::DirectConnection);
}

} // namespace

void KwUILiveControls::SetOpenDelay(double seconds)
{
    Live().openDelay = seconds;
}

void KwUILiveControls::SetFireDelay(double seconds)
{
    // Read when a press opens, so a change made before that moment still applies to the running
    // press.
    Live().fireDelay = seconds;
}

double KwUILiveControls::GetOpenDelay()
{
    return Live().openDelay;
}

double KwUILiveControls::GetFireDelay()
{
    return Live().fireDelay;
}

void KwUILiveControls::BecomeDelegate(Delegate* delegate)
{
    // This also drops the tracked control, so changing the delegate during a press abandons that
    // press.
    ResignDelegate();
    Live().delegate = delegate;
}

void KwUILiveControls::ResignDelegate(Delegate* delegate)
{
    // A late resignation by an earlier delegate leaves its successor in place.
    if (Live().delegate == delegate) ResignDelegate();
}

void KwUILiveControls::ResignDelegate()
{
    Live().delegate = nullptr;
    Live().control = nullptr;
}

bool KwUILiveControls::IsHighlighted(const QWidget* control)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->isDown();
    return control && control->property("kwHighlighted").toBool();
}

void KwUILiveControls::SetHighlighted(QWidget* control, bool highlighted)
{
    if (!control) return;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setDown(highlighted);
    else
        control->setProperty("kwHighlighted", highlighted);
    control->update();
}

void KwUILiveControls::BeginTracking(QWidget* control, std::function<void()> fireJob)
{
    LiveState& st = Live();
    st.control0 = nullptr;
    st.control = control;
    // The generator can return 0, which is the key of no press, so it is asked again.
    double key = 0;
    while (key <= 0) key = QRandomGenerator::global()->generateDouble() * 1e9;
    st.trackingKey = key;
    st.didFire = false;
    st.opened = false;
    SetHighlighted(control, true);
    Report(EventBegin);
    const double openDelay = qobject_cast<QAbstractSlider*>(control) ? 0 : st.openDelay;
    _KwAsyncCreateTask("", __FILE__, __LINE__, "MAIN-QUEUE", openDelay, false, true,
                       [key, fireJob = std::move(fireJob)] {
                           LiveState& s = Live();
                           if (!s.control || s.trackingKey != key) return;
                           s.opened = true;
                           Report(EventOpen);
                           // With the default delays a held press fires 0.54 + 0.32 = 0.86 s after
                           // it began.
                           _KwAsyncCreateTask("", __FILE__, __LINE__, "MAIN-QUEUE", s.fireDelay, false, true,
                                              [key, fireJob] {
                                                  if (!Live().control || Live().trackingKey != key) return;
                                                  if (fireJob) fireJob();
                                                  // The fire job may have ended or replaced the press,
                                                  // so the key is checked again before the event goes
                                                  // out.
                                                  if (!Live().control || Live().trackingKey != key) return;
                                                  KeepTracking(EventFire);
                                              });
                       });
}

// Completes the sequence according to how far the press got. With the default delays, a release at
// 0.3 s gives begin, fire, end; at 0.6 s begin, open, close, fire, end; at 1 s begin, open, fire,
// close, end. A fire made here does not run the fire job.
void KwUILiveControls::EndTracking()
{
    LiveState& st = Live();
    if (!st.control) return;
    if (st.opened) Report(EventClose);
    if (!st.didFire) KeepTracking(EventFire);
    st.opened = false;
    st.trackingKey = 0;
    Report(EventEnd);
    SetHighlighted(st.control, false);
    st.control0 = st.control;
    st.control = nullptr;
    // Cleared on the main thread, where the pointer is read.
    _KwAsyncCreateTask("", __FILE__, __LINE__, "MAIN-QUEUE", 0.1, false, true,
                       [] { Live().control0 = nullptr; });
}

void KwUILiveControls::KeepTracking(int event)
{
    LiveState& st = Live();
    if (!st.control) return;
    Report(event);
    if (event == EventFire) {
        // Set before the signal, so a receiver that ends the press does not cause a second fire.
        st.didFire = true;
        EmitValueChanged(st.control);
    }
}

bool KwUILiveControls::IsTracking()
{
    return Live().control != nullptr;
}

bool KwUILiveControls::IsTracking(const QWidget* control)
{
    // Without the null check, a null argument would match when nothing is tracked.
    return control && Live().control == control;
}

QWidget* KwUILiveControls::GetTrackedControl()
{
    return Live().control;
}

bool KwUILiveControls::GotTracked(const QWidget*)
{
    // The argument is ignored. A new press clears control0 and so ends this period early.
    return Live().control0 != nullptr;
}
