#pragma once

#include "platform/KwLayer.h"

#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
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

// What a video export draws into each frame before the watermark layers: the covers on faces
// (VideoFrameCovers), which follow the faces from frame to frame.
class VideoFramePass
{
public:
    virtual ~VideoFramePass() = default;
    // Draws into the frame in place; false when it could not, and the frame must not go out.
    [[nodiscard]] virtual bool Draw(QImage& frame) = 0;
    // -2 once a face scan could not run; else how many faces the frames so far showed.
    virtual int64_t GetFaceScanCount() const = 0;
};

// Draws the active watermarks over decoded video frames on the export's worker thread. The layers are
// drawn once into an overlay of the frame's size, which is then blended into every frame in integer
// arithmetic; when a watermark depends on the frame's pixels (see NeedsDirectDrawing) every frame is
// drawn into directly instead. The layers must not change while frames are drawn; one renderer serves
// one thread at a time.
class VideoFrameRenderer
{
public:
    // The layers bottom-most first; direct: draw every layer into every frame. covers: the covers on faces,
    // drawn into every frame before the layers (they need every frame: direct must be set).
    VideoFrameRenderer(std::vector<VideoFrameLayer> layers, bool direct,
                       std::unique_ptr<VideoFramePass> covers = nullptr);
    ~VideoFrameRenderer();

    // Watermarks one frame in place. Frames are premultiplied ARGB32 (alpha in byte 3 of each pixel,
    // the layout of little-endian BGRA with alpha first); other formats are drawn into with a painter.
    // Frames come in the order they are shown.
    void WatermarkFrame(QImage& frame);
    // Draws the covers on faces and every layer into the frame.
    void WatermarkFrameDirect(QImage& frame);

    // Whether the covers on faces could not be drawn into a frame (a face scan could not run, or a cover
    // could not be drawn): that frame and every later one is not fit to go out, and the export fails.
    bool CoversFailed() const { return coversFailed; }
    // The covers on faces: -1 without any, -2 once a scan could not run, else how many faces the frames
    // so far showed.
    int64_t GetFaceScanCount() const;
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
    std::unique_ptr<VideoFramePass> covers;
    bool coversFailed = false;
    QImage overlay;
    int layerDrawCount = 0;
};
