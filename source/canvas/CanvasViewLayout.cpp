/*
 * Places the watermarks of the canvas: it turns each record's stored position, a fraction of the
 * photo measured from the pinned edge, into a layer frame in canvas points, and writes drags back
 * into the record as fractions. UpdateWatermark is the centre, and the requests for the selected
 * or for all watermarks end in it. A drag reaches it through shared fields: panning with panDelta
 * is one step still to be applied, while tracking and trackingPositionOnly describe the gesture as
 * a whole. Records and entries are found by id again after calls into the store or the pin code,
 * so no pointer is carried across them.
 */
#include "CanvasView.h"

#include "CanvasLayerKinds.h"
#include "CanvasLayout.h"
#include "CanvasMainPage.h"
#include "CanvasPendingIds.h"
#include "CanvasWatermarkLayout.h"

#include "core/KwAsyncQueue.h"
#include "model/ClipArtStore.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkServices.h"
#include "model/WatermarkStore.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>

void CanvasView::SetWatermarkShadow(KwLayer& layer, bool on, const Watermark& record, float radius)
{
    CanvasWatermarkLayout::SetShadow(layer, on, record, radius);
}

QRectF CanvasView::GetImageRect() const
{
    // Empty before the image layer exists; UpdateWatermark then sees a photo size of 0 and drops
    // drag steps instead of dividing by it.
    return imageLayer ? imageLayer->GetFrame() : QRectF();
}

// Where the photo lies inside the picture an active crop makes, for a border to frame it; the image
// rectangle itself without such a crop.
QRectF CanvasView::BorderRectInsideCrop(const QRectF& imageRect) const
{
    const Watermark* crop = nullptr;
    // There is no break, so with several selected crops the last one in the store's order counts.
    for (const Watermark& record : gWatermarkStore->watermarks)
        if (record.selected && WatermarkKinds::Draws(record.type, WatermarkDrawing::Crop)) crop = &record;
    if (!crop) return imageRect;
    WatermarkServices& services = GetWatermarkServices();
    return CanvasWatermarkLayout::BorderRectInsideCrop(
        imageRect, crop, GetCanvasMainPage().GetRealImageSize(),
        KwGSize{services.GetImageWidth(), services.GetImageHeight()});
}

void CanvasView::UpdateWatermark(CanvasWatermark* entry, bool dirtyImage)
{
    UpdateWatermark(entry);
    if (dirtyImage) UpdateWatermarkImage(entry);
}

