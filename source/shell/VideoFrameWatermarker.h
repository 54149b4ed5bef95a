#pragma once

#include <QtGui/QImage>

class VideoFrameRenderer;

// Draws the canvas's watermarks over video frames as they are stored in the file. A frame that is shown
// turned (a phone's portrait video) gets them upright on the screen: the overlay, made once for the
// upright size, is turned to the stored orientation and blended in; a renderer that draws into every
// frame gets the frame turned upright and back.
class VideoFrameWatermarker
{
public:
    explicit VideoFrameWatermarker(VideoFrameRenderer& renderer);

    // The frame as stored (premultiplied ARGB32), drawn into in place; rotation is the clockwise angle
    // (0, 90, 180, 270) that shows it upright.
    void Watermark(QImage& frame, int rotation);

private:
    VideoFrameRenderer& renderer;
    QImage turnedOverlay;
    int turnedRotation = 0;
};
