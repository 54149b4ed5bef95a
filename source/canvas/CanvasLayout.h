#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <cstdint>

class Watermark;

// The arithmetic of the watermark layout, apart from any layer: pins, sizes, font sizes, tiles and the
// automatic pins. Lengths are points of the image rectangle (W x H), positions relative to its top-left.
namespace CanvasLayout {

// Pins of an axis: measured from the far edge (right, bottom), centred, or from the near edge (any other
// value; 3 is the near edge's own number).
inline constexpr int32_t kPinFar = 1;
inline constexpr int32_t kPinCentre = 2;
inline constexpr int32_t kPinNear = 3;

// The offset of a watermark of the size from the near edge of an axis of the extent, for its pin and
// fraction.
double PinnedOffset(int32_t pin, float fraction, double extent, double size);
// The fraction that puts a watermark of the size at the offset (the far pin measures from the far edge;
// every other pin from the near one). An extent of 0 gives 0.
float FractionFromOffset(int32_t pin, double offset, double extent, double size);

// The kinds that have no canvas layer (hidden text, metadata, export options, crop, filter).
bool HasNoLayer(int32_t type);
// Tiled for drawing: the tile flag, and a kind that can tile (not a border, not one without a layer).
bool IsEffectivelyTiled(const Watermark& record);
// A cover that the photo pass draws into the pixels: automatic placement (on photos and on video frames,
// so that a face gets the same cover in both), or, on a still photo, a plain rectangle neither turned nor
// scaled. Other covers on video are layers.
bool IsBurnedInCover(const Watermark& record, bool isVideo);

// A picture watermark's size: its longer side is imageScale times the shorter side of the image;
// empty while the picture's size is unknown (imageWidth 0).
QSizeF PictureSize(float imageWidth, float imageHeight, float imageScale, double W, double H);
// The point size of a text watermark's font: the fraction of the image's shorter side, 1 to 4096.
float FontSize(float textFontSize, double W, double H);
// A text watermark's font-size fraction brought into its range for the image: from 4 points (or 0.01
// when that is smaller than 4 points) up to 0.5.
float ConstrainedFontSize(float textFontSize, double W, double H);
// The radius of a watermark's shadow: 1 % of the shorter side of its layer, at least 0.5.
float ShadowRadius(const QSizeF& layerSize);

// The tiles of a tiled watermark: a w x h tile repeated with spacing on rows shifted by half a pitch.
struct TileGrid
{
    double spacing = 0;
    double pitchX = 0, pitchY = 0;
    double offsetX = 0, offsetY = 0;
    int rows = 0, columns = 0; // drawn: rows 0 to rows + 1, columns 0 to columns + 1
    // The top-left corner of tile (row, column).
    QPointF TileOrigin(int row, int column) const;
};
TileGrid TileGeometry(double w, double h, float tileGap, float tileX0, float tileY0, double W, double H);

// Automatic pins: the pin an axis takes once the watermark, spanning [start, start + size) on an axis of
// the image that begins at origin and is extent long, has been dragged near the other edge. The margin
// is 21 % of the extent; the answer is the pin itself when nothing changes.
int32_t AutoPin(int32_t pin, double start, double size, double origin, double extent);

} // namespace CanvasLayout