void CanvasView::UpdateWatermark(CanvasWatermark* entry)
{
    // These checks come before the id is marked pending, so they may return plainly; every exit
    // after the mark has to go through finish.
    if (!entry || !gWatermarkStore) return;
    const double id = entry->watermarkId;
    Watermark* record = FindRecord(id);
    if (!record || CanvasLayout::HasNoLayer(record->type)) return;
    CanvasPendingIds::Add(CanvasPendingIds::Layout, id);
    // The store call comes between two look-ups: the record and the entry found before it are not
    // used afterwards.
    gWatermarkStore->AssureWatermarkImageSize(id);
    record = FindRecord(id);
    entry = GetCanvasWatermark(id);
    // Takes back exactly one pending mark and lets the busy indicator look again. An exit that
    // skipped it would leave the id counted as still being laid out.
    auto finish = [this, id] {
        CanvasPendingIds::RemoveOne(CanvasPendingIds::Layout, id);
        UpdateProgressWheel();
    };
    if (!record || !entry) return finish();
    KwLayer* layer = entry->layer.get();

    QRectF imageRect = GetImageRect();
    const double ix = imageRect.x(), iy = imageRect.y();
    const double W = imageRect.width(), H = imageRect.height();
    double w = layer ? layer->GetBounds().width() : 0;
    double h = layer ? layer->GetBounds().height() : 0;
    const bool positionOnly = tracking != 0 && trackingPositionOnly;

    // The kind's own step, shared with the export (CanvasWatermarkLayout::LayOutKind); a drag moves a
    // cover's regions rather than its layer.
    const WatermarkLayout kindLayout = WatermarkKinds::Layout(record->type);
    // A cover takes the drag step as a change of its fractions, kept within 0 to 1: 30 points on a
    // photo 600 points wide add 0.05 to x. Clearing panning uses the step up, so the next layout
    // does not add it again.
    if (kindLayout == WatermarkLayout::RegionsOverPhoto && panning && W > 1 && H > 1) {
        record->x = std::clamp(float(record->x + panDelta.x() / W), 0.0f, 1.0f);
        record->y = std::clamp(float(record->y + panDelta.y() / H), 0.0f, 1.0f);
        panning = false;
    }
    CanvasWatermarkLayout::KindLayoutInput input;
    input.imageRect = imageRect;
    input.frameRect =
        kindLayout == WatermarkLayout::FrameInsideCrop ? BorderRectInsideCrop(imageRect) : imageRect;
    input.contentsScale = GetContentsScale();
    input.layerKind = CanvasLayerKinds_Find(record->type);
    // While a drag only moves the watermark, the text is neither finalized nor measured anew,
    // which keeps the steps cheap and the size steady.
    input.keepTextSize = positionOnly;
    if (kindLayout == WatermarkLayout::Text && !positionOnly) {
        input.finalText = gWatermarkStore->FinalizeWatermarkText(record->text);
        record = FindRecord(id);
        if (!record) return finish();
    }
    const CanvasWatermarkLayout::KindLayoutResult laidOut =
        CanvasWatermarkLayout::LayOutKind(layer, *record, input);
    // A kind laid over the whole photo is complete here; the pins, the frame and the outline below
    // do not concern it.
    if (laidOut.overPhoto) return finish();
    record = FindRecord(id);
    if (!record) return finish();
    // Text and pictures take the size their step worked out; the other kinds go on with the layer
    // bounds read before it.
    if (kindLayout == WatermarkLayout::Text || kindLayout == WatermarkLayout::Picture) {
        w = laidOut.size.width();
        h = laidOut.size.height();
    }

    // Position from the pins; a drag step moves it and may switch the pins. Without a photo size there
    // is nothing to measure a move against: the record is left as it is.
    const bool hasPhotoSize = W > 0 && H > 0;
    // These offsets are taken with the old pins, so a centred watermark starts its drag from where
    // it stands, even though its pin is switched just below.
    double xp = CanvasLayout::PinnedOffset(record->horPosPin, record->x, W, w);
    double yp = CanvasLayout::PinnedOffset(record->verPosPin, record->y, H, h);
    if (panning && !hasPhotoSize) {
        panning = false;
    } else if (panning) {
        // A dragged watermark leaves the centre: its pin becomes the near edge before the new
        // offset is turned into a fraction, so that the fraction is measured from that edge.
        if (record->horPosPin == CanvasLayout::kPinCentre) record->horPosPin = CanvasLayout::kPinNear;
        if (record->verPosPin == CanvasLayout::kPinCentre) record->verPosPin = CanvasLayout::kPinNear;
        xp += panDelta.x();
        yp += panDelta.y();
        panning = false;
        record->x = CanvasLayout::FractionFromOffset(record->horPosPin, xp, W, w);
        record->y = CanvasLayout::FractionFromOffset(record->verPosPin, yp, H, h);
        // May switch a pin and rewrite the fraction to match, which is why the offsets are worked
        // out once more below from what the record then holds.
        AutoPinWatermark(record);
        record = FindRecord(id);
        entry = GetCanvasWatermark(id);
        if (!record || !entry) return finish();
        layer = entry->layer.get();
    }
    xp = CanvasLayout::PinnedOffset(record->horPosPin, record->x, W, w);
    yp = CanvasLayout::PinnedOffset(record->verPosPin, record->y, H, h);

    // An empty layer still gets a frame of 8 by 8 points. The offsets above were worked out with
    // the real size of 0.
    if (w == 0) w = 8;
    if (h == 0) h = 8;
    if (layer) {
        // The transform is cleared first so that w and h are set as the unrotated size;
        // UpdateWatermarkLayerBasics runs after the frame is final.
        layer->SetTransform(QTransform());
        // Limited to the edited watermark, since the range asked for below is that of the selected
        // one and would not fit the size of another.
        layer->SetFrame(QRectF(ix + xp, iy + yp, w, h));
        // A dragged watermark keeps its centre on the photo.
        if (tracking != 0 && hasPhotoSize && record->id == GetWatermarkServices().GetEditedWatermarkId()) {
            const QRectF range = GetSelectedWatermarkSafePositionRange(false);
            record = FindRecord(id);
            if (!record) return finish();
            // With a watermark 200 points wide on a photo 600 wide, the range runs from -100 to
            // 500, so an offset of 540 becomes 500 and the centre stops on the photo's right edge.
            const double cx = std::clamp(xp, range.left(), range.right());
            const double cy = std::clamp(yp, range.top(), range.bottom());
            if (cx != xp || cy != yp) {
                xp = cx;
                yp = cy;
                layer->SetFrame(QRectF(ix + xp, iy + yp, w, h));
                // The corrected offset is stored too; otherwise the record would keep a place
                // outside the range and the next layout would start from it.
                record->x = CanvasLayout::FractionFromOffset(record->horPosPin, xp, W, w);
                record->y = CanvasLayout::FractionFromOffset(record->verPosPin, yp, H, h);
            }
        }
        UpdateWatermarkLayerBasics(*entry);
    }
    // Kinds without a picture of their own have their image work follow the layout. Picture kinds
    // are left out here and reload when the caller passes dirtyImage or asks itself.
    record = FindRecord(id);
    if (record && !WatermarkKinds::HasPicture(record->type) && !positionOnly)
        UpdateWatermarkImage(GetCanvasWatermark(id));
    // Comes last, so the outline follows the frame after any correction.
    if (CanvasWatermark* current = GetCanvasWatermark(id)) UpdateWatermarkSelectionLayer(*current);
    finish();
}

