#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <cstdint>
#include <functional>

class Watermark;
class WatermarkStore;

// The rules that run when a watermark is activated (made visible on the photo) or everything is
// deactivated: which kinds may be active only once, which ones the canvas never selects, which ones
// change the photo itself, and the tidying of the store's active list. Main thread only.
namespace WatermarkActivation {

// Border, hidden text, metadata, export options, crop and lines: at most one of each is active.
bool IsSingleActiveKind(int32_t type);
// Hidden text to filter draw no layer and are never selected on the canvas by an activation.
bool IsNeverCanvasSelected(int32_t type);
// The canvas redraws the photo itself after the activation: crop, filter and censor change the photo,
// and deactivating everything (no record) may remove such a change.
bool ForcesFullRedraw(const Watermark* record);
// Applies the single-active rule for the active record, activates it in the store and drops ids of
// missing or inactive records from the active list, each step through the store's changing calls (the
// views follow their signals). True when anything changed.
bool Apply(WatermarkStore& store, Watermark* record);

} // namespace WatermarkActivation

// Limits the store saves caused by activations: a change saves at once when the last immediate save is
// more than kImmediateInterval seconds old; otherwise one save is (re)scheduled kDeferredDelay seconds
// after the last change, so a burst of changes ends in a single save. A pending save is run by
// FlushDeferred (the application calls it when it quits, so the last change is never lost).
class ActivationSaveThrottle : public QObject
{
    Q_OBJECT

public:
    static constexpr double kImmediateInterval = 1.5;
    static constexpr double kDeferredDelay = 1.0;

    // save writes the store; the interval is measured on the clock (core/KwClock.h).
    explicit ActivationSaveThrottle(std::function<void()> save, QObject* parent = nullptr);

    // A change to save. True when the save ran at once, false when it was deferred.
    bool Changed();
    bool IsDeferredPending() const { return timer_.isActive(); }
    // Runs a pending deferred save now; false when none was pending.
    bool FlushDeferred();

private:
    std::function<void()> save_;
    QTimer timer_;
    double lastSaveTime_ = -1e12;
};
