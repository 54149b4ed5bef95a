#include "CanvasView.h"

#include "CanvasLayout.h"
#include "CanvasPendingIds.h"
#include "CanvasWatermarkLayout.h"

#include "core/KwAsyncQueue.h"
#include "model/ClipArtStore.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"
#include "platform/KwLayerRenderer.h"

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace {

// What a picture request captured on the main thread: a copy of the record and the size the layer had
// then. A later request for the same id replaces the capture, so the request that runs next always
// loads what the layer wants now; the generation tells a result that a later request has overtaken.
struct PictureRequest
{
    Watermark record;
    // Where the picture comes from, read from the kinds' table on the main thread: the table changes there
    // (kinds added and removed) and the loader never reads it.
    WatermarkPictureSource source = WatermarkPictureSource::None;
    QSize size;
    const KwLayer* layer = nullptr;
    quint64 generation = 0;
};

struct PictureSlot
{
    std::optional<PictureRequest> waiting;
    quint64 latest = 0;
};

std::mutex requestLock;
std::map<double, PictureSlot> pictureRequests;

// Runs the work on the main queue with the canvas that asked, when it still exists.
void OnCanvas(quint64 serial, std::function<void(CanvasView&)> work)
{
    _KwAsyncCreateTask("Canvas", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true, [serial, work] {
        if (gCanvasView && gCanvasView->GetSerial() == serial) work(*gCanvasView);
    });
}

// Takes one occurrence of the id out of a pending list on the main queue, whatever became of the
// canvas, so that no wait for the canvas's work can hang.
void EndOnMain(quint64 serial, CanvasPendingIds::List list, double id)
{
    _KwAsyncCreateTask("Canvas", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true, [serial, list, id] {
        CanvasPendingIds::RemoveOne(list, id);
        if (gCanvasView && gCanvasView->GetSerial() == serial) gCanvasView->UpdateProgressWheel();
    });
}

// Hands a result to the canvas that asked, on the main queue; when that canvas is gone the id leaves its
// pending list there instead (applying the result takes it out otherwise).
void ApplyOnCanvasOrEnd(quint64 serial, CanvasPendingIds::List list, double id,
                        std::function<void(CanvasView&)> apply)
{
    _KwAsyncCreateTask("Canvas", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true, [serial, list, id, apply] {
        if (gCanvasView && gCanvasView->GetSerial() == serial)
            apply(*gCanvasView);
        else
            CanvasPendingIds::RemoveOne(list, id);
    });
}

bool IsLatest(double id, quint64 generation)
{
    std::lock_guard guard(requestLock);
    auto it = pictureRequests.find(id);
    return it != pictureRequests.end() && it->second.latest == generation;
}

} // namespace

bool CanvasView::DoWatermarksLoadStill()
{
    return CanvasPendingIds::AnyPending();
}

void CanvasView::AssureClipArtStoreLoaded()
{
    (void)GetClipArtStore();
}

void CanvasView::EndUpdatingWatermarkImage(double id)
{
    EndOnMain(serial, CanvasPendingIds::Image, id);
}

