#pragma once

#include "platform/KwLayer.h"

#include <QtGui/QImage>

#include <functional>
#include <mutex>
#include <vector>

class Watermark;

// One watermark layer as a video export draws it over every frame.
struct VideoFrameLayer
{
    // Drawn as the canvas shows it: at its position, with its transform (rotation and flips).
    KwLayerRef layer;
    // Covers that show the pixels beneath them (blur, pixelate, faces found in the frame) get every frame
    // before they are drawn over it.
    std::function<void(const QImage& frame)> refreshFromFrame;
};

// Draws the active watermarks over decoded video frames on the export's worker thread. The layers are
// drawn once into an overlay of the frame's size, which is then blended into every frame in integer
// arithmetic; when a watermark depends on the frame's pixels (see NeedsDirectDrawing) every frame is
// drawn into directly instead. The layers must not change while frames are drawn; one renderer serves
// one thread at a time.
class VideoFrameRenderer
{
public:
    // The layers bottom-most first; direct: draw every layer into every frame.
    VideoFrameRenderer(std::vector<VideoFrameLayer> layers, bool direct);

    // Watermarks one frame in place. Frames are premultiplied ARGB32 (alpha in byte 3 of each pixel,
    // the layout of little-endian BGRA with alpha first); other formats are drawn into with a painter.
    void WatermarkFrame(QImage& frame);
    // Draws every layer into the frame.
    void WatermarkFrameDirect(QImage& frame);
    // Forgets the overlay (the next frame builds a new one).
    void ReleaseOverlay();

    bool IsDirect() const { return direct; }
    // How many times the layers have been drawn (into an overlay or a frame).
    int GetLayerDrawCount() const { return layerDrawCount; }
    const QImage& GetOverlay() const { return overlay; }

    // True when any active record (copies: an export's snapshot) needs the frame's pixels: crops and
    // filters (applied to the frame by the writer), blend modes 1 to 3, and covers that are placed on
    // faces, blur or pixelate.
    static bool NeedsDirectDrawing(const std::vector<Watermark>& activeRecords);
    // Premultiplied source-over of the overlay onto the frame, both premultiplied ARGB32 of one size:
    // with a the overlay's alpha and n = 255 - a, each colour byte becomes (frame × n + 127) / 255 +
    // overlay and the alpha a + (frame alpha × n + 127) / 255; pixels with a = 0 are left alone.
    // False (the frame untouched) when the sizes or formats do not match.
    static bool BlendOverlay(QImage& frame, const QImage& overlay);

private:
    std::vector<VideoFrameLayer> layers;
    bool direct = false;
    QImage overlay;
    int layerDrawCount = 0;
};