void CanvasView::UpdateWatermarkLayerBasics(CanvasWatermark& entry)
{
    const Watermark* record = FindRecord(entry.watermarkId);
    if (!record || !entry.layer) return;
    CanvasWatermarkLayout::ApplyBasics(*entry.layer, *record, true);
}

float CanvasView::CalcWatermarkShadowSize(const CanvasWatermark* entry) const
{
    // 0.5 stands in when there is no layer to measure.
    if (!entry || !entry->layer) return 0.5f;
    return CanvasLayout::ShadowRadius(entry->layer->GetBounds().size());
}

void CanvasView::ConstrainWatermark(Watermark* record) const
{
    // Only the record changes, measured against the working image rather than the canvas; the
    // caller has to lay the watermark out for the new size to show.
    if (!record || !WatermarkKinds::Draws(record->type, WatermarkDrawing::Text)) return;
    WatermarkServices& services = GetWatermarkServices();
    record->textFontSize = CanvasLayout::ConstrainedFontSize(record->textFontSize, services.GetImageWidth(),
                                                             services.GetImageHeight());
}

float CanvasView::GetTextArcAutoRadius()
{
    // Goes through GetSelectedWatermark, which may repair the selection, so this is more than a
    // plain query. The result is 0 for anything but an arc text, without a layer, or when the
    // layer kind offers no automatic radius.
    const Watermark* record = GetSelectedWatermark();
    if (!record || !WatermarkKinds::Draws(record->type, WatermarkDrawing::ArcText)) return 0;
    const CanvasWatermark* entry = GetCanvasWatermark(record->id);
    const CanvasLayerKind* kind =
        CanvasLayerKinds_Find(WatermarkKinds::KindDrawing(WatermarkDrawing::ArcText));
    if (!entry || !entry->layer || !kind || !kind->getAutoRadius) return 0;
    return kind->getAutoRadius(*entry->layer);
}

