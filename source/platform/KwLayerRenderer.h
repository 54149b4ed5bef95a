#pragma once

#include "KwLayer.h"

class QPaintDevice;
class QPainter;

// Draws layer trees into a painter: the host widget on screen, a QImage for a still export, a video
// frame. The painter's own transform, clipping and device pixel ratio are honoured; layers that need a
// picture of their own (opacity below 1, a shadow or a mask) are drawn offscreen at the device's
// resolution, only over the part of the device they may touch.
namespace KwLayerRenderer {

// Draws the layer as its superlayer shows it: the painter is in the superlayer's coordinates.
void Render(QPainter& painter, const KwLayer& layer);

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
