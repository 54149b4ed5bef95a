/*
 * Turns a watermark record and an image rectangle into layer geometry, look and content.
 * LayOutKind comes first: it finishes the kinds that lie over the photo, while for text and
 * pictures it gives a size that the caller passes to PinnedFrame and then ApplyBasics. A tiled
 * watermark goes through PrepareTile, MakeTileCell and ApplyTiles instead, the picture of one step
 * feeding the next. Nothing is kept between calls, but LayOutKind and LayOutText write to the
 * record they are given. Shadow radii and corners come from the layer's bounds, so the bounds have
 * to be set before the look.
 */
#include "CanvasWatermarkLayout.h"

#include "CanvasLayerKinds.h"
#include "CanvasLayout.h"
#include "CanvasTileCell.h"

#include "core/KwRichStr.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwSystemFonts.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"
#include "platform/KwLayerRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

// Any value other than 1 to 3, including an unset 0, falls back to natural alignment.
int RichAlignment(int32_t textAlignment)
{
    switch (textAlignment) {
    case 1: return KW_ALIGN_LEFT;
    case 2: return KW_ALIGN_RIGHT;
    case 3: return KW_ALIGN_CENTER;
    default: return KW_ALIGN_NATURAL;
    }
}

// The answers are string literals, so the pointer a TextSource keeps stays valid when the source
// moves to another thread.
const char* StyleLetters(const Watermark& record)
{
    if (record.textFontBold && record.textFontItalic) return "BI";
    if (record.textFontBold) return "B";
    if (record.textFontItalic) return "I";
    return "R";
}

} // namespace

