/*
 * Finds each frame's faces with the tracker and hands them to the photo export's cover drawing;
 * the first failed scan latches, so later frames are refused without being scanned again.
 */
#include "VideoFrameCovers.h"

#include <utility>

VideoFrameCovers::VideoFrameCovers(std::vector<PhotoRedaction> frameCovers, VideoFaceTracker::Cadence cadence)
    : covers(std::move(frameCovers)), tracker(cadence)
{}

bool VideoFrameCovers::Draw(QImage& frame)
{
    if (failed) return false;
    const FaceScanResult faces = tracker.Next(frame);
    if (faces.failed) {
        failed = true;
        return false;
    }
    return StillPhotoRenderer::DrawCovers(frame, covers,
                                          StillPhotoRenderer::FacesOfScan(faces, frame.size()));
}

int64_t VideoFrameCovers::GetFaceScanCount() const
{
    return failed ? -2 : tracker.FacesFound();
}