void CanvasView::UpdateWatermarkImage(CanvasWatermark* entry)
{
    if (!entry || !gWatermarkStore) return;
    const double id = entry->watermarkId;
    if (!FindRecord(id)) return;
    gWatermarkStore->AssureWatermarkImageSize(id);
    const Watermark* record = FindRecord(id);
    entry = GetCanvasWatermark(id);
    if (!record || !entry) return;

    // A loader task that has not taken its capture yet takes this one instead: no second task is needed.
    // Whether such a task exists is known from the capture itself, not from the pending list, which
    // also holds the ids of tasks that took theirs and are still drawing or handing over.
    bool taskWaiting = false;
    {
        std::lock_guard guard(requestLock);
        PictureSlot& slot = pictureRequests[id];
        taskWaiting = slot.waiting.has_value();
        PictureRequest request;
        request.record = *record;
        request.source = WatermarkKinds::PictureSource(record->type);
        if (entry->layer) {
            const QSizeF bounds = entry->layer->GetBounds().size();
            request.size = QSize(int(std::ceil(std::max(0.0, bounds.width()))),
                                 int(std::ceil(std::max(0.0, bounds.height()))));
        }
        request.layer = entry->layer.get();
        request.generation = ++slot.latest;
        slot.waiting = std::move(request);
    }
    if (picturesAsked) picturesAsked->insert(id);
    if (taskWaiting) {
        UpdateProgressWheel();
        return;
    }
    CanvasPendingIds::Add(CanvasPendingIds::Image, id);
    UpdateProgressWheel();

    const quint64 canvas = serial;
    _KwAsyncCreateTask(
        "LoadWatermarkImage", __FILE__, __LINE__, asyncLoadQueue, 0, false, true, [canvas, id] {
            // The capture first, whatever else happens, so that the next request queues a task again.
            std::optional<PictureRequest> request;
            {
                std::lock_guard guard(requestLock);
                auto it = pictureRequests.find(id);
                if (it != pictureRequests.end()) request = std::exchange(it->second.waiting, std::nullopt);
            }
            if (!request || CanvasPendingIds::Count(CanvasPendingIds::Image) == 0)
                return EndOnMain(canvas, CanvasPendingIds::Image, id);

            const WatermarkPictureSource source = request->source;
            if (source == WatermarkPictureSource::None) {
                OnCanvas(canvas,
                         [id](CanvasView& view) { view.UpdateTiledWatermark(view.GetCanvasWatermark(id)); });
                return EndOnMain(canvas, CanvasPendingIds::Image, id);
            }
            KwImage picture;
            const float w = float(request->size.width()), h = float(request->size.height());
            if (source == WatermarkPictureSource::ClipArt) {
                if (w > 32000) return EndOnMain(canvas, CanvasPendingIds::Image, id);
                AssureClipArtStoreLoaded();
                picture = GetClipArtStore().GetCanvasImage(request->record, w, h);
            } else if (source == WatermarkPictureSource::OwnFile) {
                picture = WatermarkStore::LoadWatermarkImage(request->record, w, h, false);
            }
            const QImage pixels = picture.IsNull() ? QImage() : picture.GetUprightQImage();
            const KwLayer* layer = request->layer;
            const quint64 generation = request->generation;
            ApplyOnCanvasOrEnd(canvas, CanvasPendingIds::Image, id,
                               [id, layer, generation, pixels](CanvasView& view) {
                                   view.ApplyPicture(id, layer, generation, pixels);
                               });
        });
}

// The hand-over of a picture on the main thread: only to the layer that asked for it, and only when no
// later request overtook it.
void CanvasView::ApplyPicture(double id, const KwLayer* layer, quint64 generation, const QImage& picture)
{
    CanvasWatermark* entry = GetCanvasWatermark(id);
    if (entry && entry->layer && entry->layer.get() == layer && IsLatest(id, generation)) {
        const bool hadContents = !entry->layer->GetContents().isNull();
        entry->layer->SetContents(picture);
        entry->layer->SetContentsScale(GetContentsScale());
        entry->layer->SetHidden(false);
        if (!hadContents && !showCanvasWatermarkOnScreen) FlashWatermark(*entry);
        UpdateTiledWatermark(GetCanvasWatermark(id));
    }
    CanvasPendingIds::RemoveOne(CanvasPendingIds::Image, id);
    UpdateProgressWheel();
}

// ---------------------------------------------------------------------------------------------------
// Tiles

bool CanvasView::BeginUpdatingTiledWatermark(double id)
{
    if (!CanvasPendingIds::AddTilesRequest(id)) return false;
    UpdateProgressWheel();
    return true;
}

void CanvasView::EndUpdatingTiledWatermark(double id)
{
    CanvasPendingIds::RemoveOne(CanvasPendingIds::Tiles, id);
    UpdateProgressWheel();
}

