/*
 * Draws a shadow under arbitrary painting by collecting that painting in an offscreen layer first.
 * The constructor works out which device pixels can be touched and sets the layer's painter up to
 * accept the target's coordinates; End then makes the shadow from the finished layer and draws the
 * shadow and the layer onto the target.
 */
#include "KwShadow.h"

#include "platform/KwLayerRenderer.h"

#include <QtGui/QPaintDevice>

#include <algorithm>
#include <cmath>
#include <vector>

KwShadowLayer::KwShadowLayer(QPainter* target, QPointF offset, qreal blur, const QColor& color, QRectF area)
    : target_(target), offset_(offset), blur_(blur), color_(color)
{
    if (!target_ || !target_->isActive()) return;
    const QSize deviceSize = KwLayerRenderer::DevicePixelSize(target_->device());
    if (deviceSize.isEmpty()) return;
    const QRect device(QPoint(0, 0), deviceSize);
    const QTransform toDevice = target_->deviceTransform();
    QRect wanted = device;
    if (area.isValid() && !area.isEmpty()) {
        const int grow = KwShadow_Margin(blur) + 1;
        // Capped before the conversion, as a huge offset would not fit an int.
        const int moveX = int(std::ceil(std::min<qreal>(std::fabs(offset.x()), 1e6)));
        const int moveY = int(std::ceil(std::min<qreal>(std::fabs(offset.y()), 1e6)));
        const QRectF mapped = toDevice.mapRect(area);
        // A mapped area that is not finite or is too large for integer arithmetic is ignored, and
        // the layer covers the whole device.
        if (std::isfinite(mapped.x()) && std::isfinite(mapped.y()) && std::isfinite(mapped.width()) &&
            std::isfinite(mapped.height()) && mapped.width() < 1e7 && mapped.height() < 1e7 &&
            std::fabs(mapped.x()) < 1e7 && std::fabs(mapped.y()) < 1e7) {
            wanted =
                mapped.toAlignedRect().adjusted(-grow - moveX, -grow - moveY, grow + moveX, grow + moveY);
        }
    }
    deviceArea_ = wanted & device;
    if (deviceArea_.isEmpty()) return;
    layer_ = QImage(deviceArea_.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer_.isNull()) return;
    layer_.fill(Qt::transparent);
    if (!painter_.begin(&layer_)) {
        layer_ = QImage();
        return;
    }
    painter_.setRenderHints(target_->renderHints());
    // Moves the device area's corner to the layer's origin: with the area at (100, 50), device
    // point (110, 60) lands on layer pixel (10, 10).
    painter_.setTransform(toDevice * QTransform::fromTranslate(-deviceArea_.x(), -deviceArea_.y()));
    active_ = true;
}

KwShadowLayer::~KwShadowLayer()
{
    End();
}

QPainter* KwShadowLayer::GetPainter()
{
    return active_ ? &painter_ : target_;
}

void KwShadowLayer::End()
{
    if (!active_) return;
    // Cleared first, so that a second End, such as the destructor's, does nothing.
    active_ = false;
    painter_.end();
    const QImage shadow = KwShadow_MakeShadowImage(layer_, blur_, color_);
    const int margin = KwShadow_Margin(blur_);
    const qreal ratio = target_->device() ? target_->device()->devicePixelRatioF() : 1.0;

    target_->save();
    // Draw in device pixels.
    target_->setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    target_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!shadow.isNull()) {
        target_->drawImage(
            QPointF(deviceArea_.x() - margin + offset_.x(), deviceArea_.y() - margin + offset_.y()), shadow);
    }
    target_->drawImage(QPointF(deviceArea_.topLeft()), layer_);
    target_->restore();
    layer_ = QImage();
}
