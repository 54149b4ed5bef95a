#include "CanvasVideoExport.h"

#include "CanvasLayout.h"
#include "CensorWatermarkLayer.h"
#include "StillPhotoLayerBuilder.h"
#include "VideoFrameCovers.h"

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
    // Covers on faces have no layer: they are drawn into each frame, on the faces followed through the
    // video, as the photo export draws them.
    std::vector<PhotoRedaction> onFaces;
    for (const Watermark& record : snapshot->records)
        if (record.selected && CanvasLayout::IsBurnedInCover(record, true))
            onFaces.push_back(PhotoRedaction::FromRecord(record));
    std::unique_ptr<VideoFrameCovers> covers;
    if (!onFaces.empty()) covers = std::make_unique<VideoFrameCovers>(std::move(onFaces));
    // Crops and filters are applied to the frame by the writer, but still need each frame drawn anew.
    const bool direct = VideoFrameRenderer::NeedsDirectDrawing(snapshot->records);
    return std::make_unique<VideoFrameRenderer>(std::move(layers), direct, std::move(covers));
}
