#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "platform/KwShadowImage.h"

// Drop shadows: what is drawn into a shadow layer is put onto its target with a blurred, tinted copy
// of its coverage beneath it, moved by an offset. Offset and blur are in pixels of the target's device;
// the blur is the length over which a hard edge fades out (a Gaussian of standard deviation blur / 2,
// made of three box passes), so a blur of 0 gives a hard shadow.
//
// The layer is an image over the part of the target's device that the drawing may touch (the area
// given, in the target's coordinates, widened by the blur and the offset, within the device). Its
// painter draws in the target's coordinates, with the target's render hints; clipping of the target
// applies when the layer is put onto it.
//
// A layer belongs to the thread of its target painter. The target must stay active until End.
class KwShadowLayer
{
public:
    // Begins a layer over the target. An empty or invalid area means the whole device. A target
    // without a device, or a layer that cannot be allocated, leaves the layer inactive: GetPainter
    // then answers the target itself and End does nothing, so drawing still happens, without shadow.
    KwShadowLayer(QPainter* target, QPointF offset, qreal blur, const QColor& color, QRectF area = QRectF());
    // Ends the layer when End has not been called.
    ~KwShadowLayer();
    KwShadowLayer(const KwShadowLayer&) = delete;
    KwShadowLayer& operator=(const KwShadowLayer&) = delete;

    // The painter to draw into: the layer's, or the target when the layer is inactive.
    QPainter* GetPainter();
    bool IsActive() const { return active_; }
    // Puts the shadow and then the layer's content onto the target (normal blending). Once only.
    void End();

private:
    QPainter* target_ = nullptr;
    QPointF offset_;
    qreal blur_ = 0;
    QColor color_;
    QRect deviceArea_; // the layer's place on the target's device
    QImage layer_;
    QPainter painter_;
    bool active_ = false;
};
