#pragma once

#include "StillPhotoRenderer.h"
#include "VideoFrameRenderer.h"

#include <QtCore/QSize>

#include <memory>

// The watermark layers of a video export, built on the export's worker from a snapshot taken on the main
// thread (StillPhotoLayerBuilder_TakeSnapshot, with the main page's image size set to the frames' size):
//
//   auto snapshot = std::make_shared<const StillPhotoSnapshot>(...);      // main thread
//   auto renderer = CanvasVideoExport::MakeRenderer(snapshot, frameSize);  // the worker
//   for each decoded frame: renderer->WatermarkFrame(frame);              // premultiplied ARGB32, in place
//
// The layers are the still export's (StillPhotoLayerBuilder_Build) for the frame size; the renderer owns
// them and keeps the snapshot they draw from. Neither the store nor the canvas nor its screen layers are
// touched, so the canvas keeps showing the watermarks while the export runs.
class CanvasVideoExport
{
public:
    CanvasVideoExport() = delete;

    // Any thread; the layers belong to the calling thread. Covers on faces are drawn into each frame first
    // (VideoFrameCovers); other covers are redrawn from each frame before they are drawn over it; the
    // renderer draws into every frame when a record needs the frame's pixels.
    static std::unique_ptr<VideoFrameRenderer>
    MakeRenderer(std::shared_ptr<const StillPhotoSnapshot> snapshot, QSize frameSize);
};
