#include "CanvasVideoExport.h"

#include "CensorWatermarkLayer.h"
#include "StillPhotoLayerBuilder.h"

std::unique_ptr<VideoFrameRenderer>
CanvasVideoExport::MakeRenderer(std::shared_ptr<const StillPhotoSnapshot> snapshot, QSize frameSize)
{
    std::vector<VideoFrameLayer> layers;
    if (!snapshot) return std::make_unique<VideoFrameRenderer>(std::move(layers), false);
    for (const StillPhotoLayer& entry : StillPhotoLayerBuilder_Build(*snapshot, QSizeF(frameSize))) {
        VideoFrameLayer item{entry.tilesLayer ? entry.tilesLayer : entry.layer, {}};
        if (!item.layer || !entry.record) continue;
        // A cover draws nothing until it is given the pixels beneath it: every frame (the record lives in
        // the snapshot the closure keeps).
        if (auto cover = std::dynamic_pointer_cast<CensorWatermarkLayer>(entry.layer)) {
            const Watermark* record = entry.record;
            item.refreshFromFrame = [cover, record, snapshot](const QImage& frame) {
                cover->UpdateForVideoFrameImage(frame, record);
            };
        }
        layers.push_back(std::move(item));
    }
    // Crops and filters are applied to the frame by the writer, but still need each frame drawn anew.
    const bool direct = VideoFrameRenderer::NeedsDirectDrawing(snapshot->records);
    return std::make_unique<VideoFrameRenderer>(std::move(layers), direct);
}
