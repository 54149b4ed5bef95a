#pragma once

#include <QtCore/QPointer>

#include <atomic>
#include <cstdint>

class KwActivityIndicator;
class QWidget;

// The progress wheel: one indicator of the process over the top page while a short job runs. It shows
// only after a delay, so quick jobs never show it, and fades away when the job ends. The busy wheel: an
// indicator inside a given view (its subview tagged 'WHEE'), faded in and out there. Main thread only;
// the delays are timers of the main thread.

inline constexpr int32_t KW_BUSY_WHEEL_TAG = 0x57484545; // 'WHEE'

// The progress wheel while it exists.
extern QPointer<KwActivityIndicator> progressWheel;
// A show is pending or the wheel is up; a hide clears it.
extern std::atomic<bool> progressWheelIsWanted;

// Asks for the progress wheel, made after the delay (-1 or the unset value: 0.25 s; 0: before this
// returns). While it is already wanted the request is refused with the error sound (1053) and a
// horizontal shake of the wheel.
void KwApp_ShowProgressWheel(double delay);
// Takes the wish back; a wheel that is up fades out 0.25 s later (unless it is wanted again by then).
// Every caller gets the 0.25 s: the argument is not used. A nested call returns at once.
void KwApp_HideProgressWheel(double delay);
// After the delay, shows the busy wheel in the view at the alpha (above 0), or fades it out and removes
// it (alpha 0). A view that is itself an activity indicator is the wheel.
void KwApp_ShowBusyWheel(QWidget* view, double delay, float alpha);
