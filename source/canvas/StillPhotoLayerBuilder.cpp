#include "StillPhotoLayerBuilder.h"

#include "ArcTextLayer.h"
#include "CanvasLayerKinds.h"
#include "CanvasLayout.h"
#include "CanvasMainPage.h"
#include "CanvasView.h"
#include "CanvasWatermarkLayout.h"
#include "CensorWatermarkLayer.h"
#include "LinesWatermarkLayer.h"

#include "core/KwMainThread.h"
#include "model/ClipArtStore.h"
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

// The picture of a picture kind (or a border) for its layer, from the record's copy.
QImage LoadPicture(const Watermark& record, QSize size)
{
    const float w = float(size.width()), h = float(size.height());
    KwImage picture;
    if (record.type == Watermark::TYPE_VECTOR || record.type == Watermark::TYPE_BORDER) {
        if (w > 32000) return QImage();
        picture = GetClipArtStore().GetCanvasImage(record, w, h);
    } else {
        picture = WatermarkStore::LoadWatermarkImage(record, w, h, false);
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
    KwLayerRef layer;

    switch (record.type) {
    case Watermark::TYPE_BORDER: {
        const QRectF rect =
            BorderRectInsideCrop(imageRect, snapshot.ActiveCrop(), snapshot.realSize,
                                 snapshot.workingSize.width > 0 ? snapshot.workingSize : photo);
        record.angle = 0;
        record.x = record.y = 0;
        record.imageWidth = float(rect.width());
        record.imageHeight = float(rect.height());
        layer = KwLayer::Create();
        FillImageRect(*layer, rect, kScale);
        layer->SetOpacity(record.opacity);
        SetShadow(*layer, record.shadow && record.borderShadowRadius < 0, record,
                  CanvasLayout::ShadowRadius(layer->GetBounds().size()));
        layer->SetContents(LoadPicture(record, PictureRequestSize(*layer)));
        break;
    }
    case Watermark::TYPE_LINES: {
        auto lines = KwLayer::Make<LinesWatermarkLayer>();
        lines->UseRecordCopy(record, photo);
        FillImageRect(*lines, imageRect, kScale);
        lines->Update();
        lines->SetOpacity(record.opacity);
        SetShadow(*lines, record.shadow, record, CanvasLayout::ShadowRadius(lines->GetBounds().size()));
        layer = lines;
        break;
    }
    case Watermark::TYPE_COVER:
        // Drawn by the renderer over the pixels beneath it, from the snapshot's record.
        layer = KwLayer::Make<CensorWatermarkLayer>();
        FillImageRect(*layer, imageRect, kScale);
        layer->SetOpacity(1);
        break;
    case Watermark::TYPE_TEXT:
    case Watermark::TYPE_ARC_TEXT: {
        const CanvasLayerKind* kind = CanvasLayerKinds_Builtin(record.type);
        if (record.type == Watermark::TYPE_ARC_TEXT) {
            auto arc = KwLayer::Make<ArcTextLayer>();
            arc->UseRecordCopy(record, photo);
            layer = arc;
        } else {
            layer = kind && kind->create ? kind->create(record.id) : KwLayer::Create();
        }
        const QSizeF size =
            LayOutText(layer.get(), record, snapshot.FinalText(record.id), W, H, kScale, kind);
        layer->SetFrame(PinnedFrame(record, imageRect, size.width(), size.height()));
        ApplyBasics(*layer, record, true);
        break;
    }
    case Watermark::TYPE_GRAPHIC:
    case Watermark::TYPE_VECTOR:
    case Watermark::TYPE_QRCODE:
    case Watermark::TYPE_SIGNATURE: {
        const QSizeF size =
            CanvasLayout::PictureSize(record.imageWidth, record.imageHeight, record.imageScale, W, H);
        layer = KwLayer::Create();
        layer->SetContentsScale(kScale);
        layer->SetFrame(PinnedFrame(record, imageRect, size.width(), size.height()));
        ApplyBasics(*layer, record, true);
        const QImage picture = LoadPicture(record, PictureRequestSize(*layer));
        if (picture.isNull()) return false;
        layer->SetContents(picture);
        break;
    }
    default: return false;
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
        if (record.selected && Watermark::IsPictureType(record.type))
            gWatermarkStore->AssureWatermarkImageSize(record.id);
    }
    for (int i = 0; i < gWatermarkStore->watermarks.numberOfItems; ++i) {
        const Watermark& record = gWatermarkStore->watermarks.items[i];
        if (!record.selected) continue;
        snapshot.records.push_back(record);
        if (record.type == Watermark::TYPE_TEXT || record.type == Watermark::TYPE_ARC_TEXT)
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
        if (BuildLayer(snapshot, *record, imageRect, &entry)) layers.push_back(std::move(entry));
    }
    return layers;
}
