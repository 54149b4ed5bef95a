/*
 * Draws watermark layers over video frames in one of two ways. In overlay mode the layers are
 * drawn once into a transparent image of the frame's size, which is kept and blended into each
 * following frame until the size changes. In direct mode each frame gets its face covers first and
 * the layers on top. The direct routine also fills the overlay, so both modes share one way of
 * drawing layers.
 */
#include "VideoFrameRenderer.h"

#include "model/Watermark.h"
#include "model/WatermarkKind.h"
#include "platform/KwLayerRenderer.h"

#include <QtGui/QPainter>

#include <cstdint>
#include <cstring>

namespace {

// RGB32 pixels are opaque, so their colour bytes read the same as premultiplied ones and the blend
// needs no second path.
bool IsBlendable(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
}

} // namespace

// Covers force direct mode, because a kept overlay could not follow faces from frame to frame. The
// header declares direct before covers, so direct tests faceCovers before it is moved from;
// swapping those members would break the test.
VideoFrameRenderer::VideoFrameRenderer(std::vector<VideoFrameLayer> frameLayers, bool drawDirect,
                                       std::unique_ptr<VideoFramePass> faceCovers)
    : layers(std::move(frameLayers)), direct(drawDirect || faceCovers), covers(std::move(faceCovers))
{}

VideoFrameRenderer::~VideoFrameRenderer() = default;

int64_t VideoFrameRenderer::GetFaceScanCount() const
{
    return covers ? covers->GetFaceScanCount() : -1;
}

bool VideoFrameRenderer::NeedsDirectDrawing(const std::vector<Watermark>& activeRecords)
{
    for (const Watermark& entry : activeRecords) {
        const Watermark* record = &entry;
        if (WatermarkKinds::Draws(record->type, WatermarkDrawing::Crop) ||
            WatermarkKinds::Draws(record->type, WatermarkDrawing::Filter))
            return true;
        if (record->blendMode >= 1 && record->blendMode <= 3) return true;
        if (WatermarkKinds::Draws(record->type, WatermarkDrawing::Cover) &&
            (record->coverPlacement != 0 || record->coverFillMode == 1 || record->coverFillMode == 2))
            return true;
    }
    return false;
}

bool VideoFrameRenderer::BlendOverlay(QImage& frame, const QImage& overlay)
{
    if (frame.size() != overlay.size() || frame.isNull() || !IsBlendable(frame) ||
        overlay.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int width = frame.width();
    for (int y = 0; y < frame.height(); ++y) {
        // Each row by its own row length; a frame over the decoder's memory keeps its stride.
        uint8_t* f = frame.scanLine(y);
        const uint8_t* o = overlay.constScanLine(y);
        for (int x = 0; x < width; ++x, f += 4, o += 4) {
            // Bytes in memory: B, G, R, A on little-endian machines; A, R, G, B on big-endian ones.
            const uint32_t pixel = *reinterpret_cast<const uint32_t*>(o);
            const uint32_t a = pixel >> 24;
            if (a == 0) continue;
            const uint32_t n = 255 - a;
            const uint32_t framePixel = *reinterpret_cast<const uint32_t*>(f);
            // Adding 127 rounds the division to the nearest value: a = 128 over an opaque pixel
            // gives n = 127 and 128 + (255 × 127 + 127) / 255 = 128 + 127 = 255, so an opaque
            // frame stays opaque.
            uint32_t out = (a + ((framePixel >> 24) * n + 127) / 255) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t c =
                    (((framePixel >> shift) & 0xff) * n + 127) / 255 + ((pixel >> shift) & 0xff);
                // The cap keeps a sum above 255 from carrying into the next channel's bits.
                out |= (c > 255 ? 255 : c) << shift;
            }
            std::memcpy(f, &out, 4);
        }
    }
    return true;
}

void VideoFrameRenderer::WatermarkFrameDirect(QImage& frame)
{
    if (frame.isNull()) return;
    ++layerDrawCount;
    // The covers on faces are part of the picture the watermarks are drawn over, as on a photo.
    if (covers && (coversFailed || !covers->Draw(frame))) {
        coversFailed = true;
        return;
    }
    // The covers that sample the frame see it as it was before any watermark was drawn.
    QImage snapshot;
    for (const VideoFrameLayer& item : layers) {
        if (!item.refreshFromFrame) continue;
        // One deep copy, taken before the painter opens, serves all layers that sample the frame;
        // without such a layer the copy is saved.
        if (snapshot.isNull()) snapshot = frame.copy();
        break;
    }
    QPainter painter(&frame);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    for (const VideoFrameLayer& item : layers) {
        if (!item.layer) continue;
        if (item.refreshFromFrame) item.refreshFromFrame(snapshot);
        const bool hidden = item.layer->IsHidden();
        // A hidden layer is drawn all the same: it is shown for this render and its flag put back
        // afterwards.
        if (hidden) item.layer->SetHidden(false);
        KwLayerRenderer::Render(painter, *item.layer);
        if (hidden) item.layer->SetHidden(true);
    }
}

void VideoFrameRenderer::ReleaseOverlay()
{
    overlay = QImage();
}

void VideoFrameRenderer::WatermarkFrame(QImage& frame)
{
    if (direct) {
        WatermarkFrameDirect(frame);
        return;
    }
    const QSize size = frame.size();
    if (!overlay.isNull() && overlay.size() != size && !size.isEmpty()) ReleaseOverlay();
    if (overlay.isNull()) {
        if (size.isEmpty()) {
            WatermarkFrameDirect(frame);
            return;
        }
        overlay = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (overlay.isNull()) { // out of memory: draw into the frame itself
            WatermarkFrameDirect(frame);
            return;
        }
        overlay.fill(Qt::transparent);
        WatermarkFrameDirect(overlay);
    }
    if (BlendOverlay(frame, overlay)) return;
    // A frame in another pixel format: the painter blends it.
    if (frame.size() == overlay.size()) {
        QPainter painter(&frame);
        painter.drawImage(0, 0, overlay);
    }
}
