#include "shell/WatermarkActivation.h"

#include "core/KwStatus.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"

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
    bool changed = false;
    double id = 0;
    if (record) {
        id = record->id;
        if (record->selected && IsSingleActiveKind(record->type)) {
            for (Watermark& other : store.watermarks) {
                if (&other == record || other.type != record->type || !other.selected) continue;
                other.selected = false;
                changed = true;
            }
        }
        if (store.ActivateWatermark(id)) changed = true;
    }
    KwArray<double>& active = store.activeWatermarkIds;
    for (int i = active.numberOfItems - 1; i >= 0; --i) {
        const Watermark* found = store.FindWatermark(active.items[i]);
        if (found && found->selected) continue;
        active.RemoveItem(i);
        changed = true;
    }
    return changed;
}

} // namespace WatermarkActivation

ActivationSaveThrottle::ActivationSaveThrottle(std::function<void()> save, QObject* parent)
    : QObject(parent), clock([] { return KwGetReferenceTime(); }), save_(std::move(save))
{
    timer_.setSingleShot(true);
    timer_.setInterval(int(kDeferredDelay * 1000));
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (save_) save_();
    });
}

bool ActivationSaveThrottle::Changed()
{
    const double now = clock();
    if (now - lastSaveTime_ > kImmediateInterval) {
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
