#pragma once

#include "KwLayer.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

class QPaintDevice;

// Draws layer trees into a painter: the host widget on screen, a QImage for a still export, a video
// frame. The painter's own transform, clipping and device pixel ratio are honoured; layers that need a
// picture of their own (opacity below 1, a shadow or a mask) are drawn offscreen at the device's
// resolution, only over the part of the device they may touch.
namespace KwLayerRenderer {

// A layer drawn offscreen (opacity below 1, a shadow or a mask) drawn ahead of time, for a painter in a
// known state: Render given it then only puts the picture on the device.
struct Prepared
{
    const KwLayer* layer = nullptr; // null: nothing was prepared
    QTransform place;               // the layer's transform to its superlayer when it was drawn
    QTransform outer;               // the painter's device transform it was drawn for
    QRect visible;                  // the device pixels the painter may touch (its clip)
    QPainter::RenderHints hints;
    QImage picture; // null when the layer draws nothing there
    QPoint origin;  // the picture's place in device pixels
};

// Draws the layer as its superlayer shows it: the painter is in the superlayer's coordinates. prepared,
// when given, is the layer's picture drawn ahead: used when it was drawn for this layer, its present
// transform and the painter's present state (device transform, clip and hints), else the layer is drawn
// as without it.
void Render(QPainter& painter, const KwLayer& layer, const Prepared* prepared = nullptr);

// Draws ahead of time what Render would draw offscreen for the layer (nothing for a layer drawn straight
// onto the device), for a painter whose device transform, visible device pixels (its device's rect within
// its clip) and hints will be these. The layer must not change before it is rendered.
Prepared Prepare(const KwLayer& layer, const QTransform& deviceTransform, const QRect& visible,
                 QPainter::RenderHints hints);

// Draws the layer in its own coordinates (its position and transform ignored), with its sublayers,
// opacity, shadow and mask.
void RenderInContext(QPainter& painter, const KwLayer& layer);

// The part of the layer's own coordinates that drawing it may touch: its bounds, drawing, sublayers and
// their shadows, and its own shadow.
QRectF GetRenderExtent(const KwLayer& layer);

// A picture of the layer in its own coordinates: the bounds at the scale (pixels per point), premultiplied
// ARGB; null when the bounds are empty or the picture cannot be allocated.
QImage RenderToImage(const KwLayer& layer, qreal scale = 1);

// The device's size in device pixels: a QImage's own size, else its size times its pixel ratio rounded
// up; empty for no device.
QSize DevicePixelSize(const QPaintDevice* device);

} // namespace KwLayerRenderer