namespace CanvasWatermarkLayout {

QColor Rgba(float r, float g, float b, float a)
{
    // The finite test comes first because clamp would let a NaN through. So 1.7 becomes 1 and -0.2
    // becomes 0, while NaN and both infinities become 0.
    const auto unit = [](float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; };
    return QColor::fromRgbF(unit(r), unit(g), unit(b), unit(a));
}

void SetShadow(KwLayer& layer, bool on, const Watermark& record, float radius)
{
    // Switching off only zeroes the opacity; the old colour and radius stay on the layer without
    // showing.
    if (!on) {
        layer.SetShadowOpacity(0);
        return;
    }
    // The layer's shadow opacity is simply on; the strength of the shadow comes from shadowK, the
    // alpha of its colour.
    layer.SetShadowOpacity(1);
    layer.SetShadowOffset(QSizeF(0, 0));
    layer.SetShadowColor(Rgba(record.shadowR, record.shadowG, record.shadowB, record.shadowK));
    layer.SetShadowRadius(radius);
}

void FillImageRect(KwLayer& layer, const QRectF& rect, float contentsScale)
{
    // The transform is cleared before the frame is set, so that the rectangle is applied to an
    // upright layer and not to a turned one.
    layer.SetTransform(QTransform());
    layer.SetContentsScale(contentsScale);
    layer.SetFrame(rect);
}

QRectF BorderRectInsideCrop(const QRectF& imageRect, const Watermark* crop, KwGSize realSize,
                            KwGSize workingSize)
{
    // Written as a negated comparison so that a NaN opacity also counts as no crop; the size test
    // below works the same way.
    if (!crop || !(crop->opacity > 0)) return imageRect;
    const float workW = workingSize.width, workH = workingSize.height;
    if (!(realSize.width > 0 && realSize.height > 0 && workW > 0 && workH > 0)) return imageRect;
    KwGSize working{workW, workH};
    const KwGRect placed = KwBitmap::FitImage(realSize, working, BITMAP_FIT_ZOOM,
                                              KwGPoint{crop->sizeDx, crop->sizeDy}, crop->sizeZoom);
    // A crop zoomed in places the photo beyond the working area; only the part inside it can be
    // framed.
    const QRectF inside = QRectF(placed).intersected(QRectF(0, 0, workW, workH));
    // A sliver of one working unit or less is no use to a border, so the whole image rectangle is
    // framed instead.
    if (inside.isEmpty() || !(inside.width() > 1) || !(inside.height() > 1)) return imageRect;
    // Example: an image rectangle of 400 x 300 at (10, 20) and a working size of 800 x 600 give a
    // scale of 0.5. A photo part of 640 x 480 at (80, 60) then becomes 320 x 240 at (50, 50).
    const double sx = imageRect.width() / workW, sy = imageRect.height() / workH;
    return QRectF(imageRect.x() + inside.x() * sx, imageRect.y() + inside.y() * sy, inside.width() * sx,
                  inside.height() * sy);
}

TextSource TextSourceOf(const Watermark& record, const QString& finalText, double W, double H)
{
    TextSource source;
    source.fontName = record.textFontName.GetQString();
    source.fontSize = CanvasLayout::FontSize(record.textFontSize, W, H);
    source.letters = StyleLetters(record);
    // The text colour is opaque here; the record's opacity is applied to the whole layer by
    // ApplyBasics or ApplyTiles.
    source.colour = Rgba(record.colorR, record.colorG, record.colorB, 1);
    source.arc = WatermarkKinds::Draws(record.type, WatermarkDrawing::ArcText);
    source.alignment = RichAlignment(record.textAlignment);
    source.spacing = record.textArcSpacing;
    // An unset spacing of 0 reads as 1 without touching the record, which is const here;
    // LayOutText stores the 1.
    source.vSpacing = record.textVSpacing == 0 ? 1 : record.textVSpacing;
    source.text = finalText;
    return source;
}

KwRichStr RichTextOf(const TextSource& source)
{
    const QFont font = gSystemFonts.CreateFont(source.fontName, source.fontSize, source.letters);
    KwRichStr rich(source.text, font, source.colour);
    // An arc text leaves before alignment and spacing are set, so those fields of the source have
    // no effect on its rich text.
    if (source.arc) return rich;
    rich.SetAlignment(source.alignment);
    rich.SetSpacing(source.spacing);
    rich.SetVSpacing(source.vSpacing);
    return rich;
}

QSizeF LayOutText(KwLayer* layer, Watermark& record, const QString& finalText, double W, double H,
                  float contentsScale, const CanvasLayerKind* kind)
{
    // Transform and scale are set before the text is handed over, so the kind measures it on an
    // upright layer at its final contents scale.
    if (layer) {
        layer->SetTransform(QTransform());
        layer->SetContentsScale(contentsScale);
    }
    const TextSource source = TextSourceOf(record, finalText, W, H);
    const KwRichStr rich = RichTextOf(source);

    // For an arc the size the kind answers becomes the bounds unchanged: no minimum, no extra
    // height, no backdrop. Without a layer or a text call it is (0, 0).
    if (source.arc) {
        const QSizeF size = layer && kind && kind->setText
                                ? kind->setText(*layer, rich, KW_ALIGN_NATURAL, record)
                                : QSizeF(0, 0);
        if (layer) layer->SetBounds(QRectF(QPointF(0, 0), size));
        return size;
    }

    // This write happens even without a layer, so the record gets its spacing either way.
    if (record.textVSpacing == 0) record.textVSpacing = 1;
    if (!layer) return QSizeF(0, 0);
    const QSizeF preferred =
        kind && kind->setText ? kind->setText(*layer, rich, source.alignment, record) : QSizeF();
    layer->SetBackgroundColor(Rgba(record.colorR2, record.colorG2, record.colorB2, record.opacity2));
    // Both sides are at least 1, then the height gains 2. A preferred size of 100 x 18 gives
    // bounds of 100 x 20 and a corner radius of 2; with no text call the invalid default size
    // gives 1 x 3.
    const double w = std::max(1.0, preferred.width());
    const double h = std::max(1.0, preferred.height()) + 2;
    layer->SetBounds(QRectF(0, 0, w, h));
    layer->SetCornerRadius(0.1 * std::min(w, h));
    // The redraw comes last, once text, bounds and backdrop are all in place.
    if (kind && kind->update) kind->update(*layer);
    return layer->GetBounds().size();
}

KindLayoutResult LayOutKind(KwLayer* layer, Watermark& record, const KindLayoutInput& input)
{
    KindLayoutResult result;
    const double W = input.imageRect.width(), H = input.imageRect.height();
    // The kinds over the whole photo take its size into their record; without a size (no photo shown
    // yet) their record stays as it is.
    const bool hasPhotoSize = W > 0 && H > 0;
    // Lays the layer over a rectangle, upright, and lets a layer that draws itself draw anew.
    const auto fill = [&](const QRectF& rect) {
        FillImageRect(*layer, rect, input.contentsScale);
        if (input.layerKind && input.layerKind->update) input.layerKind->update(*layer);
    };
    // Each case over the photo writes its record before it tests the layer, so a null layer still
    // brings the record up to date. They call fill first because the shadow radius is read from
    // the bounds it sets.
    switch (WatermarkKinds::Layout(record.type)) {
    case WatermarkLayout::None: break;
    case WatermarkLayout::Text:
        if (input.keepTextSize)
            result.size = layer ? layer->GetBounds().size() : QSizeF();
        else
            result.size =
                LayOutText(layer, record, input.finalText, W, H, input.contentsScale, input.layerKind);
        break;
    case WatermarkLayout::Picture:
        // The layer is not touched here; the size follows from the record's picture size and scale
        // and the image rectangle.
        result.size =
            CanvasLayout::PictureSize(record.imageWidth, record.imageHeight, record.imageScale, W, H);
        break;
    case WatermarkLayout::FrameInsideCrop:
        result.overPhoto = true;
        if (hasPhotoSize) {
            // A frame always sits upright at the origin, so any angle or offset left in the record
            // is dropped. Its stored size is that of the frame rectangle, which can be smaller
            // than the photo under a crop.
            record.angle = 0;
            record.x = record.y = 0;
            record.imageWidth = float(input.frameRect.width());
            record.imageHeight = float(input.frameRect.height());
        }
        if (!layer) break;
        fill(input.frameRect);
        layer->SetOpacity(record.opacity);
        // A frame with a shadow radius of its own draws its shadow into its pieces.
        SetShadow(*layer, record.shadow && record.borderShadowRadius < 0, record,
                  CanvasLayout::ShadowRadius(layer->GetBounds().size()));
        break;
    case WatermarkLayout::OverPhoto:
        result.overPhoto = true;
        if (hasPhotoSize) {
            record.angle = 0;
            record.x = record.y = 0;
            record.imageWidth = float(W);
            record.imageHeight = float(H);
        }
        if (!layer) break;
        fill(input.imageRect);
        layer->SetOpacity(record.opacity);
        SetShadow(*layer, record.shadow, record, CanvasLayout::ShadowRadius(layer->GetBounds().size()));
        break;
    case WatermarkLayout::RegionsOverPhoto:
        // Unlike the two cases above, angle and position are left in the record. The layer itself
        // stays fully opaque and gets no shadow here, so the record's opacity is not applied
        // through it.
        result.overPhoto = true;
        if (hasPhotoSize) {
            record.imageWidth = float(W);
            record.imageHeight = float(H);
        }
        if (!layer) break;
        fill(input.imageRect);
        layer->SetOpacity(1);
        break;
    }
    return result;
}

QRectF PinnedFrame(const Watermark& record, const QRectF& imageRect, double w, double h)
{
    const double W = imageRect.width(), H = imageRect.height();
    // The offsets are worked out with the size as given; 0 is replaced by 8 only afterwards, so an
    // empty layer is pinned as a point and then gets a frame of 8 x 8 from there.
    const double xp = CanvasLayout::PinnedOffset(record.horPosPin, record.x, W, w);
    const double yp = CanvasLayout::PinnedOffset(record.verPosPin, record.y, H, h);
    if (w == 0) w = 8;
    if (h == 0) h = 8;
    return QRectF(imageRect.x() + xp, imageRect.y() + yp, w, h);
}

QTransform Turn(const Watermark& record)
{
    QTransform transform;
    if (!CanvasLayout::IsEffectivelyTiled(record)) {
        // QTransform applies the later call to a point first, hence rotate before scale. With a
        // horizontal flip and 90 degrees, (1, 0) goes to (-1, 0) and then to (0, -1).
        transform.rotateRadians(record.angle * kRadiansPerDegree);
        transform.scale(record.hFlip ? -1 : 1, record.vFlip ? -1 : 1);
    }
    return transform;
}

bool IsTurnedByTransform(int32_t type)
{
    const WatermarkLayout layout = WatermarkKinds::Layout(type);
    return layout == WatermarkLayout::Text || layout == WatermarkLayout::Picture;
}

void ApplyBasics(KwLayer& layer, const Watermark& record, bool turn)
{
    // With turn false the present transform is left alone, not reset.
    if (turn) layer.SetTransform(Turn(record));
    layer.SetOpacity(record.opacity);
    SetShadow(layer, record.shadow, record, CanvasLayout::ShadowRadius(layer.GetBounds().size()));
    if (WatermarkKinds::Draws(record.type, WatermarkDrawing::ClipArt)) {
        if (record.opacity3 > 0) {
            layer.SetBackgroundColor(Rgba(record.colorR3, record.colorG3, record.colorB3, record.opacity3));
            const QSizeF size = layer.GetBounds().size();
            layer.SetCornerRadius(0.1 * std::min(size.width(), size.height()));
        } else {
            // The invalid colour removes a backdrop set earlier, when opacity3 was still above 0.
            layer.SetBackgroundColor(QColor());
        }
    }
}

QImage PrepareTile(KwLayer& layer, const Watermark& record, double scale)
{
    layer.SetTransform(QTransform());
    layer.SetOpacity(record.opacity);
    // The shadow is left out of the tile because ApplyTiles puts it on the layer that shows the
    // whole pattern.
    layer.SetShadowOpacity(0);
    const QSizeF tileSize = layer.GetBounds().size();
    layer.SetFrame(QRectF(QPointF(0, 0), tileSize));
    return KwLayerRenderer::RenderToImage(layer, scale);
}

QImage MakeTileCell(const QImage& tile, const Watermark& record, QSizeF tileSize, QSizeF target, double scale)
{
    // The grid depends on the target size too, so a new target needs a new cell even when the tile
    // is the same. The angle is handed to the cell because Turn gives a tiled layer no rotation.
    const CanvasLayout::TileGrid grid =
        CanvasLayout::TileGeometry(tileSize.width(), tileSize.height(), record.tileGap, record.tileX0,
                                   record.tileY0, target.width(), target.height());
    return CanvasTileCell_Make(tile, grid, tileSize.width(), tileSize.height(), record.angle, scale);
}

void ApplyTiles(KwLayer& tiles, const Watermark& record, const QRectF& target, const QImage& cell,
                float contentsScale, float shadowRadius)
{
    tiles.SetFrame(target);
    tiles.SetContentsScale(contentsScale);
    // Old contents are removed so that only the repeated pattern shows.
    tiles.SetContents(QImage());
    tiles.SetBackgroundPattern(cell);
    tiles.SetOpacity(record.opacity);
    tiles.SetHidden(false);
    // The radius comes from the caller, since this layer's own bounds span the whole target and
    // say nothing about the size of one tile.
    SetShadow(tiles, record.shadow, record, shadowRadius);
}

} // namespace CanvasWatermarkLayout
