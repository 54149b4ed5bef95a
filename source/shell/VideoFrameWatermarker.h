#pragma once

#include "media/KwVideoTranscoder.h"

#include <QtCore/QRect>
#include <QtGui/QImage>

#include <memory>
#include <optional>

class VideoFrameRenderer;

// Draws the canvas's watermarks over video frames as they are stored in the file. A frame that is shown
// turned (a phone's portrait video) gets them upright on the screen. When the renderer blends one overlay
// into every frame, the overlay is made once for the upright size, turned to the stored orientation, and
// only the part of the frame it covers needs to be drawn into; a renderer that draws into every frame gets
// the whole frame, turned upright and back.
class VideoFrameWatermarker
{
public:
    explicit VideoFrameWatermarker(VideoFrameRenderer& renderer);

    // Points the re-encoder's frame callbacks (overlay, region, frame) at the watermarker that watermarker
    // holds by the time the first frame arrives (the options' begin makes it).
    static void Connect(KwVideoTranscoder::Options* options,
                        const std::unique_ptr<VideoFrameWatermarker>& watermarker);

    // The part of a stored frame of that size the watermarks cover (empty: none), or nothing when every
    // frame must be drawn into whole. Makes the overlay.
    std::optional<QRect> Region(QSize storedSize, int rotation);
    // The watermarks as one picture for stored frames of that size: the overlay's covered part, its
    // top-left corner at origin in the frame; a null image when every frame must be drawn into. The
    // frame-sized pictures it was cut from are let go.
    QImage Overlay(QSize storedSize, int rotation, QPoint* origin);
    // Pixels of a stored frame (premultiplied ARGB32) whose top-left corner lies at origin in the frame
    // (the whole frame: origin 0, 0), drawn into in place; rotation is the clockwise angle (0, 90, 180,
    // 270) that shows the frame upright.
    void Watermark(QImage& pixels, QPoint origin, int rotation);

private:
    void MakeOverlay(QSize storedSize, int rotation);

    VideoFrameRenderer& renderer;
    QImage storedOverlay; // the overlay in the stored orientation
    int overlayRotation = 0;
    QImage overlayPart; // the overlay's part for the last origin and size
    QRect overlayPartRect;
};
