/*
 * Converts a record's fractions, scales and pins into lengths on an image of W x H, and some of
 * them back. Nothing here keeps state, so calls need no order. PinnedOffset and FractionFromOffset
 * undo each other for the near and far pins, and TileGeometry fills the grid from which TileOrigin
 * places single tiles.
 */
#include "CanvasLayout.h"

#include "model/Watermark.h"
#include "model/WatermarkKind.h"

#include <algorithm>
#include <cmath>

namespace CanvasLayout {

double PinnedOffset(int32_t pin, float fraction, double extent, double size)
{
    switch (pin) {
    case kPinFar: return extent - (fraction * extent + size);
    case kPinCentre: return (extent - size) * 0.5;
    default: return fraction * extent;
    }
}

float FractionFromOffset(int32_t pin, double offset, double extent, double size)
{
    if (extent == 0) return 0;
    // With the far pin, extent 100, offset 70 and size 20 give 0.1, which PinnedOffset turns back
    // into 70. A centred watermark gets its near-edge fraction, which PinnedOffset ignores.
    return float((pin == kPinFar ? extent - (offset + size) : offset) / extent);
}

bool HasNoLayer(int32_t type)
{
    return WatermarkKinds::Layout(type) == WatermarkLayout::None;
}

bool IsEffectivelyTiled(const Watermark& record)
{
    return record.tile && WatermarkKinds::IsTiledAsPattern(record.type);
}

bool IsBurnedInCover(const Watermark& record, bool isVideo)
{
    if (!WatermarkKinds::Draws(record.type, WatermarkDrawing::Cover)) return false;
    if (record.coverPlacement != 0) return true;
    return !isVideo && record.coverShape == 1 && std::fabs(record.angle) <= 0.001f &&
           std::fabs(record.imageScale - 1) <= 0.001f;
}

QSizeF PictureSize(float imageWidth, float imageHeight, float imageScale, double W, double H)
{
    if (imageWidth == 0) return QSizeF(0, 0);
    const double t = std::min(W, H) * imageScale;
    if (imageWidth > imageHeight) return QSizeF(t, t * imageHeight / imageWidth);
    return QSizeF(t * imageWidth / imageHeight, t);
}

float FontSize(float textFontSize, double W, double H)
{
    const double size = std::min(W, H) * textFontSize;
    if (!(size >= 1)) return 1; // not-a-number too
    return float(std::min(size, 4096.0));
}

float ConstrainedFontSize(float textFontSize, double W, double H)
{
    const double m = std::min(W, H);
    // The smaller of 4 / m and 0.01: m = 1000 gives 0.004 (4 points), m = 200 gives 0.01 (2
    // points). An m of 0 takes the second branch, so nothing is divided by zero.
    const float lower = 0.01 * m > 4 ? float(4 / m) : 0.01f;
    if (textFontSize < lower || textFontSize > 0.5f) return std::min(std::max(textFontSize, lower), 0.5f);
    return textFontSize;
}

float ShadowRadius(const QSizeF& layerSize)
{
    return std::max(0.5f, 0.01f * float(std::min(layerSize.width(), layerSize.height())));
}

QPointF TileGrid::TileOrigin(int row, int column) const
{
    const double shift = row % 2 == 0 ? 0.5 * pitchX : 0;
    return QPointF(column * pitchX + offsetX - shift, row * pitchY + offsetY);
}

TileGrid TileGeometry(double w, double h, float tileGap, float tileX0, float tileY0, double W, double H)
{
    TileGrid grid;
    grid.spacing = std::max((tileGap + 0.5) * w, (tileGap + 0.5) * h);
    grid.pitchX = std::ceil(w + grid.spacing);
    grid.pitchY = std::ceil(h + grid.spacing);
    grid.offsetX = std::ceil((tileX0 - 1) * grid.pitchX);
    grid.offsetY = std::ceil((tileY0 - 1) * grid.pitchY);
    if (grid.pitchX > 0 && grid.pitchY > 0) {
        // Rounds up for whole lengths: H = 100 with a pitch of 40 gives 3 rows.
        grid.rows = int((H - 1 + grid.pitchY) / grid.pitchY);
        grid.columns = int((W - 1 + grid.pitchX) / grid.pitchX);
    } else {
        // Drawing runs from 0 to rows + 1, so 0 would still draw two rows; -2 makes the range
        // empty.
        grid.rows = grid.columns = -2; // no pitch: nothing to draw
    }
    return grid;
}

int32_t AutoPin(int32_t pin, double start, double size, double origin, double extent)
{
    const double margin = 0.21 * extent;
    const double nearLimit = origin + margin;
    const double farLimit = origin + extent - margin;
    const double end = start + size;
    // Both ends are tested so that a watermark reaching into both margins keeps its pin. On an
    // axis from 0 to 100 the limits are 21 and 79: start 30 and size 55 end at 85, so near becomes
    // far.
    if (pin == kPinNear) return end > farLimit && start > nearLimit ? kPinFar : pin;
    // The centre pin comes here too, so it can turn near but not far.
    return start < nearLimit && end < farLimit ? kPinNear : pin;
}

} // namespace CanvasLayout
