/*
 * Builds a lines watermark as a set of stroked sublayers. Update fetches the record through
 * Record, clears the old sublayers, sizes the layer to the covered area and adds each segment with
 * AddLineToLayer. An export's private copy, once set, takes the place of the stored record
 * everywhere, and the covered size then comes from the export instead of the canvas.
 */
#include "LinesWatermarkLayer.h"

#include "CanvasReferenceSize.h"

#include "appkit/KwAppLayers.h"
#include "core/KwAppColor.h"
#include "model/WatermarkStore.h"
#include "platform/KwShapeLayer.h"

#include <algorithm>

namespace {

void WriteCoveredSize(Watermark& record, float width, float height)
{
    record.imageWidth = width;
    record.imageHeight = height;
    record.imageScale = 1;
}

} // namespace

LinesWatermarkLayer::LinesWatermarkLayer(double watermarkId)
{
    SetMasksToBounds(true);
    Init(watermarkId);
}

void LinesWatermarkLayer::Init(double watermarkId)
{
    linesWatermarkId_ = watermarkId;
    // Id 0 stands for no watermark and skips the lookup; an id that finds no record changes
    // nothing.
    if (Watermark* record = watermarkId != 0 ? FindStoredWatermark(watermarkId) : nullptr)
        record->imageScale = 1;
}

void LinesWatermarkLayer::UseRecordCopy(const Watermark& record, KwGSize coveredSize)
{
    // Update writes position and size into its record, so with this copy those writes stay out of
    // the store.
    ownRecord_ = std::make_shared<Watermark>(record);
    ownRecord_->imageScale = 1;
    ownCovered_ = coveredSize;
    linesWatermarkId_ = record.id;
}

Watermark* LinesWatermarkLayer::Record() const
{
    return ownRecord_ ? ownRecord_.get() : FindStoredWatermark(linesWatermarkId_);
}

void LinesWatermarkLayer::Free()
{
    KwApp_DeleteSubCALayers(this);
}

void LinesWatermarkLayer::AddLineToLayer(KwLayer& layer, QPointF a, QPointF b, qreal width,
                                         const QColor& color)
{
    // A path drops a line of no length, which would then draw nothing: such a line is drawn as a line a
    // thousandth of a point long, so that its round caps make the dot.
    if (a == b) b.rx() += 1e-3;
    QPainterPath path(a);
    path.lineTo(b);
    auto line = KwLayer::Make<KwShapeLayer>();
    line->SetPath(path);
    line->SetStrokeColor(color);
    line->SetLineWidth(width);
    line->SetLineCap(Qt::RoundCap);
    line->SetFillColor(QColor());
    line->SetOpacity(1);
    layer.AddSublayer(line);
}

void LinesWatermarkLayer::Update()
{
    Watermark* record = Record();
    // Tested before Free, so a missing record leaves the lines already drawn in place.
    if (!record) return;
    Free();

    const KwGSize covered = ownRecord_ ? ownCovered_ : CanvasReferenceSize();
    const float W = covered.w, H = covered.h;
    record->x = record->y = 0;
    WriteCoveredSize(*record, W, H);
    // Sized here; where the layer stands is the layout's business (the photo's place on the canvas).
    const QPointF origin = GetFrame().topLeft();
    SetFrame(QRectF(origin, QSizeF(W, H)));

    const QColor color = KwApp_MakeColor(record->colorR, record->colorG, record->colorB, record->opacity);
    const qreal m = std::min(W, H);
    // The constant part keeps lines visible at linesWidth 0: with m = 1000 that gives 3, and
    // linesWidth 0.5 gives 15 + 3 = 18.
    const qreal width = 0.03 * m * record->linesWidth + 0.003 * m;
    const qreal K = 0.2 * m;
    // The share of each half line that is drawn, centred on its quarter point: 0.5 draws 0.125 to
    // 0.375 and 0.625 to 0.875, 1 makes the two segments meet in the middle, and 0 leaves only
    // dots.
    const qreal s = record->linesSize;
    const auto at = [W, H](qreal x, qreal y) { return QPointF(x * W, y * H); };
    const auto line = [this, width, &color](QPointF a, QPointF b) {
        AddLineToLayer(*this, a, b, width, color);
    };

    // Type 0 draws only the centre lines and type 1 only the diagonals; any other value passes
    // both tests and draws both.
    if (record->linesType != 1) {
        line(at((1 - s) / 4, 0.5), at((1 + s) / 4, 0.5));
        line(at((3 - s) / 4, 0.5), at((3 + s) / 4, 0.5));
        line(at(0.5, (1 - s) / 4), at(0.5, (1 + s) / 4));
        line(at(0.5, (3 + s) / 4), at(0.5, (3 - s) / 4));
    }
    if (record->linesType != 0) {
        line(at((1 - s) / 4, (1 - s) / 4), at((1 + s) / 4, (1 + s) / 4));
        line(at((3 + s) / 4, (3 + s) / 4), at((3 - s) / 4, (3 - s) / 4));
        line(at((3 + s) / 4, (1 - s) / 4), at((3 - s) / 4, (1 + s) / 4));
        line(at((1 - s) / 4, (3 + s) / 4), at((1 + s) / 4, (3 - s) / 4));
    }
    if (record->linesCorners) {
        // The inset is a hundredth of the shorter side and an arm a fifth of it: for m = 1000 the
        // marks start 10 in from the edges and run 200.
        const qreal e = 0.05 * K;
        const struct
        {
            QPointF corner;
            qreal dx, dy; // the arms' directions
        } corners[] = {{{e, e}, 1, 1}, {{W - e, e}, -1, 1}, {{W - e, H - e}, -1, -1}, {{e, H - e}, 1, -1}};
        for (const auto& mark : corners) {
            line(mark.corner, mark.corner + QPointF(0, mark.dy * K));
            line(mark.corner, mark.corner + QPointF(mark.dx * K, 0));
        }
    }
    // Two dots that make the content reach both corners of the covered area.
    AddLineToLayer(*this, QPointF(0, 0), QPointF(0, 0), 0.25, color);
    AddLineToLayer(*this, QPointF(W, H), QPointF(W, H), 0.25, color);

    if (record->shadowK != 0) {
        SetShadowRadius(0.35 * K);
        SetShadowColor(KwApp_MakeColor(record->shadowR, record->shadowG, record->shadowB, 1));
        SetShadowOpacity(record->shadowK);
    }
    SetFrame(QRectF(origin, QSizeF(W, H)));
    WriteCoveredSize(*record, W, H);
}