void CanvasView::UpdateSelectedWatermark()
{
    CanvasWatermark* entry = GetSelectedCanvasWatermark();
    // While a task waits, further requests return here, as that task reads the record only when it
    // runs and so picks up their changes. The id is fixed now: a later change of selection does
    // not redirect the task.
    if (!entry || !FindRecord(entry->watermarkId) || updateSelectedPending) return;
    updateSelectedPending = true;
    const double id = entry->watermarkId;
    QPointer<CanvasView> self(this);
    // The settle delay lets a burst of requests (a slider) become one layout.
    _KwAsyncCreateTask("UpdateSelectedWatermark", __FILE__, __LINE__, "MAIN-QUEUE", 0, true, true,
                       [self, id] {
                           // The canvas may have been destroyed before the task runs.
                           if (!self) return;
                           // Cleared before the layout, so a request made during it queues a new
                           // task instead of being lost.
                           self->updateSelectedPending = false;
                           const Watermark* record = self->FindRecord(id);
                           if (!record) return;
                           const bool tiled = CanvasLayout::IsEffectivelyTiled(*record);
                           self->UpdateWatermark(self->GetCanvasWatermark(id));
                           // The layout does not request images for picture kinds, so the tiles of
                           // a tiled watermark are asked for separately.
                           if (tiled) self->UpdateWatermarkImage(self->GetCanvasWatermark(id));
                       });
}

void CanvasView::UpdateSelectedWatermark(bool dirtyImage)
{
    UpdateSelectedWatermark();
    UpdateWatermark(GetSelectedCanvasWatermark(), dirtyImage);
}

void CanvasView::UpdateSelectedWatermarkImage()
{
    UpdateWatermarkImage(GetSelectedCanvasWatermark());
}

void CanvasView::UpdateAllWatermarks()
{
    // Goes by index and looks each entry up by id, with the size read anew on each turn, because a
    // layout calls into the store and the list may not stay the same; an iterator would not
    // survive that.
    for (size_t i = 0; i < canvasWatermarks.size(); ++i)
        UpdateWatermark(GetCanvasWatermark(canvasWatermarks[i].watermarkId), true);
}

// ---------------------------------------------------------------------------------------------------
// Pins and positions

void CanvasView::AutoPinWatermark(Watermark* record)
{
    if (!record || CanvasLayout::HasNoLayer(record->type)) return;
    const CanvasWatermark* entry = GetCanvasWatermark(record->id);
    if (!entry) return;
    // Judges by the layer's frame at the time of the call. Within a drag step that is before
    // UpdateWatermark sets the new frame.
    const QRectF r = entry->layer ? entry->layer->GetFrame() : QRectF();
    const QSizeF bounds = entry->layer ? entry->layer->GetBounds().size() : QSizeF();
    const QRectF image = imageLayer->GetFrame();

    bool hChanged = false, vChanged = false;
    // A centre pin is never switched here, and neither is an axis whose automatic pin is off; the
    // two axes are decided separately.
    if (record->horPinAuto && record->horPosPin != CanvasLayout::kPinCentre) {
        const int32_t pin =
            CanvasLayout::AutoPin(record->horPosPin, r.left(), r.width(), image.x(), image.width());
        hChanged = pin != record->horPosPin;
        record->horPosPin = pin;
    }
    if (record->verPinAuto && record->verPosPin != CanvasLayout::kPinCentre) {
        const int32_t pin =
            CanvasLayout::AutoPin(record->verPosPin, r.top(), r.height(), image.y(), image.height());
        vChanged = pin != record->verPosPin;
        record->verPosPin = pin;
    }
    // The same place measured from the other edge: a watermark 150 points wide on a photo 600 wide
    // with x 0.7 gets 1 - (0.25 + 0.7) = 0.05. The formula is its own inverse, so it serves both
    // directions. Without it the watermark would jump when the pin switches.
    if (hChanged && image.width() > 0) record->x = float(1 - (bounds.width() / image.width() + record->x));
    if (vChanged && image.height() > 0) record->y = float(1 - (bounds.height() / image.height() + record->y));
    // Called whether or not a pin switched; the argument tells which.
    GetCanvasMainPage().UpdatePinIcon(hChanged || vChanged);
}

void CanvasView::AutoPinSelectedWatermark()
{
    Watermark* record = GetSelectedWatermark();
    if (record && !CanvasLayout::HasNoLayer(record->type)) AutoPinWatermark(record);
}

