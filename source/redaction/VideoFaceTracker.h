#pragma once

#include "DetectedFaceRegion.h"
#include "VisionFaceDetector.h"

#include <QtGui/QImage>

#include <cstdint>
#include <memory>

// Finds the faces of a video's frames for automatic covers, one frame after the other in the order they
// are shown. Scanning every frame at the photo's depth costs too much, and a scan of the small copy alone
// misses small faces and finds the others only now and then; so:
//
//   - a whole scan (the depth of the photo export) runs on the first frame, at every cut, at least every
//     wholeScanFrames frames, and once the view has moved or zoomed so far that faces may have come into
//     it that the last whole scan could not see;
//   - a quick scan (the small copy only) runs every quickScanFrames frames in between;
//   - every face found is carried from frame to frame: it moves with the picture beneath it (the motion of
//     points on the face, measured on a reduced grey copy; where the face has too little texture, the
//     motion of the whole view), and each scan that finds it again puts it where the scan found it.
//
// A face stays until the shot ends (a cut), until it has left the view, or until missedWholeScans whole
// scans in a row no longer find it: a face found in any frame of a shot is covered in every later frame
// of the shot where it is visible, and a cover never blinks off while its face stays on screen. A still
// video therefore gets, in every frame, the faces the photo export finds in that picture.
//
// One object follows one video on one thread.
class VideoFaceTracker
{
public:
    struct Cadence
    {
        int wholeScanFrames = 30;
        int quickScanFrames = 6;
        // Whole scans after the last one, at least this many frames apart unless the shot changes.
        int minWholeScanGap = 6;
        // The part of the view that is new since the last whole scan, and the zoom since it, that ask
        // for another.
        double newViewFraction = 0.12;
        double zoomChange = 1.3;
        int missedWholeScans = 2;
    };

    explicit VideoFaceTracker(Cadence cadence);
    VideoFaceTracker();
    ~VideoFaceTracker();
    VideoFaceTracker(const VideoFaceTracker&) = delete;
    VideoFaceTracker& operator=(const VideoFaceTracker&) = delete;

    // The faces of the next frame (upright; 32-bit pixels, other formats are converted): every face of
    // the shot so far where it lies in this frame, in the order they were first found. Failed (and no
    // faces) when a scan could not run: the frame must not go out uncovered.
    FaceScanResult Next(const QImage& frame);

    // How many faces the frames so far showed (one face followed from frame to frame counts once).
    int64_t FacesFound() const;

    // What the tracker did, for tests and benchmarks.
    struct Counts
    {
        int frames = 0;
        int wholeScans = 0;
        int quickScans = 0;
        int cuts = 0;
    };
    Counts GetCounts() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
