#pragma once

#include "core/KwGeometry.h"
#include "core/KwRichStr.h"
#include "platform/KwLayer.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdint>

class Watermark;
struct CanvasLayerKind;

// The layout of one watermark's layer over an image rectangle, as a function of a record and sizes:
// the canvas calls it with the store's record and its image view, an export's layer builder with its
// own copy of the record and the full photo's size. Nothing here reads the store, the canvas or any
// service, so it runs on whichever thread owns the layer.
namespace CanvasWatermarkLayout {

// A colour from record components, each clamped to 0..1.
QColor Rgba(float r, float g, float b, float a);

// The watermark's shadow (its colour, no offset) on a layer, or none.
void SetShadow(KwLayer& layer, bool on, const Watermark& record, float radius);

// Lays a layer over the whole image rectangle, upright, at the contents scale (the kind's own drawing
// is the caller's).
void FillImageRect(KwLayer& layer, const QRectF& rect, float contentsScale);

// Where the photo lies inside the picture an active crop makes, for a border to frame it: the source of
// the real size placed in the working size by the crop, scaled to the image rectangle. The image
// rectangle itself without a crop (null or invisible) or without usable sizes.
QRectF BorderRectInsideCrop(const QRectF& imageRect, const Watermark* crop, KwGSize realSize,
                            KwGSize workingSize);

// What a text or arc-text watermark's rich text is made from, read from its record and its final text
// (tokens expanded) for an image of W x H. A worker thread can make the same rich text from it
// (RichTextOf) while the record stays on the main thread.
struct TextSource
{
    QString fontName;
    float fontSize = 0;
    const char* letters = "R";
    QColor colour;
    bool arc = false; // an arc text: font and colour only
    int alignment = 0;
    float spacing = 0;
    float vSpacing = 1;
    QString text;
};
TextSource TextSourceOf(const Watermark& record, const QString& finalText, double W, double H);
// The rich text a layer is given (the font made afresh: any thread).
KwRichStr RichTextOf(const TextSource& source);

// A text or arc-text watermark: builds its rich text from the final text (tokens expanded) for an image
// of W x H, hands it to the layer through the kind and sets the layer's bounds (and a text's backdrop and
// corners). Answers the layer's size; (0, 0) without a layer. May write the record (the line spacing's
// unset value, an arc's radius clamp), which is why it takes the record the layer reads.
QSizeF LayOutText(KwLayer* layer, Watermark& record, const QString& finalText, double W, double H,
                  float contentsScale, const CanvasLayerKind* kind);

// What the layout of one watermark's layer needs besides its record.
struct KindLayoutInput
{
    QRectF imageRect;        // where the photo lies (points on screen, the photo's pixels in an export)
    QRectF frameRect;        // what a frame kind surrounds: the image rectangle inside an active crop
    float contentsScale = 1; // the layer's contents scale
    const CanvasLayerKind* layerKind = nullptr; // the layer's entry (its text and redraw calls), or null
    QString finalText;                          // a text kind's text, its tokens expanded
    bool keepTextSize = false;                  // a drag step: a text keeps the size its layer has
};

struct KindLayoutResult
{
    bool overPhoto = false; // the layer is laid over the photo and finished
    QSizeF size;            // a pinned kind's layer size, for PinnedFrame
};

// The per-kind step of a watermark's layout, the one the canvas and an export's layer builder share,
// chosen by the kind's layout in its descriptor (WatermarkKind::layout). A kind laid over the photo gets
// its frame, redraw, opacity, shadow and the geometry its record keeps (answers overPhoto); a pinned kind
// answers the size its layer takes (its text laid out, its picture sized) for the caller to place with
// PinnedFrame and ApplyBasics. A kind without a layer answers an empty result. The layer may be null.
KindLayoutResult LayOutKind(KwLayer* layer, Watermark& record, const KindLayoutInput& input);

// The frame of a watermark's layer of the size (w x h; 0 counts as 8) in the image rectangle, from its
// pins and fractions.
QRectF PinnedFrame(const Watermark& record, const QRectF& imageRect, double w, double h);

// The rotation by the record's angle and its flips (the flips first, in the layer's own space), about
// the layer's centre; the identity for a tiled watermark, whose tiles carry the turn.
QTransform Turn(const Watermark& record);
// Whether a layer of the kind is turned and flipped by its layer's transform: the pinned kinds (text and
// picture layouts; the kinds laid over the photo stay upright).
bool IsTurnedByTransform(int32_t type);

// The layer's look from its record: the turn and flips (unless turn is false or the watermark is tiled),
// opacity, shadow, and a vector picture's backdrop.
void ApplyBasics(KwLayer& layer, const Watermark& record, bool turn);

// ---- Tiles
// Readies the layer as the tile of a tiled watermark (upright, at the origin, without shadow, at its
// record's opacity) and draws it at the scale; null when it shows nothing.
QImage PrepareTile(KwLayer& layer, const Watermark& record, double scale);
// The tile cell of that tile for the target size (CanvasTileCell_Make).
QImage MakeTileCell(const QImage& tile, const Watermark& record, QSizeF tileSize, QSizeF target,
                    double scale);
// Shows the cell as the tiles layer's repeated background over the target rectangle.
void ApplyTiles(KwLayer& tiles, const Watermark& record, const QRectF& target, const QImage& cell,
                float contentsScale, float shadowRadius);

} // namespace CanvasWatermarkLayout
