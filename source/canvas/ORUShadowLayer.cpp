#include "ORUShadowLayer.h"

#include "platform/KwShadowImage.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The most pixels one effect picture may hold (each of its three working pictures is this large).
constexpr qreal kMaxPixels = 16.0 * 1024 * 1024;

QImage NewPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) image.fill(Qt::transparent);
    return image;
}

// A clear picture with the drawing, if any, painted into it at the scale; null when it cannot be made.
QImage PaintedPicture(int width, int height, qreal scale, const std::function<void(QPainter&)>& draw)
{
    QImage image = NewPicture(width, height);
    if (image.isNull() || !draw) return image;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    draw(painter);
    return image;
}

// Draws the shadow of the source (tinted by the colour) moved by the offset, then the source itself,
// into the target; both pictures have the target's size.
void DrawWithShadow(QImage& target, const QImage& source, QPointF offset, qreal blur, const QColor& color)
{
    const QImage shadow = KwShadow_MakeShadowImage(source, blur, color);
    const int margin = KwShadow_Margin(blur);
    QPainter painter(&target);
    if (!shadow.isNull()) painter.drawImage(offset - QPointF(margin, margin), shadow);
    painter.drawImage(0, 0, source);
}

// Keeps the picture only where the mask covers it (by the mask's alpha).
void ClipTo(QImage& picture, const QImage& mask)
{
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
}

} // namespace

QColor ORUShadowSettings::GetInsideColor() const
{
    return insideShadowColor.isValid() ? insideShadowColor : QColor::fromRgbF(0, 0, 0, 0.75f);
}

QColor ORUShadowSettings::GetOutsideColor() const
{
    return outsideShadowColor.isValid() ? outsideShadowColor : QColor::fromRgbF(1, 1, 1, 0.4f);
}

QImage ORUShadow_MakeMask(const QImage& content, bool clipForAnyAlpha)
{
    if (content.isNull()) return QImage();
    const QImage source = content.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage mask(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull()) return mask;
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(in[x]);
            const int alpha = clipForAnyAlpha ? (a <= 1 ? 255 : 0) : 255 - a;
            out[x] = qRgba(0, 0, 0, alpha); // black: the premultiplied form is the same
        }
    }
    return mask;
}

QImage ORUShadow_Render(const ORUShadowSettings& settings, const QSizeF& size, qreal scale,
                        const std::function<void(QPainter&)>& drawContent,
                        const std::function<void(QPainter&)>& drawShadowedRegion)
{
    if (!(scale > 0) || !(size.width() > 0) || !(size.height() > 0)) return QImage();
    const int width = int(std::ceil(size.width() * scale - 1e-6));
    const int height = int(std::ceil(size.height() * scale - 1e-6));
    if (width <= 0 || height <= 0 || qreal(width) * height > kMaxPixels * 1.01) return QImage();

    // The content, and its mask: the outside of the content.
    const QImage content = PaintedPicture(width, height, scale, drawContent);
    if (content.isNull()) return content;
    const QImage mask = ORUShadow_MakeMask(content, settings.clipForAnyAlpha);
    QImage result = NewPicture(width, height);
    if (mask.isNull() || result.isNull()) return QImage();

    // The outer shadow is the content's shadow; only outside the content unless the content is drawn too.
    {
        QImage outer = NewPicture(width, height);
        if (outer.isNull()) return outer;
        const QSizeF offset = settings.GetOutsideSize() * scale;
        DrawWithShadow(outer, content, QPointF(offset.width(), offset.height()),
                       settings.GetOutsideRadius() * scale, settings.GetOutsideColor());
        if (!settings.drawOriginalImage) ClipTo(outer, mask);
        QPainter(&result).drawImage(0, 0, outer);
    }
    // The inner shadow is the shadow of the outside falling into the content.
    {
        QImage inner = PaintedPicture(width, height, scale, drawShadowedRegion);
        if (inner.isNull()) return inner;
        const QSizeF offset = settings.GetInsideSize() * scale;
        DrawWithShadow(inner, mask, QPointF(offset.width(), offset.height()),
                       settings.GetInsideRadius() * scale, settings.GetInsideColor());
        ClipTo(inner, content);
        QPainter(&result).drawImage(0, 0, inner);
    }
    return result;
}

qreal ORUShadow_DrawingScale(const QPainter& painter, const QSizeF& size, qreal contentsScale)
{
    qreal scale = std::isfinite(contentsScale) && contentsScale > 0 ? contentsScale : 1;
    const qreal device = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    if (std::isfinite(device) && device > scale) scale = device;
    const qreal area = size.width() * size.height();
    if (area > 0 && area * scale * scale > kMaxPixels) scale = std::sqrt(kMaxPixels / area);
    return scale;
}

void ORUShadow_DrawLayer(QPainter& painter, const KwLayer& layer, const ORUShadowSettings& settings,
                         const std::function<void(QPainter&)>& drawContent,
                         const std::function<void(QPainter&)>& drawShadowedRegion)
{
    const QRectF bounds = layer.GetBounds();
    const QSizeF size(std::ceil(bounds.width()), std::ceil(bounds.height()));
    if (!(size.width() > 0) || !(size.height() > 0)) return;
    const qreal scale = ORUShadow_DrawingScale(painter, size, layer.GetContentsScale());
    const QImage picture = ORUShadow_Render(
        settings, size, scale,
        [&](QPainter& content) {
            content.translate(-bounds.topLeft());
            if (drawContent) drawContent(content);
        },
        [&](QPainter& region) {
            region.translate(-bounds.topLeft());
            if (drawShadowedRegion) drawShadowedRegion(region);
        });
    if (!picture.isNull()) painter.drawImage(QRectF(bounds.topLeft(), size), picture);
}
