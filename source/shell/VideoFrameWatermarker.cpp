/*
 * Fits watermarks drawn upright onto video frames stored at another angle. Region and Overlay both
 * build a frame-sized overlay through MakeOverlay: Region keeps it for later Watermark calls,
 * while Overlay hands out a cut copy and drops it. Watermark blends the kept overlay or lets the
 * renderer draw into the frame. The overlay, its angle and its last cut part are shared without a
 * lock, so calls on one object must not overlap.
 */
#include "VideoFrameWatermarker.h"

#include "canvas/VideoFrameRenderer.h"

#include <QtGui/QTransform>

#include <algorithm>
#include <cstring>

namespace {

// The % operator keeps the sign, so -90 stays -90 after the first step; adding 360 makes it 270.
// Likewise 450 becomes 90.
int Normalised(int rotation)
{
    return ((rotation % 360) + 360) % 360;
}

// The smallest rectangle that holds every pixel with some alpha.
QRect Covered(const QImage& overlay)
{
    // The edges start inside out, so the first covered pixel sets all four; right still at -1
    // means there was none.
    int left = overlay.width(), top = overlay.height(), right = -1, bottom = -1;
    for (int y = 0; y < overlay.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(overlay.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < overlay.width(); ++x)
            if (row[x] >> 24) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// Only a reference is kept, so the renderer must outlive this object.
VideoFrameWatermarker::VideoFrameWatermarker(VideoFrameRenderer& renderer) : renderer(renderer) {}

// The callbacks capture the caller's unique_ptr itself, which may still be empty here. It must be
// filled before the first callback runs and outlive the last.
void VideoFrameWatermarker::Connect(KwVideoTranscoder::Options* options,
                                    const std::unique_ptr<VideoFrameWatermarker>& watermarker)
{
    options->overlay = [&watermarker](QSize storedSize, int rotation, QPoint* origin) {
        return watermarker->Overlay(storedSize, rotation, origin);
    };
    options->region = [&watermarker](QSize storedSize, int rotation) {
        return watermarker->Region(storedSize, rotation);
    };
    options->frame = [&watermarker](QImage& pixels, QPoint origin, int rotation, QString*) {
        watermarker->Watermark(pixels, origin, rotation);
        return true;
    };
}

void VideoFrameWatermarker::MakeOverlay(QSize storedSize, int rotation)
{
    // Stored frames of 1920x1080 shown at 90 or 270 degrees are drawn as 1080x1920, then turned
    // back below.
    const QSize upright = rotation % 180 ? storedSize.transposed() : storedSize;
    // The overlay over a transparent frame is the overlay itself.
    QImage clear(upright, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds arbitrary memory, which would otherwise be blended into the frames.
    clear.fill(Qt::transparent);
    renderer.WatermarkFrame(clear);
    if (rotation) {
        QTransform back;
        back.rotate(-rotation);
        clear = clear.transformed(back).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    storedOverlay = clear;
    overlayRotation = rotation;
    // A part cut from the previous overlay could have the same rectangle and be reused by mistake
    // in Watermark.
    overlayPart = QImage();
    overlayPartRect = QRect();
}

std::optional<QRect> VideoFrameWatermarker::Region(QSize storedSize, int rotation)
{
    if (renderer.IsDirect()) return std::nullopt;
    MakeOverlay(storedSize, Normalised(rotation));
    return Covered(storedOverlay);
}

QImage VideoFrameWatermarker::Overlay(QSize storedSize, int rotation, QPoint* origin)
{
    if (renderer.IsDirect()) return QImage();
    MakeOverlay(storedSize, Normalised(rotation));
    const QRect covered = Covered(storedOverlay);
    *origin = covered.topLeft();
    // Nothing covered: a transparent picture, which leaves the frames as they are.
    QImage part =
        covered.isEmpty() ? QImage(2, 2, QImage::Format_ARGB32_Premultiplied) : storedOverlay.copy(covered);
    if (covered.isEmpty()) {
        part.fill(Qt::transparent);
        *origin = QPoint(0, 0);
    }
    storedOverlay = QImage();
    overlayPart = QImage();
    overlayPartRect = QRect();
    renderer.ReleaseOverlay();
    return part;
}

void VideoFrameWatermarker::Watermark(QImage& pixels, QPoint origin, int rotation)
{
    rotation = Normalised(rotation);
    const bool blend = !renderer.IsDirect() && pixels.format() == QImage::Format_ARGB32_Premultiplied;
    if (blend && (origin != QPoint(0, 0) || rotation != 0 || !storedOverlay.isNull())) {
        // While the angle matches and the piece lies inside, the kept overlay serves frame after
        // frame without a new drawing.
        if (storedOverlay.isNull() || overlayRotation != rotation ||
            !QRect(QPoint(0, 0), storedOverlay.size()).contains(QRect(origin, pixels.size())))
            MakeOverlay(origin == QPoint(0, 0) ? pixels.size() : storedOverlay.size(), rotation);
        const QRect part(origin, pixels.size());
        if (part == QRect(QPoint(0, 0), storedOverlay.size())) {
            VideoFrameRenderer::BlendOverlay(pixels, storedOverlay);
            return;
        }
        // Frames that pass the same rectangle, say 400x100 at (1500, 960), share one cut.
        if (overlayPartRect != part) {
            overlayPart = storedOverlay.copy(part);
            overlayPartRect = part;
        }
        VideoFrameRenderer::BlendOverlay(pixels, overlayPart);
        return;
    }
    if (rotation == 0) {
        renderer.WatermarkFrame(pixels);
        return;
    }
    QTransform toUpright;
    toUpright.rotate(rotation);
    QImage shown = pixels.transformed(toUpright).convertToFormat(pixels.format());
    renderer.WatermarkFrame(shown);
    const QImage back = shown.transformed(toUpright.inverted()).convertToFormat(pixels.format());
    if (back.size() != pixels.size()) return;
    // The two images may pad their rows differently, so only the pixel bytes are copied, row by
    // row: 7680 for 1920 pixels of 32 bits.
    const size_t rowBytes = size_t(pixels.width()) * size_t(pixels.depth() / 8);
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(pixels.scanLine(y), back.constScanLine(y), rowBytes);
}
