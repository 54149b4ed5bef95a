#include "VideoFrameWatermarker.h"

#include "canvas/VideoFrameRenderer.h"

#include <QtGui/QTransform>

#include <cstring>

VideoFrameWatermarker::VideoFrameWatermarker(VideoFrameRenderer& renderer) : renderer(renderer) {}

void VideoFrameWatermarker::Watermark(QImage& frame, int rotation)
{
    rotation = ((rotation % 360) + 360) % 360;
    if (rotation == 0) {
        renderer.WatermarkFrame(frame);
        return;
    }
    QTransform toUpright;
    toUpright.rotate(rotation);
    const QSize upright = rotation % 180 ? frame.size().transposed() : frame.size();

    if (!renderer.IsDirect() && frame.format() == QImage::Format_ARGB32_Premultiplied) {
        if (turnedOverlay.isNull() || turnedRotation != rotation || turnedOverlay.size() != frame.size()) {
            // The overlay over a transparent frame is the overlay itself.
            QImage clear(upright, QImage::Format_ARGB32_Premultiplied);
            clear.fill(Qt::transparent);
            renderer.WatermarkFrame(clear);
            turnedOverlay =
                clear.transformed(toUpright.inverted()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            turnedRotation = rotation;
        }
        VideoFrameRenderer::BlendOverlay(frame, turnedOverlay);
        return;
    }

    QImage shown = frame.transformed(toUpright).convertToFormat(frame.format());
    renderer.WatermarkFrame(shown);
    const QImage back = shown.transformed(toUpright.inverted()).convertToFormat(frame.format());
    if (back.size() != frame.size()) return;
    const size_t rowBytes = size_t(frame.width()) * size_t(frame.depth() / 8);
    for (int y = 0; y < frame.height(); ++y) std::memcpy(frame.scanLine(y), back.constScanLine(y), rowBytes);
}
