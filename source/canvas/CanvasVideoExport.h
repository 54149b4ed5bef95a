#pragma once

#include "VideoFrameRenderer.h"

#include "core/KwService.h"

#include <functional>
#include <memory>

class CanvasView;
class KwLayer;
class Watermark;

// A video export on the canvas, from the export's worker thread (the main thread works too):
//
//   auto renderer = CanvasVideoExport::WatermarkVideoBegin(*gCanvasView);
//   for each decoded frame: renderer->WatermarkFrame(frame);   // premultiplied ARGB32, in place
//   CanvasVideoExport::WatermarkVideoEnd(*gCanvasView);        // always, also after a failure
//
// Between the two the canvas is in export mode: its watermark layers are off the screen and laid out for
// the working image, which the writer sets to the video's frame size.
class CanvasVideoExport
{
public:
    CanvasVideoExport() = delete;

    // Enters export mode and returns when every watermark layer has been rebuilt for the video's size;
    // the renderer draws them over the frames (through one overlay unless a watermark needs the frame).
    static std::unique_ptr<VideoFrameRenderer> WatermarkVideoBegin(CanvasView& view);
    // Leaves export mode and puts the layers back on the canvas for the screen.
    static void WatermarkVideoEnd(CanvasView& view);

    // How a cover layer that shows the pixels beneath it takes a frame before it is drawn over it, with a
    // copy of its record taken on the main thread (gCoverFrameRefresh).
    using CoverFrameRefresh = void (*)(KwLayer& coverLayer, const QImage& frame, const Watermark& record);
};

// The censor layer's redraw from a frame, installed by KwCanvas_Install; on its default covers are drawn
// as they are.
extern KwService<CanvasVideoExport::CoverFrameRefresh> gCoverFrameRefresh;