void CanvasView::UpdateTiledWatermark(CanvasWatermark* entry)
{
    if (!entry) return;
    const Watermark* record = FindRecord(entry->watermarkId);
    if (!record) return;
    if (CanvasLayout::IsEffectivelyTiled(*record)) return UpdateTiledWatermark0(entry->watermarkId);
    if (entry->tilesLayer) {
        entry->tilesLayer->RemoveFromSuperlayer();
        entry->tilesLayer->SetBackgroundPattern(QImage());
        entry->tilesLayer->SetContents(QImage());
        entry->tilesLayer.reset();
        if (entry->layer) GetRootLayer()->AddSublayer(entry->layer);
    }
}

void CanvasView::UpdateTiledWatermark0(double id)
{
    CanvasWatermark* entry = GetCanvasWatermark(id);
    const Watermark* record = FindRecord(id);
    if (!entry || !entry->layer || !record || !CanvasLayout::IsEffectivelyTiled(*record)) return;
    if (!BeginUpdatingTiledWatermark(id)) return;

    KwLayer& layer = *entry->layer;
    if (layer.GetSuperlayer() == GetRootLayer().get()) layer.RemoveFromSuperlayer();
    if (!entry->tilesLayer) {
        entry->tilesLayer = KwLayer::Create();
        entry->tilesLayer->SetName(QStringLiteral("TILES"));
    }

    // The layer is the tile: upright, without shadow, at the origin.
    const QSizeF tileSize = layer.GetBounds().size();
    const QRectF target = GetImageRect();
    const double scale = GetContentsScale();
    const QImage tile = CanvasWatermarkLayout::PrepareTile(layer, *record, scale);
    if (tile.isNull() || target.isEmpty()) return EndUpdatingTiledWatermark(id);

    const Watermark copy = *record;
    const quint64 canvas = serial;
    const KwLayer* tilesLayer = entry->tilesLayer.get();
    _KwAsyncCreateTask("UpdateTiledWatermark", __FILE__, __LINE__, asyncLoadQueue, 0, false, true,
                       [canvas, id, tile, copy, tileSize, scale, target, tilesLayer] {
                           const QImage cell = CanvasWatermarkLayout::MakeTileCell(tile, copy, tileSize,
                                                                                   target.size(), scale);
                           ApplyOnCanvasOrEnd(canvas, CanvasPendingIds::Tiles, id,
                                              [id, cell, target, tilesLayer](CanvasView& view) {
                                                  view.ApplyTiles(id, tilesLayer, target, cell);
                                              });
                       });
}

void CanvasView::ApplyTiles(double id, const KwLayer* tilesLayer, const QRectF& target, const QImage& cell)
{
    CanvasWatermark* entry = GetCanvasWatermark(id);
    const Watermark* record = FindRecord(id);
    if (entry && record && entry->tilesLayer && entry->tilesLayer.get() == tilesLayer && !cell.isNull()) {
        KwLayer& tiles = *entry->tilesLayer;
        CanvasWatermarkLayout::ApplyTiles(tiles, *record, target, cell, GetContentsScale(),
                                          CalcWatermarkShadowSize(entry));
        if (!showCanvasWatermarkOnScreen && !tiles.GetSuperlayer()) {
            // In its place in the stacking order: below the next entry's visible layer.
            const KwLayerRef& root = GetRootLayer();
            const KwLayer* above = nullptr;
            for (size_t i = size_t(IndexOf(id)) + 1; i < canvasWatermarks.size() && !above; ++i) {
                const CanvasWatermark& next = canvasWatermarks[i];
                if (next.tilesLayer && next.tilesLayer->GetSuperlayer() == root.get())
                    above = next.tilesLayer.get();
                else if (next.layer && next.layer->GetSuperlayer() == root.get())
                    above = next.layer.get();
            }
            if (above)
                root->InsertSublayerBelow(entry->tilesLayer, above);
            else
                root->AddSublayer(entry->tilesLayer);
        }
    }
    EndUpdatingTiledWatermark(id);
}
