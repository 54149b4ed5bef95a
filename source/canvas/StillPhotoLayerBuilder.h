#pragma once

#include "StillPhotoRenderer.h"

#include <QtCore/QSizeF>

#include <vector>

// The watermark layers of an export, built on the exporting thread from a snapshot: the layers the canvas
// would show, laid out for the full photo with the canvas's own layout (CanvasWatermarkLayout) and layer
// classes, their pictures loaded from the records' copies. The canvas and its layers are never touched,
// and the GUI thread never waits for the export.

// Takes the snapshot of what an export of the current photo needs, on the main thread: copies of the
// active records (picture sizes made known first), the canvas's stacking order, the working, real and
// canvas sizes, whether the item is a video, and the texts with their tokens expanded for the current
// item.
StillPhotoSnapshot StillPhotoLayerBuilder_TakeSnapshot();

// Makes the layers of a snapshot's drawn watermarks for a photo of the size (pixels), bottom first:
// the StillPhotoLayerBuilder that StillPhotoRenderer::RenderPhoto takes. Skips the kinds without a layer
// and the covers that the photo pass burns in. Any thread; the layers belong to the calling thread.
std::vector<StillPhotoLayer> StillPhotoLayerBuilder_Build(const StillPhotoSnapshot& snapshot,
                                                          QSizeF photoSize);
