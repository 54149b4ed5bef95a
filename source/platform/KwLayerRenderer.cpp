/*
 * Paints a layer tree depth first: each layer is drawn straight through the painter or, when it
 * needs treating as one unit, into a picture that is then put on the device. RenderTree makes that
 * choice. DrawLayer paints a layer's own look and calls RenderTree for its sublayers, so groups
 * nest. RenderGroup works out which device pixels are visible, and DrawGroupPicture fills only
 * those, applying mask and shadow but leaving the layer's opacity to RenderGroup. Prepare runs
 * DrawGroupPicture ahead of time, and its result is used only while the painter's state still
 * matches exactly.
 */
#include "KwLayerRenderer.h"

#include "KwShadowImage.h"

#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Declared early because RenderTree and DrawLayer call each other. Only the outermost layer is
// given a prepared picture; sublayers and masks use the null default.
void RenderTree(QPainter& painter, const KwLayer& layer, const QTransform& place,
                const KwLayerRenderer::Prepared* prepared = nullptr);

// Sublayers bottom first: by z position, ties in list order.
std::vector<const KwLayer*> ZOrdered(const KwLayer& layer)
{
    std::vector<const KwLayer*> order;
    order.reserve(layer.GetSublayers().size());
    for (const KwLayerRef& sub : layer.GetSublayers()) order.push_back(sub.get());
    // The sort must be stable: layers of equal z position keep their list order, so the later one
    // is painted on top.
    std::stable_sort(order.begin(), order.end(), [](const KwLayer* a, const KwLayer* b) {
        return a->GetZPosition() < b->GetZPosition();
    });
    return order;
}

// The room a shadow of the radius (in the superlayer's units) takes beyond what casts it.
qreal ShadowReach(qreal radius)
{
    return 2 * radius + 1;
}

// The part of the layer's coordinates that its drawing, its sublayers and their shadows may touch.
QRectF SubtreeExtent(const KwLayer& layer)
{
    const QRectF bounds = layer.GetBounds();
    // DrawLayer clips drawing and sublayers to the bounds here, so nothing below needs measuring.
    if (layer.GetMasksToBounds()) return bounds;
    QRectF extent = bounds.united(layer.GetDrawingExtent());
    for (const KwLayerRef& sub : layer.GetSublayers()) {
        // RenderTree skips the same layers, so they must not enlarge the offscreen pictures.
        if (sub->IsHidden() || sub->GetOpacity() <= 0) continue;
        // The sublayer's extent is in its own coordinates and is mapped into this layer's. Shadow
        // offset and radius are already in this layer's units, so they are applied after the
        // mapping.
        QRectF frame = sub->GetTransformToSuperlayer().mapRect(SubtreeExtent(*sub));
        if (sub->HasShadow()) {
            const qreal reach = ShadowReach(sub->GetShadowRadius());
            const QSizeF offset = sub->GetShadowOffset();
            // With offset (0, -3) and radius 3 the reach is 7, so a frame spanning y 0 to 10 grows
            // to -10 to 14.
            frame |= frame.translated(offset.width(), offset.height()).adjusted(-reach, -reach, reach, reach);
        }
        extent |= frame;
    }
    return extent;
}

