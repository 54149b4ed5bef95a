#pragma once

#include "DetectedFaceRegion.h"

#include <QtGui/QImage>

#include <functional>
#include <memory>

class FaceLandmarker;
class KwImage;

// Finds the faces of a picture for automatic covers. Detection runs on a copy at most 960 pixels long
// (so its cost does not grow with the photo); when that finds nothing, a second pass looks at the copy
// upside down and maps its faces back. Stateless apart from the installed landmark finder; calls may run
// at the same time on any threads.
//
// A scan fails (FaceScanResult::failed, count -2) when the landmark finder cannot run, for instance when
// its model file is missing or unreadable; a failed scan is never reported as "no faces".
class VisionFaceDetector
{
public:
    using Completion = std::function<void(const FaceScanResult&)>;

    // Scans the picture as it appears (its orientation applied) on a worker ("AUTO-QUEUE") and calls the
    // completion once on the main queue. A null image calls it at once, on the calling thread, with no
    // faces.
    static void DetectFaces(const KwImage& image, Completion completion);
    // The same for a plain bitmap (analysed as stored).
    static void DetectFaces(const QImage& bitmap, Completion completion);
    // Scans a plain bitmap on the calling thread (not the interface thread: the first scan of the
    // process reads the landmark model).
    static FaceScanResult DetectFacesSync(const QImage& bitmap);

    // The landmark finder that scans use: dlib's 68-point finder with the model of libdlib-data unless
    // another was installed. Install before scans start (tests install fakes); null restores the default.
    static void InstallLandmarker(std::shared_ptr<FaceLandmarker> landmarker);
    static std::shared_ptr<FaceLandmarker> GetLandmarker();

    // Steps of a scan, open for tests.
    //
    // The image-file orientation number (1 to 8) of a KwImage orientation (0 up ... 7 right mirrored);
    // any other value gives 1.
    static int OrientationNumber(int imageOrientation);
    // Both passes on the bitmap shown with the orientation number.
    static FaceScanResult PerformDetection(const QImage& bitmap, int orientationNumber);
    // An 8-bit sRGB copy at most maxSide pixels long (never enlarged; each side at least 1), upside down
    // when flipped; the bitmap itself when no copy can be made.
    static QImage VisionImage(const QImage& bitmap, int maxSide, bool flipped);
    // One landmark request on an analysis copy that is already upright, its faces measured.
    static FaceScanResult RequestFaces(const QImage& upright);
};
