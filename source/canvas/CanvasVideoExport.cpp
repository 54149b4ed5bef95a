#include "CanvasVideoExport.h"

#include "CanvasLayout.h"
#include "CanvasView.h"
#include "CanvasWatermarkLayout.h"

#include "core/KwAsyncQueue.h"
#include "model/WatermarkStore.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>

namespace {

// The longest wait for the layers' pictures; a picture that never comes must not hang the export.
constexpr int kLayerWaitMs = 60000;
constexpr int kPollMs = 20;

// Waits until no layout, picture or tiles of any watermark is pending.
void WaitForLayers(CanvasView& view)
{
    if (QThread::currentThread() == view.thread()) {
        _KwAsyncYieldWhile([] { return CanvasView::DoWatermarksLoadStill(); });
        return;
    }
    QDeadlineTimer deadline(kLayerWaitMs);
    for (;;) {
        bool busy = false;
        KwAsyncOnMainAndWait("video export", [&busy] { busy = CanvasView::DoWatermarksLoadStill(); });
        if (!busy || deadline.hasExpired()) return;
        QThread::msleep(kPollMs);
    }
}

void RebuildLayers(CanvasView& view)
{
    for (const CanvasWatermark& entry : view.GetCanvasWatermarks()) {
        CanvasWatermark* item = view.GetCanvasWatermark(entry.watermarkId);
        view.UpdateWatermark(item);
        view.UpdateWatermarkImage(item);
    }
}

const Watermark* Record(double id)
{
    return gWatermarkStore ? gWatermarkStore->FindWatermark(id) : nullptr;
}

} // namespace

std::unique_ptr<VideoFrameRenderer> CanvasVideoExport::WatermarkVideoBegin(CanvasView& view)
{
    KwAsyncOnMainAndWait("video export", [&view] {
        view.isWatermarking = true;
        for (const CanvasWatermark& entry : view.GetCanvasWatermarks()) {
            for (const KwLayerRef& layer : {entry.layer, entry.tilesLayer}) {
                if (!layer) continue;
                layer->RemoveFromSuperlayer();
                layer->SetContents(QImage());
            }
        }
        RebuildLayers(view);
    });
    WaitForLayers(view);

    std::vector<VideoFrameLayer> layers;
    std::vector<const Watermark*> active;
    KwAsyncOnMainAndWait("video export", [&] {
        // The kinds without a layer (crop, filter ...) have no canvas entry: the store knows them all.
        if (gWatermarkStore)
            for (int i = 0; i < gWatermarkStore->watermarks.numberOfItems; ++i)
                if (const Watermark& record = gWatermarkStore->watermarks.items[i]; record.selected)
                    active.push_back(&record);
        for (const CanvasWatermark& entry : view.GetCanvasWatermarks()) {
            const Watermark* record = Record(entry.watermarkId);
            if (!record || !record->selected || CanvasLayout::HasNoLayer(record->type)) continue;
            const bool tiled = CanvasLayout::IsEffectivelyTiled(*record);
            VideoFrameLayer item{tiled ? entry.tilesLayer : entry.layer, {}};
            if (!item.layer) continue;
            // The export's layout leaves the layers upright: the frames get the turn and flips the canvas
            // and the photo export show (the layout for the screen sets the transform again at the end).
            if (!tiled && CanvasWatermarkLayout::IsTurnedByTransform(record->type))
                item.layer->SetTransform(CanvasWatermarkLayout::Turn(*record));
            // Covers that show the pixels beneath them follow every frame, hand-placed ones included.
            const bool sampling =
                record->type == Watermark::TYPE_COVER &&
                (record->coverPlacement != 0 || record->coverFillMode == 1 || record->coverFillMode == 2);
            if (sampling && coverFrameRefresh) {
                KwLayerRef layer = item.layer;
                auto copy = std::make_shared<const Watermark>(*record);
                item.refreshFromFrame = [layer, copy](const QImage& frame) {
                    coverFrameRefresh(*layer, frame, *copy);
                };
            }
            layers.push_back(std::move(item));
        }
    });
    // Crops and filters are applied to the frame by the writer, but still need each frame drawn anew.
    const bool direct = VideoFrameRenderer::NeedsDirectDrawing(active);
    return std::make_unique<VideoFrameRenderer>(std::move(layers), direct);
}

void CanvasVideoExport::WatermarkVideoEnd(CanvasView& view)
{
    KwAsyncOnMainAndWait("video export", [&view] {
        view.isWatermarking = false;
        RebuildLayers(view);
    });
    WaitForLayers(view);
    KwAsyncOnMainAndWait("video export", [&view] {
        for (const CanvasWatermark& entry : view.GetCanvasWatermarks()) {
            if (entry.tilesLayer) entry.tilesLayer->SetHidden(false);
            if (entry.layer) entry.layer->SetHidden(false);
            if (CanvasWatermark* item = view.GetCanvasWatermark(entry.watermarkId))
                view.AddWatermarkLayer(*item);
        }
        view.update();
    });
}