// The radius is limited to half the shorter side: 30 on a 100 x 20 rectangle becomes 10. Zero or
// less gives square corners.
QPainterPath BoundsShape(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    radius = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (radius > 0)
        path.addRoundedRect(rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}

// The layer's own look and its sublayers, the painter in the layer's coordinates.
void DrawLayer(QPainter& painter, const KwLayer& layer)
{
    const QRectF bounds = layer.GetBounds();
    const QPainterPath shape = BoundsShape(bounds, layer.GetCornerRadius());
    const QColor background = layer.GetBackgroundColor();
    if (background.isValid() && background.alpha() > 0) painter.fillPath(shape, background);
    const QImage& pattern = layer.GetBackgroundPattern();
    if (!pattern.isNull()) {
        QBrush tiles(pattern); // a texture brush honours the picture's device pixel ratio
        // Without this shift the tiles would start at the layer's coordinate origin, not at the
        // corner of its bounds.
        tiles.setTransform(QTransform::fromTranslate(bounds.x(), bounds.y()));
        painter.fillPath(shape, tiles);
    }

    painter.save();
    // Intersecting keeps the clip set by layers further up; replacing it would let sublayers show
    // outside them.
    if (layer.GetMasksToBounds()) painter.setClipPath(shape, Qt::IntersectClip);
    if (!layer.GetContents().isNull()) painter.drawImage(layer.GetContentsRect(), layer.GetContents());
    // The inner save keeps pen, transform or clip changes made by Draw from reaching the
    // sublayers.
    painter.save();
    layer.Draw(painter);
    painter.restore();
    for (const KwLayer* sub : ZOrdered(layer)) RenderTree(painter, *sub, sub->GetTransformToSuperlayer());
    // The clip ends here, so the border is stroked over the sublayers and is not cut by the
    // bounds' shape.
    painter.restore();

    const qreal width = layer.GetBorderWidth();
    const QColor border = layer.GetBorderColor();
    if (width > 0 && border.isValid() && border.alpha() > 0 && !bounds.isEmpty()) {
        // A stroke is centred on its path, so the path is inset by half the width to keep the
        // border inside the bounds. Width 4 gives an inset of 2 and covers 0 to 4. The corner
        // radius shrinks by the same half, so the outer edge keeps the layer's radius.
        const qreal half = std::min({width, bounds.width(), bounds.height()}) / 2;
        painter.save();
        painter.setPen(QPen(border, 2 * half, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(BoundsShape(bounds.adjusted(half, half, -half, -half),
                                     std::max<qreal>(0, layer.GetCornerRadius() - half)));
        painter.restore();
    }
}

QImage NewPicture(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is blended into
    // it. An empty size or a failed allocation gives a null picture, which callers check.
    if (!image.isNull()) image.fill(Qt::transparent);
    return image;
}

// These effects act on the layer and its sublayers as a whole. Painting each part at half opacity,
// for instance, would let overlapping parts show through one another.
bool DrawsOffscreen(const KwLayer& layer)
{
    return layer.GetOpacity() < 1 || layer.HasShadow() || layer.GetMask();
}

// A layer with opacity below 1, a shadow or a mask, drawn into a picture of the device pixels it may
// touch (visible, of a device whose transform from the placing space is outer), masked and put over its
// shadow: its origin in device pixels. Null when there is nothing to draw.
QImage DrawGroupPicture(const KwLayer& layer, const QTransform& place, const QTransform& outer,
                        const QRect& visible, QPainter::RenderHints hints, QPoint* origin)
{
    const QTransform device = place * outer; // the layer's coordinates to device pixels
    const QRectF extent = device.mapRect(SubtreeExtent(layer));
    QPointF offset;
    qreal blur = 0;
    int margin = 0;
    QRectF area = extent;
    const bool shadow = layer.HasShadow();
    if (shadow) {
        const QSizeF given = layer.GetShadowOffset();
        // Subtracting the mapped origin drops the translation and leaves a pure vector: at scale
        // 2, (0, -3) becomes (0, -6) wherever the layer is placed.
        offset = outer.map(QPointF(given.width(), given.height())) - outer.map(QPointF(0, 0));
        // The root of the determinant is the mean scale, so the blur is even in both directions:
        // scales of 2 and 8 give 4.
        blur = layer.GetShadowRadius() * std::sqrt(std::abs(outer.determinant()));
        margin = KwShadow_Margin(blur);
        area |= extent.translated(offset).adjusted(-margin, -margin, margin, margin);
    }
    const QRect pixels = area.toAlignedRect() & visible;
    if (pixels.isEmpty()) return QImage();
    // What casts a shadow into the visible part may lie outside it.
    QRect source = pixels;
    // Goes back from shadow pixels to what casts them, hence the negated offset. The margin covers
    // the blur and the extra pixel the rounding of the offset.
    if (shadow)
        source |=
            pixels.translated(-offset.toPoint()).adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1);
    source &= extent.toAlignedRect();
    if (source.isEmpty() && !shadow) return QImage();

    // Moves the source's corner to pixel (0, 0) of the picture. Content, mask and shadow path all
    // use this transform, so they line up pixel for pixel.
    const QTransform toSource = device * QTransform::fromTranslate(-source.x(), -source.y());
    QImage content = NewPicture(source.size());
    if (content.isNull()) return QImage();
    {
        // The block ends the painter before the picture is returned or blurred.
        QPainter draw(&content);
        draw.setRenderHints(hints);
        draw.setTransform(toSource);
        DrawLayer(draw, layer);
        if (const KwLayerRef& mask = layer.GetMask()) {
            QImage coverage = NewPicture(source.size());
            if (!coverage.isNull()) {
                QPainter maskPainter(&coverage);
                maskPainter.setRenderHints(hints);
                maskPainter.setTransform(toSource);
                RenderTree(maskPainter, *mask, mask->GetTransformToSuperlayer());
            }
            // The coverage is already in the picture's pixels, so it is drawn untransformed.
            // DestinationIn then multiplies the content by the coverage's alpha and ignores its
            // colour.
            draw.resetTransform();
            draw.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            draw.drawImage(0, 0, coverage);
        }
    }
    *origin = source.topLeft();
    if (!shadow) return content;
    QImage caster = content;
    if (!layer.GetShadowPath().isEmpty()) {
        caster = NewPicture(source.size());
        if (!caster.isNull()) {
            QPainter draw(&caster);
            draw.setRenderHints(hints);
            draw.setTransform(toSource);
            // Any opaque colour would do, since only the caster's alpha is read when the shadow is
            // made.
            draw.fillPath(layer.GetShadowPath(), Qt::black);
        }
    }
    QColor tint = layer.GetShadowColor();
    tint.setAlphaF(float(tint.alphaF() * layer.GetShadowOpacity()));
    const QImage cast = KwShadow_MakeShadowImage(caster, blur, tint);
    // Lets go of the caster before the result is allocated. With a shadow path this frees a whole
    // picture; otherwise the content still shares it.
    caster = QImage();
    QImage result = NewPicture(pixels.size());
    if (result.isNull()) return QImage();
    QPainter compose(&result);
    // The shadow picture is larger than the source by the margin on each side. With source (10,
    // 10), pixels (4, 2), offset (0, -6) and margin 10 it lands at (-4, -8), and the part outside
    // is cut.
    compose.drawImage(QPointF(source.topLeft() - pixels.topLeft()) + offset - QPointF(margin, margin), cast);
    compose.drawImage(source.topLeft() - pixels.topLeft(), content);
    compose.end();
    *origin = pixels.topLeft();
    return result;
}

// A group layer (DrawsOffscreen) drawn through its picture onto the painter's device at its opacity; the
// picture prepared for the painter's state when there is one.
void RenderGroup(QPainter& painter, const KwLayer& layer, const QTransform& place,
                 const KwLayerRenderer::Prepared* prepared)
{
    const QTransform outer = painter.deviceTransform(); // the placing space to device pixels
    // Where the device's pixels lie in device space: a widget painted into its window's backing store
    // starts at its offset in the window, which the painter applies past its world transform.
    QPoint deviceOrigin(0, 0);
    bool invertible = false;
    const QTransform world = painter.worldTransform().inverted(&invertible);
    // Undoing the world transform leaves only what the painter applies after it. If the world
    // transform cannot be inverted, the origin stays (0, 0).
    if (invertible) deviceOrigin = (world * outer).map(QPointF(0, 0)).toPoint();
    QRect visible(deviceOrigin, KwLayerRenderer::DevicePixelSize(painter.device()));
    // The clip rectangle is in the painter's logical coordinates, so it is mapped to device pixels
    // before the intersection.
    if (painter.hasClipping()) visible &= outer.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (visible.isEmpty()) return;

    QPoint origin;
    QImage result;
    // Every input of DrawGroupPicture is compared, because a picture made for another transform or
    // clip would be misplaced or incomplete. A matching picture that is null means there is
    // nothing to draw.
    if (prepared && prepared->layer == &layer && prepared->place == place && prepared->outer == outer &&
        prepared->visible == visible && prepared->hints == painter.renderHints()) {
        result = prepared->picture;
        origin = prepared->origin;
    } else {
        result = DrawGroupPicture(layer, place, outer, visible, painter.renderHints(), &origin);
    }
    if (result.isNull()) return;

    painter.save();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    painter.resetTransform();
    // Multiplied, not replaced: a painter already at 0.5 and a layer at 0.5 give 0.25.
    painter.setOpacity(painter.opacity() * layer.GetOpacity());
    result.setDevicePixelRatio(ratio);
    // The painter still scales by the pixel ratio after the reset, so the position is divided by
    // it: at ratio 2, origin (30, 50) less (10, 10) becomes (10, 20).
    painter.drawImage(QPointF(origin - deviceOrigin) / ratio, result);
    painter.restore();
}

// The layer in the painter's coordinates mapped by place.
void RenderTree(QPainter& painter, const KwLayer& layer, const QTransform& place,
                const KwLayerRenderer::Prepared* prepared)
{
    if (layer.IsHidden() || layer.GetOpacity() <= 0) return;
    if (DrawsOffscreen(layer)) {
        RenderGroup(painter, layer, place, prepared);
        return;
    }
    painter.save();
    // Combining puts place before the painter's current transform, so nested layers accumulate
    // their placement.
    painter.setTransform(place, true);
    DrawLayer(painter, layer);
    painter.restore();
}

} // namespace

namespace KwLayerRenderer {

void Render(QPainter& painter, const KwLayer& layer, const Prepared* prepared)
{
    if (!painter.isActive()) return;
    RenderTree(painter, layer, layer.GetTransformToSuperlayer(), prepared);
}

Prepared Prepare(const KwLayer& layer, const QTransform& deviceTransform, const QRect& visible,
                 QPainter::RenderHints hints)
{
    Prepared prepared;
    // The layer stays null here, so Render finds no match and draws in the usual way.
    if (layer.IsHidden() || layer.GetOpacity() <= 0 || !DrawsOffscreen(layer) || visible.isEmpty())
        return prepared;
    prepared.layer = &layer;
    prepared.place = layer.GetTransformToSuperlayer();
    prepared.outer = deviceTransform;
    prepared.visible = visible;
    prepared.hints = hints;
    prepared.picture =
        DrawGroupPicture(layer, prepared.place, deviceTransform, visible, hints, &prepared.origin);
    return prepared;
}

void RenderInContext(QPainter& painter, const KwLayer& layer)
{
    if (!painter.isActive()) return;
    // The identity replaces the layer's own placement, while going through RenderTree keeps its
    // opacity, shadow and mask.
    RenderTree(painter, layer, QTransform());
}

QRectF GetRenderExtent(const KwLayer& layer)
{
    QRectF extent = SubtreeExtent(layer);
    if (layer.HasShadow()) {
        const qreal reach = ShadowReach(layer.GetShadowRadius());
        const QSizeF offset = layer.GetShadowOffset();
        // SubtreeExtent leaves out the layer's own shadow, so it is added here, cast by the shadow
        // path when there is one.
        const QRectF cast = layer.GetShadowPath().isEmpty() ? extent : layer.GetShadowPath().boundingRect();
        extent |= cast.translated(offset.width(), offset.height()).adjusted(-reach, -reach, reach, reach);
    }
    return extent;
}

QImage RenderToImage(const KwLayer& layer, qreal scale)
{
    const QRectF bounds = layer.GetBounds();
    // Written as a negation so that a NaN scale is refused too.
    if (bounds.isEmpty() || !(scale > 0)) return QImage();
    // Rounded up so that a partly covered last pixel is kept: 10.2 points at scale 2 give 21
    // pixels.
    const QSize size(int(std::ceil(bounds.width() * scale)), int(std::ceil(bounds.height() * scale)));
    QImage image = NewPicture(size);
    if (image.isNull()) return image;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    painter.translate(-bounds.topLeft());
    RenderInContext(painter, layer);
    return image;
}

QSize DevicePixelSize(const QPaintDevice* device)
{
    // The invalid size makes the visible rectangle in RenderGroup empty, so nothing is drawn.
    if (!device) return QSize();
    // A QImage reports its width and height in pixels already; multiplying by the ratio would
    // count it twice.
    if (device->devType() == QInternal::Image) return static_cast<const QImage*>(device)->size();
    const qreal ratio = device->devicePixelRatioF();
    return QSize(int(std::ceil(device->width() * ratio)), int(std::ceil(device->height() * ratio)));
}

} // namespace KwLayerRenderer
