/*
 * Applies the side effects of activating a watermark and limits the saves that follow. Apply
 * switches off selected records of the same single-active kind, activates the given one, then
 * prunes the active list. ActivationSaveThrottle works apart from it: Changed saves at once or
 * restarts a single-shot timer, and FlushDeferred runs a save the timer still holds.
 */
#include "shell/WatermarkActivation.h"

#include "core/KwClock.h"
#include "core/KwStatus.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"

#include <vector>

namespace WatermarkActivation {

bool IsSingleActiveKind(int32_t type)
{
    return WatermarkKinds::IsSingleActive(type);
}

bool IsNeverCanvasSelected(int32_t type)
{
    return WatermarkKinds::IsPlacementFree(type);
}

bool ForcesFullRedraw(const Watermark* record)
{
    if (!record) return true;
    return WatermarkKinds::ChangesPhoto(record->type);
}

bool Apply(WatermarkStore& store, Watermark* record)
{
    // Every step goes through the store's changing calls, so the views hear each change; records are
    // found again by id, since a view may change the store from its slot.
    bool changed = false;
    const double id = record ? record->id : 0;
    if (record) {
        const int32_t type = record->type;
        if (record->selected && IsSingleActiveKind(type)) {
            // Ids are gathered first, so the loop over the records has ended before a store call
            // can alter the list.
            std::vector<double> others;
            for (const Watermark& other : store.watermarks)
                if (other.id != id && other.type == type && other.selected) others.push_back(other.id);
            for (const double other : others)
                if (store.SetWatermarkActive(other, false)) changed = true;
        }
        if (store.ActivateWatermark(id)) changed = true;
    }
    // For a null record this is the only step that runs.
    if (store.DropInactiveActiveIds()) changed = true;
    return changed;
}

} // namespace WatermarkActivation

ActivationSaveThrottle::ActivationSaveThrottle(std::function<void()> save, QObject* parent)
    : QObject(parent), save_(std::move(save))
{
    timer_.setSingleShot(true);
    timer_.setInterval(int(kDeferredDelay * 1000));
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (save_) save_();
    });
}

bool ActivationSaveThrottle::Changed()
{
    const double now = KwClock_Seconds();
    // Changes at 0, 0.5 and 1.0 s save at 0 and once more at 2.0 s, since each later one restarts
    // the timer.
    if (now - lastSaveTime_ > kImmediateInterval) {
        // The save below also covers a pending one.
        timer_.stop();
        lastSaveTime_ = now;
        if (save_) save_();
        return true;
    }
    timer_.start();
    return false;
}

bool ActivationSaveThrottle::FlushDeferred()
{
    if (!timer_.isActive()) return false;
    timer_.stop();
    if (save_) save_();
    return true;
}
