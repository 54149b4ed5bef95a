#include "StillPhotoLayerBuilder.h"

#include "CanvasLayerKinds.h"
#include "CanvasLayout.h"
#include "CanvasMainPage.h"
#include "CanvasView.h"
#include "CanvasWatermarkLayout.h"

#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "model/ClipArtStore.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkServices.h"
#include "model/WatermarkStore.h"

#include <algorithm>
#include <cmath>

namespace {

// The pixel size a picture is loaded at for a layer (as the canvas asks for its layers).
QSize PictureRequestSize(const KwLayer& layer)
{
    const QSizeF bounds = layer.GetBounds().size();
    return QSize(int(std::ceil(std::max(0.0, bounds.width()))),
                 int(std::ceil(std::max(0.0, bounds.height()))));
}

// The picture of a kind that keeps one, for its layer, from the record's copy.
QImage LoadPicture(const Watermark& record, QSize size)
{
    const float w = float(size.width()), h = float(size.height());
    KwImage picture;
    switch (WatermarkKinds::PictureSource(record.type)) {
    case WatermarkPictureSource::ClipArt:
        if (w > 32000) return QImage();
        picture = GetClipArtStore().GetCanvasImage(record, w, h);
        break;
    case WatermarkPictureSource::OwnFile:
        picture = WatermarkStore::LoadWatermarkImage(record, w, h, false);
        break;
    case WatermarkPictureSource::None:
    case WatermarkPictureSource::DrawnByLayer: return QImage();
    }
    return picture.IsNull() ? QImage() : picture.GetUprightQImage();
}

// One watermark's layer (and tiles layer) for the image rectangle; false when it has none.
bool BuildLayer(const StillPhotoSnapshot& snapshot, const Watermark& source, const QRectF& imageRect,
                StillPhotoLayer* out)
{
    using namespace CanvasWatermarkLayout;
    Watermark record = source; // the layout may write its copy
    const double W = imageRect.width(), H = imageRect.height();
    const KwGSize photo{float(W), float(H)};
    constexpr float kScale = 1; // one pixel per unit: the photo's own pixels
    const WatermarkLayout kindLayout = WatermarkKinds::Layout(record.type);
    if (kindLayout == WatermarkLayout::None) return false;

    // The kind's layer, made from the copy; a plain layer that shows a picture for the others.
    const CanvasLayerKind* kind = CanvasLayerKinds_Builtin(record.type);
    KwLayerRef layer = kind && kind->createCopy ? kind->createCopy(record, photo) : KwLayerRef();
    if (!layer) layer = KwLayer::Create();
    layer->SetContentsScale(kScale);

    KindLayoutInput input;
    input.imageRect = imageRect;
    input.frameRect =
        kindLayout == WatermarkLayout::FrameInsideCrop
            ? BorderRectInsideCrop(imageRect, snapshot.ActiveCrop(), snapshot.realSize,
                                   snapshot.workingSize.width > 0 ? snapshot.workingSize : photo)
            : imageRect;
    input.contentsScale = kScale;
    input.layerKind = kind;
    if (kindLayout == WatermarkLayout::Text) input.finalText = snapshot.FinalText(record.id);
    const KindLayoutResult laidOut = LayOutKind(layer.get(), record, input);
    if (!laidOut.overPhoto) {
        layer->SetFrame(PinnedFrame(record, imageRect, laidOut.size.width(), laidOut.size.height()));
        ApplyBasics(*layer, record, true);
    }
    if (record.HasPicture()) {
        const QImage picture = LoadPicture(record, PictureRequestSize(*layer));
        // A pinned picture without its picture shows nothing; a frame keeps its layer.
        if (picture.isNull() && !laidOut.overPhoto) return false;
        layer->SetContents(picture);
    }

    out->record = &source;
    out->layer = layer;
    if (CanvasLayout::IsEffectivelyTiled(record)) {
        const float shadowRadius = CanvasLayout::ShadowRadius(layer->GetBounds().size());
        const QSizeF tileSize = layer->GetBounds().size();
        const QImage tile = PrepareTile(*layer, record, kScale);
        const QImage cell =
            tile.isNull() ? QImage() : MakeTileCell(tile, record, tileSize, imageRect.size(), kScale);
        if (cell.isNull()) return false;
        out->tilesLayer = KwLayer::Create();
        ApplyTiles(*out->tilesLayer, record, imageRect, cell, kScale, shadowRadius);
    }
    return true;
}

} // namespace

