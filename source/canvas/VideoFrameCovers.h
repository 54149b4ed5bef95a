#pragma once

#include "StillPhotoRenderer.h"
#include "VideoFrameRenderer.h"

#include "redaction/VideoFaceTracker.h"

#include <QtGui/QImage>

#include <cstdint>
#include <vector>

// The covers a video export draws into each frame before the watermark layers: the automatic covers, on
// the faces a VideoFaceTracker follows through the video, drawn exactly as the photo export draws them
// (StillPhotoRenderer::DrawCovers), so that a face gets the same cover in a photo and in every frame of a
// video of it. Frames come in the order they are shown, upright, on one thread.
class VideoFrameCovers : public VideoFramePass
{
public:
    explicit VideoFrameCovers(std::vector<PhotoRedaction> covers,
                              VideoFaceTracker::Cadence cadence = VideoFaceTracker::Cadence());

    // Covers the faces of the frame in place. False when the faces could not be found (the scan could not
    // run) or a cover could not be drawn: the frame must not go out.
    [[nodiscard]] bool Draw(QImage& frame) override;

    // -2 once a scan could not run; else how many faces the frames so far showed (one face followed
    // through the video counts once).
    int64_t GetFaceScanCount() const override;
    const VideoFaceTracker& GetTracker() const { return tracker; }

private:
    std::vector<PhotoRedaction> covers;
    VideoFaceTracker tracker;
    bool failed = false;
};
