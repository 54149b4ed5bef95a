#pragma once

#include "platform/KwLayer.h"
#include "platform/KwShapeLayer.h"

#include <memory>

// One entry of the canvas's layer list: a displayed watermark (by id) with its layer, the layer of its
// tiled rendering, its selection outline and whether the outline has flashed since it appeared. The
// list owns the three layers.
struct CanvasWatermark
{
    double watermarkId = 0;
    KwLayerRef layer;
    KwLayerRef tilesLayer;                        // tiled watermarks only
    std::shared_ptr<KwShapeLayer> selectionLayer; // during a drag only
    bool flashed = false;
};