StillPhotoSnapshot StillPhotoLayerBuilder_TakeSnapshot()
{
    KW_ASSERT_MAIN_THREAD();
    StillPhotoSnapshot snapshot;
    CanvasMainPage& page = GetCanvasMainPage();
    WatermarkServices& services = GetWatermarkServices();
    snapshot.workingSize = KwGSize{services.GetImageWidth(), services.GetImageHeight()};
    snapshot.realSize = page.GetRealImageSize();
    snapshot.canvasSize = snapshot.realSize;
    snapshot.isVideo = page.DidPickVideo();
    if (!gWatermarkStore) return snapshot;

    CanvasView::AssureClipArtStoreLoaded();
    for (int i = 0; i < gWatermarkStore->watermarks.numberOfItems; ++i) {
        const Watermark& record = gWatermarkStore->watermarks.items[i];
        if (record.selected && WatermarkKinds::HasPicture(record.type))
            gWatermarkStore->AssureWatermarkImageSize(record.id);
    }
    for (int i = 0; i < gWatermarkStore->watermarks.numberOfItems; ++i) {
        const Watermark& record = gWatermarkStore->watermarks.items[i];
        if (!record.selected) continue;
        snapshot.records.push_back(record);
        if (WatermarkKinds::Layout(record.type) == WatermarkLayout::Text)
            snapshot.finalTexts.emplace_back(record.id, gWatermarkStore->FinalizeWatermarkText(record.text));
    }
    // The canvas's stacking order when it shows these watermarks, else the store's active list.
    if (gCanvasView)
        for (const CanvasWatermark& entry : gCanvasView->GetCanvasWatermarks())
            snapshot.stackingIds.push_back(entry.watermarkId);
    if (snapshot.stackingIds.empty())
        for (int i = 0; i < gWatermarkStore->activeWatermarkIds.numberOfItems; ++i)
            snapshot.stackingIds.push_back(gWatermarkStore->activeWatermarkIds.items[i]);
    return snapshot;
}

std::vector<StillPhotoLayer> StillPhotoLayerBuilder_Build(const StillPhotoSnapshot& snapshot,
                                                          QSizeF photoSize)
{
    std::vector<StillPhotoLayer> layers;
    const QRectF imageRect(QPointF(0, 0), photoSize);
    if (imageRect.isEmpty()) return layers;
    // Bottom first: the stacking order, then any drawn record it does not name, in store order.
    std::vector<const Watermark*> order;
    for (double id : snapshot.stackingIds)
        if (const Watermark* record = snapshot.Find(id)) order.push_back(record);
    for (const Watermark& record : snapshot.records)
        if (std::find(order.begin(), order.end(), &record) == order.end()) order.push_back(&record);

    for (const Watermark* record : order) {
        if (!record->selected || CanvasLayout::HasNoLayer(record->type) ||
            CanvasLayout::IsBurnedInCover(*record, snapshot.isVideo))
            continue;
        StillPhotoLayer entry;
        if (BuildLayer(snapshot, *record, imageRect, &entry))
            layers.push_back(std::move(entry));
        else
            // Told, never left out in silence (the window's log, the command line's standard error).
            KwPrint(
                "[Ts+] Export: the watermark \"%@\" cannot be drawn on this photo (no picture, or a picture "
                "or tiling too large for it) and is left out",
                record->name.GetQString());
    }
    return layers;
}
