#pragma once

#include "DetectedFaceRegion.h"

#include "core/KwService.h"

#include <QtCore/QRect>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <vector>

class FaceLandmarker;
class KwImage;

// Finds the faces of a picture for automatic covers. A whole scan has two parts: a copy at most 960
// pixels long finds the larger faces, and a picture longer than that is also analysed in overlapping
// tiles of a copy about 6400 pixels long (FineLongSide), which finds the small faces of a group photo
// down to about 1 % of the picture's long side. The work of the tiles is bounded by that size, whatever
// the picture's, and runs on a few threads at once. When nothing is found, a last pass looks at the
// small copy upside down and maps its faces back. Stateless apart from the installed landmark finder;
// calls may run at the same time on any threads.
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
    // How much of a picture a scan analyses: the whole scan with the fine tiles, or the small copy only
    // (video frames, where the scan runs for every frame).
    enum class Depth
    {
        Whole,
        Quick,
    };

    // Scans a plain bitmap on the calling thread (not the interface thread while the model may be
    // unread: see PrepareLandmarker).
    static FaceScanResult DetectFacesSync(const QImage& bitmap, Depth depth = Depth::Whole);

    // Has the landmark finder read its model on a worker now, once per process, so that the first scan
    // does not wait for it. Called at start-up.
    static void PrepareLandmarker();

    // The landmark finder that scans use (the gFaceLandmarkerSource service): dlib's 68-point finder with
    // the model of libdlib-data unless another was installed. A scan takes it once at its start and keeps
    // it alive to its end, so installing another meanwhile is safe.
    // InstallLandmarker keeps the finder and installs a source that hands it out, on the main thread
    // (tests install fakes); null restores the default.
    static void InstallLandmarker(std::shared_ptr<FaceLandmarker> landmarker);
    static std::shared_ptr<FaceLandmarker> GetLandmarker();

    // Steps of a scan, open for tests.
    //
    // The image-file orientation number (1 to 8) of a KwImage orientation (0 up ... 7 right mirrored);
    // any other value gives 1.
    static int OrientationNumber(int imageOrientation);
    // The whole scan of the bitmap shown with the orientation number.
    static FaceScanResult PerformDetection(const QImage& bitmap, int orientationNumber,
                                           Depth depth = Depth::Whole);
    // The long side of the fine tiles' copy, and the most a picture is enlarged for it.
    static constexpr int kFineLongSide = 6400;
    static constexpr double kMaxFineScale = 3;
    // The side of a fine tile at most, and how far neighbouring tiles overlap: a face up to the overlap
    // wide lies whole in some tile; larger ones are the small copy's.
    static constexpr int kFineTileSide = 2048;
    static constexpr int kFineTileOverlap = 320;
    // The tiles (in the fine copy's pixels) that cover a copy of that size.
    static std::vector<QRect> FineTiles(QSize fineSize);
    // The fine pass over an upright picture: its faces smaller than the overlap, as fractions of the
    // picture; failed when any tile's request failed. With the scan's landmark finder (null: the
    // installed one).
    static FaceScanResult RequestFineFaces(const QImage& upright,
                                           std::shared_ptr<FaceLandmarker> landmarker = nullptr);
    // An 8-bit sRGB copy at most maxSide pixels long (never enlarged; each side at least 1), upside down
    // when flipped; the bitmap itself when no copy can be made.
    static QImage VisionImage(const QImage& bitmap, int maxSide, bool flipped);
    // One landmark request on an analysis copy that is already upright, its faces measured.
    static FaceScanResult RequestFaces(const QImage& upright,
                                       std::shared_ptr<FaceLandmarker> landmarker = nullptr);
};

// Hands out the landmark finder that a scan starts with; never null.
using FaceLandmarkerSource = std::shared_ptr<FaceLandmarker> (*)();
extern KwService<FaceLandmarkerSource> gFaceLandmarkerSource;
