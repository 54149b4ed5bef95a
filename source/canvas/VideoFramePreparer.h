#pragma once

#include "StillPhotoRenderer.h"

#include "imaging/KwBitmap.h"

#include <QtGui/QImage>

// The photo pass for video frames whose watermarks crop, resize or filter the picture: each upright
// frame goes through the same preparation as the canvas preview and the photo export (crop into the
// working size, filters; covers are drawn over the prepared frame) and is then drawn into an output frame of
// the working size. The snapshot is taken once on the main thread; the frames are prepared on the export's
// worker, one at a time.
class VideoFramePreparer
{
public:
    explicit VideoFramePreparer(StillPhotoSnapshot snapshot);

    // Fills the whole output frame (premultiplied ARGB32) from the upright frame; false when the photo
    // pass could not make a picture (out of memory).
    [[nodiscard]] bool Prepare(const QImage& upright, QImage& output);

    const StillPhotoSnapshot& GetSnapshot() const { return snapshot; }

private:
    StillPhotoSnapshot snapshot;
    KwBitmap photo; // the frame being prepared, its memory reused from frame to frame
};