QRectF CanvasView::GetSelectedWatermarkSafePositionRange(bool fractions)
{
    const CanvasWatermark* entry = GetSelectedCanvasWatermark();
    // Without an entry the range is so wide that clamping to it changes nothing in practice.
    if (!entry) return QRectF(-100000, -100000, 200000, 200000);
    const QSizeF bounds = entry->layer ? entry->layer->GetBounds().size() : QSizeF();
    const QSizeF image = imageLayer->GetFrame().size();
    // The range has the photo's size, shifted by half the watermark: the corner may go half a
    // watermark past the left or top edge and must stop half a watermark before the right or
    // bottom one.
    QRectF range(-0.5 * bounds.width(), -0.5 * bounds.height(), image.width(), image.height());
    // As fractions each side is 1 long: 200 points on 600 give -0.167 to 0.833. Without a photo
    // size the range stays in points even when fractions were asked for.
    if (fractions && image.width() > 0 && image.height() > 0)
        range = QRectF(range.x() / image.width(), range.y() / image.height(), 1, 1);
    return range;
}

QPointF CanvasView::GetWatermarkPosInLogicalUnits()
{
    const Watermark* record = GetSelectedWatermark();
    const CanvasWatermark* entry = GetSelectedCanvasWatermark();
    if (!record || !entry || !entry->layer) return QPointF(0, 0);
    const QSizeF bounds = entry->layer->GetBounds().size();
    const QSizeF image = imageLayer->GetFrame().size();
    double x = record->x, y = record->y;
    // A far pin stores the gap to the right edge: x 0.05 with a width of 150 on 600 reads as 1 -
    // 0.05 - 0.25 = 0.7 from the left. Other pins are returned as stored.
    if (record->horPosPin == CanvasLayout::kPinFar && image.width() > 0)
        x = 1 - x - bounds.width() / image.width();
    if (record->verPosPin == CanvasLayout::kPinFar && image.height() > 0)
        y = 1 - y - bounds.height() / image.height();
    return QPointF(x, y);
}

void CanvasView::SetWatermarkPosInLogicalUnits(const QPointF& point)
{
    Watermark* record = GetSelectedWatermark();
    CanvasWatermark* entry = GetSelectedCanvasWatermark();
    if (!record || !entry || !entry->layer) return;
    const QSizeF bounds = entry->layer->GetBounds().size();
    const QSizeF image = imageLayer->GetFrame().size();
    record->x = float(point.x());
    record->y = float(point.y());
    // The reverse of GetWatermarkPosInLogicalUnits: the point counts from the left and top, and a
    // far pin needs the gap to the opposite edge.
    if (record->horPosPin == CanvasLayout::kPinFar && image.width() > 0)
        record->x = float(1 - (bounds.width() / image.width() + point.x()));
    if (record->verPosPin == CanvasLayout::kPinFar && image.height() > 0)
        record->y = float(1 - (bounds.height() / image.height() + point.y()));
    panning = true;
    UpdateWatermark(entry);
    // UpdateWatermark has exits that leave the flag set; cleared here, it cannot make a later
    // layout look like a drag step.
    panning = false;
}

void CanvasView::ToggleWatermarkPosMetrics()
{
    Watermark* record = GetSelectedWatermark();
    if (!record) return;
    WatermarkServices& services = GetWatermarkServices();
    const float width = services.GetImageWidth(), height = services.GetImageHeight();
    // Written as a negation so that a size that is not a number is turned away along with zero and
    // negative ones.
    if (!(width > 0 && height > 0)) return;
    // The record must still hold pixels, as each call divides: 300 on an image 1200 wide becomes
    // 0.25.
    record->x /= width;
    record->y /= height;
    // The inset has no axis of its own, so it is taken relative to the shorter side; border kinds
    // keep theirs unchanged.
    if (!WatermarkKinds::Draws(record->type, WatermarkDrawing::Border))
        record->borderInset /= std::min(width, height);
    QPointer<CanvasView> self(this);
    _KwAsyncCreateTask("ToggleWatermarkPosMetrics", __FILE__, __LINE__, "MAIN-QUEUE", 0, true, true, [self] {
        // The canvas may be gone by the time the queue reaches this task.
        if (!self) return;
        self->UpdateSelectedWatermark();
        self->UpdateSelectedWatermarkImage();
    });
}

float CanvasView::GetLogicalUnitScaleFactor() const
{
    const QSizeF image = imageLayer->GetFrame().size();
    // The shorter side of the shown photo in canvas points, 400 for 600 by 400, and 0 while the
    // image layer is empty, so a caller that divides by it has to check.
    return float(std::min(image.width(), image.height()));
}
