#include "VisionFaceDetector.h"

#include "DlibFaceLandmarker.h"
#include "FaceLandmarker.h"

#include "core/KwAsyncQueue.h"
#include "core/KwPrint.h"
#include "imaging/KwImage.h"

#include <QtGui/QColorSpace>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr int kMaxAnalysisSide = 960;

// dlib's finder: one object for the process, so its model is read once.
std::shared_ptr<FaceLandmarker> DefaultLandmarker()
{
    static const std::shared_ptr<FaceLandmarker> landmarker = std::make_shared<DlibFaceLandmarker>();
    return landmarker;
}

// The finder given to InstallLandmarker.
std::mutex gInstalledLock;
std::shared_ptr<FaceLandmarker> gInstalled;

std::shared_ptr<FaceLandmarker> InstalledLandmarker()
{
    std::lock_guard<std::mutex> guard(gInstalledLock);
    return gInstalled ? gInstalled : DefaultLandmarker();
}

// The KwImage orientation that shows a bitmap as the image-file orientation number says.
int ImageOrientationOfNumber(int number)
{
    switch (number) {
    case 2: return KwImage::UpMirrored;
    case 3: return KwImage::Down;
    case 4: return KwImage::DownMirrored;
    case 5: return KwImage::LeftMirrored;
    case 6: return KwImage::Right;
    case 7: return KwImage::RightMirrored;
    case 8: return KwImage::Left;
    default: return KwImage::Up;
    }
}

QPointF MeanPoint(const std::vector<QPointF>& points)
{
    QPointF sum;
    for (const QPointF& p : points) sum += p;
    return sum / double(points.size());
}

// The smallest face box and eye distance reported, as fractions of the picture. The small faces that the
// fine tiles find (1 % of the long side) keep their own size: a larger floor would make their covers
// spill over the faces beside them.
constexpr double kMinFaceFraction = 0.005;
constexpr double kMinEyeDistance = 0.002;

DetectedFaceRegion MeasureFace(const FaceObservation& face)
{
    const QRectF& b = face.box;
    const double faceWidth = std::clamp(b.width(), kMinFaceFraction, 1.0);
    const double faceHeight = std::clamp(b.height(), kMinFaceFraction, 1.0);
    const double centerX = std::clamp(b.left() + b.width() / 2, 0.0, 1.0);
    const double centerY = std::clamp(b.top() + b.height() / 2, 0.0, 1.0);
    // Without eye landmarks the eyes are estimated: on the box's vertical centre line, 35 % of the box
    // height below its top, 0.38 face widths apart, level.
    double eyeMidX = std::clamp(b.left() + b.width() / 2, 0.0, 1.0);
    double eyeMidY = std::clamp(b.top() + 0.35 * b.height(), 0.0, 1.0);
    double eyeDistance = 0.38 * faceWidth;
    double eyeAngle = 0;
    if (!face.leftEye.empty() && !face.rightEye.empty()) {
        const QPointF l = MeanPoint(face.leftEye), r = MeanPoint(face.rightEye);
        eyeMidX = std::clamp((l.x() + r.x()) / 2, 0.0, 1.0);
        eyeMidY = std::clamp((l.y() + r.y()) / 2, 0.0, 1.0);
        eyeDistance = std::max(kMinEyeDistance, std::hypot(r.x() - l.x(), r.y() - l.y()));
        // Always from the eye nearer the left edge, whichever region that is.
        eyeAngle = r.x() >= l.x() ? std::atan2(r.y() - l.y(), r.x() - l.x())
                                  : std::atan2(l.y() - r.y(), l.x() - r.x());
    }
    return DetectedFaceRegion(eyeMidX, eyeMidY, eyeDistance, eyeAngle, centerX, centerY, faceWidth,
                              faceHeight);
}

// Threads that share the parts of one whole scan (the small copy, the fine tiles, the flipped copy).
constexpr unsigned kMaxScanThreads = 8;

// Runs jobs 0 to count - 1, each once, on up to `threads` threads (the calling one among them), the lower
// numbers first.
void RunJobs(size_t count, unsigned threads, const std::function<void(size_t)>& job)
{
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++) job(i);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < std::min<size_t>(threads, count); ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
}

unsigned ScanThreads()
{
    return std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxScanThreads);
}

// The faces of the flipped small copy, mapped back to the picture seen upright.
DetectedFaceList Unflipped(const DetectedFaceList& faces)
{
    DetectedFaceList out;
    for (const DetectedFaceRegion& f : faces)
        out.emplace_back(f.eyeMidX(), 1 - f.eyeMidY(), f.eyeDistancePercent(), -f.eyeAngleRadians(),
                         f.faceCenterX(), 1 - f.faceCenterY(), f.faceWidthPercent(), f.faceHeightPercent());
    return out;
}

// Whether the face lies over one already kept: its centre inside the other's box or the other's inside
// its own.
bool Overlaps(const DetectedFaceRegion& a, const DetectedFaceRegion& b)
{
    const auto inside = [](const DetectedFaceRegion& f, const DetectedFaceRegion& box) {
        return std::fabs(f.faceCenterX() - box.faceCenterX()) < box.faceWidthPercent() / 2 &&
               std::fabs(f.faceCenterY() - box.faceCenterY()) < box.faceHeightPercent() / 2;
    };
    return inside(a, b) || inside(b, a);
}

// A face found in a tile, moved into the fractions of the whole picture (the tile lies at its rectangle
// in a copy of fineSize).
FaceObservation FromTile(const FaceObservation& face, const QRect& tile, QSizeF fineSize)
{
    const auto point = [&](QPointF p) {
        return QPointF((tile.x() + p.x() * tile.width()) / fineSize.width(),
                       (tile.y() + p.y() * tile.height()) / fineSize.height());
    };
    FaceObservation out;
    out.box = QRectF(point(face.box.topLeft()), point(face.box.bottomRight()));
    for (const QPointF& p : face.leftEye) out.leftEye.push_back(point(p));
    for (const QPointF& p : face.rightEye) out.rightEye.push_back(point(p));
    return out;
}

// The faces of one request on an upright copy, measured; a failed request is a failed scan.
FaceScanResult Measured(const FaceLandmarkResult& found)
{
    FaceScanResult result;
    if (found.failed) {
        KwPrint("VisionFaceDetector error: %@", found.error);
        result.failed = true;
        return result;
    }
    for (const FaceObservation& face : found.faces) result.faces.push_back(MeasureFace(face));
    return result;
}

// The request of a finder that does not cut its requests: one part, which calls Detect.
class WholeRequest : public FaceLandmarkRequest
{
public:
    WholeRequest(FaceLandmarker& finder, QImage picture) : finder_(finder), picture_(std::move(picture)) {}
    void RunPart(size_t) override { result_ = finder_.Detect(picture_); }
    FaceLandmarkResult Result() override { return result_; }

private:
    FaceLandmarker& finder_;
    QImage picture_;
    FaceLandmarkResult result_;
};

void RunOnMainQueue(VisionFaceDetector::Completion completion, FaceScanResult result)
{
    _KwAsyncCreateTask(
        "VisionFaceDetector::Completion", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
        [completion = std::move(completion), result = std::move(result)] { completion(result); });
}

void DetectOnWorker(const QImage& bitmap, int orientationNumber, VisionFaceDetector::Completion completion)
{
    _KwAsyncCreateTask("VisionFaceDetector::Detect", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true,
                       [bitmap, orientationNumber, completion = std::move(completion)]() mutable {
                           RunOnMainQueue(std::move(completion),
                                          VisionFaceDetector::PerformDetection(bitmap, orientationNumber));
                       });
}

} // namespace

std::unique_ptr<FaceLandmarkRequest> FaceLandmarker::Request(const QImage& picture)
{
    return std::make_unique<WholeRequest>(*this, picture);
}

KwService<FaceLandmarkerSource> gFaceLandmarkerSource("face landmark finder",
                                                      "tests (VisionFaceDetector::InstallLandmarker)",
                                                      &DefaultLandmarker);

void VisionFaceDetector::InstallLandmarker(std::shared_ptr<FaceLandmarker> landmarker)
{
    KW_ASSERT_MAIN_THREAD();
    const bool installing = landmarker != nullptr;
    {
        std::lock_guard<std::mutex> guard(gInstalledLock);
        gInstalled = std::move(landmarker);
    }
    gFaceLandmarkerSource.Install(installing ? &InstalledLandmarker : nullptr);
}

std::shared_ptr<FaceLandmarker> VisionFaceDetector::GetLandmarker()
{
    std::shared_ptr<FaceLandmarker> landmarker = gFaceLandmarkerSource.Get()();
    return landmarker ? landmarker : DefaultLandmarker();
}

int VisionFaceDetector::OrientationNumber(int imageOrientation)
{
    switch (imageOrientation) {
    case KwImage::Up: return 1;
    case KwImage::Down: return 3;
    case KwImage::Left: return 8;
    case KwImage::Right: return 6;
    case KwImage::UpMirrored: return 2;
    case KwImage::DownMirrored: return 4;
    case KwImage::LeftMirrored: return 5;
    case KwImage::RightMirrored: return 7;
    default: return 1;
    }
}

void VisionFaceDetector::DetectFaces(const KwImage& image, Completion completion)
{
    if (image.IsNull()) {
        if (completion) completion(FaceScanResult());
        return;
    }
    DetectOnWorker(image.GetQImage(), OrientationNumber(image.GetOrientation()), std::move(completion));
}

void VisionFaceDetector::DetectFaces(const QImage& bitmap, Completion completion)
{
    DetectOnWorker(bitmap, 1, std::move(completion));
}

FaceScanResult VisionFaceDetector::DetectFacesSync(const QImage& bitmap, Depth depth)
{
    return PerformDetection(bitmap, 1, depth);
}

void VisionFaceDetector::PrepareLandmarker()
{
    _KwAsyncCreateTask("VisionFaceDetector::Prepare", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true,
                       [] { GetLandmarker()->Prepare(); });
}

std::vector<QRect> VisionFaceDetector::FineTiles(QSize fineSize)
{
    // Each axis in the fewest tiles of at most kFineTileSide that overlap by kFineTileOverlap, all of
    // one size.
    const auto split = [](int length) {
        std::vector<std::pair<int, int>> spans; // start, length
        if (length <= kFineTileSide) {
            spans.emplace_back(0, std::max(1, length));
            return spans;
        }
        const int stride = kFineTileSide - kFineTileOverlap;
        const int count = (length - kFineTileOverlap + stride - 1) / stride;
        const int side = (length - kFineTileOverlap + count - 1) / count + kFineTileOverlap;
        for (int i = 0; i < count; ++i) {
            const int start = std::min(i * (side - kFineTileOverlap), length - side);
            spans.emplace_back(start, side);
        }
        return spans;
    };
    std::vector<QRect> tiles;
    for (const auto& [y, h] : split(fineSize.height()))
        for (const auto& [x, w] : split(fineSize.width())) tiles.emplace_back(x, y, w, h);
    return tiles;
}

namespace {

// The fine pass over an upright picture, in parts that may run on several threads: the tiles are cut
// from one grey copy of the picture's own size and scaled each on its own, so that the fine copy is never
// made whole.
class FineScan
{
public:
    // upright: the picture seen upright, or a function that makes it (called once, by the first tile).
    FineScan(QSize uprightSize, std::function<QImage()> makeUpright, std::shared_ptr<FaceLandmarker> finder)
        : landmarker(std::move(finder)), makeGray(std::move(makeUpright))
    {
        if (uprightSize.isEmpty()) return;
        const int longSide = std::max(uprightSize.width(), uprightSize.height());
        scale =
            std::min(VisionFaceDetector::kMaxFineScale, double(VisionFaceDetector::kFineLongSide) / longSide);
        fineSize = QSizeF(uprightSize.width() * scale, uprightSize.height() * scale);
        tiles = VisionFaceDetector::FineTiles(QSize(std::max(1, int(std::lround(fineSize.width()))),
                                                    std::max(1, int(std::lround(fineSize.height())))));
        found.resize(tiles.size());
        tileState = std::make_unique<Tile[]>(tiles.size());
        for (size_t i = 0; i < tiles.size(); ++i) tileState[i].partsLeft = Parts();
    }

    size_t TileCount() const { return tiles.size(); }
    size_t Parts() const { return std::max<size_t>(1, landmarker->RequestParts()); }

    // Part `part` of tile i's request; answers whether it finished the tile and the tile kept a face.
    bool RunTilePart(size_t i, size_t part)
    {
        // One grey copy of the picture's own size, made by the first tile while the others wait.
        std::call_once(grayMade, [this] {
            gray = makeGray().convertToFormat(QImage::Format_Grayscale8);
            outOfMemory = gray.isNull();
        });
        if (outOfMemory) return false;
        Tile& t = tileState[i];
        std::call_once(t.made, [&] {
            const QRect& tile = tiles[i];
            const QRectF source(tile.x() / scale, tile.y() / scale, tile.width() / scale,
                                tile.height() / scale);
            const QImage cut = gray.copy(source.toAlignedRect().intersected(gray.rect()))
                                   .scaled(tile.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (!cut.isNull()) t.request = landmarker->Request(cut);
        });
        if (t.request) t.request->RunPart(part);
        if (--t.partsLeft > 0) return false;
        if (!t.request) {
            found[i].failed = true;
            found[i].error = QStringLiteral("out of memory");
            return false;
        }
        found[i] = t.request->Result();
        t.request.reset();
        return std::any_of(found[i].faces.begin(), found[i].faces.end(),
                           [&](const FaceObservation& face) { return Kept(face, i); });
    }

    // The faces of every tile, in tile order, each once.
    FaceScanResult Result() const
    {
        FaceScanResult result;
        if (outOfMemory) {
            KwPrint("VisionFaceDetector error: %@", QStringLiteral("out of memory"));
            return FaceScanResult{true, {}};
        }
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (found[i].failed) {
                KwPrint("VisionFaceDetector error: %@", found[i].error);
                return FaceScanResult{true, {}};
            }
            for (const FaceObservation& face : found[i].faces) {
                if (!Kept(face, i)) continue;
                const DetectedFaceRegion region = MeasureFace(FromTile(face, tiles[i], fineSize));
                if (std::none_of(result.faces.begin(), result.faces.end(),
                                 [&](const DetectedFaceRegion& kept) { return Overlaps(kept, region); }))
                    result.faces.push_back(region);
            }
        }
        return result;
    }

private:
    // Faces wider than the overlap may be cut by a tile's edge: the small copy finds those.
    bool Kept(const FaceObservation& face, size_t i) const
    {
        return face.box.width() * tiles[i].width() <= VisionFaceDetector::kFineTileOverlap;
    }

    std::shared_ptr<FaceLandmarker> landmarker;
    std::function<QImage()> makeGray;
    double scale = 1;
    QSizeF fineSize;
    std::vector<QRect> tiles;
    std::once_flag grayMade;
    QImage gray;
    bool outOfMemory = false;
    std::vector<FaceLandmarkResult> found;
    struct Tile
    {
        std::once_flag made;
        std::unique_ptr<FaceLandmarkRequest> request;
        std::atomic<size_t> partsLeft{0};
    };
    std::unique_ptr<Tile[]> tileState;
};

} // namespace

FaceScanResult VisionFaceDetector::RequestFineFaces(const QImage& upright,
                                                    std::shared_ptr<FaceLandmarker> landmarker)
{
    if (upright.isNull()) return FaceScanResult();
    FineScan scan(
        upright.size(), [&upright] { return upright; }, landmarker ? std::move(landmarker) : GetLandmarker());
    const size_t parts = scan.Parts();
    RunJobs(scan.TileCount() * parts, ScanThreads(),
            [&](size_t job) { (void)scan.RunTilePart(job % scan.TileCount(), job / scan.TileCount()); });
    return scan.Result();
}

QImage VisionFaceDetector::VisionImage(const QImage& bitmap, int maxSide, bool flipped)
{
    if (bitmap.isNull()) return bitmap;
    const int longSide = std::max(bitmap.width(), bitmap.height());
    const double scale = longSide > maxSide && longSide > 0 ? double(maxSide) / longSide : 1.0;
    const int width = std::max(1, int(std::lround(bitmap.width() * scale)));
    const int height = std::max(1, int(std::lround(bitmap.height() * scale)));
    // Reduced first, so that a large photo is never copied whole.
    QImage copy = width != bitmap.width() || height != bitmap.height()
                      ? bitmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      : bitmap;
    copy = copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (copy.isNull()) return bitmap;
    if (copy.colorSpace().isValid() && copy.colorSpace() != QColorSpace(QColorSpace::SRgb))
        copy.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    if (flipped) copy = copy.mirrored(false, true);
    return copy.isNull() ? bitmap : copy;
}

FaceScanResult VisionFaceDetector::RequestFaces(const QImage& upright,
                                                std::shared_ptr<FaceLandmarker> landmarker)
{
    if (!landmarker) landmarker = GetLandmarker();
    return Measured(landmarker->Detect(upright));
}

FaceScanResult VisionFaceDetector::PerformDetection(const QImage& bitmap, int orientationNumber, Depth depth)
{
    // The copy is turned upright before it is analysed, and the last pass flips the upright copy, so
    // that mirroring the found heights maps its faces back whatever the orientation.
    const int orientation = ImageOrientationOfNumber(orientationNumber);
    // One landmark finder for the whole scan, kept alive to its end.
    const std::shared_ptr<FaceLandmarker> landmarker = GetLandmarker();
    const bool fine = depth == Depth::Whole && std::max(bitmap.width(), bitmap.height()) > kMaxAnalysisSide;
    if (!fine) {
        const QImage upright =
            KwImage::ApplyOrientation(VisionImage(bitmap, kMaxAnalysisSide, false), orientation);
        FaceScanResult first = RequestFaces(upright, landmarker);
        if (first.failed || !first.faces.empty()) return first;
        FaceScanResult second = RequestFaces(VisionImage(upright, kMaxAnalysisSide, true), landmarker);
        if (!second.failed) second.faces = Unflipped(second.faces);
        return second;
    }

    // The whole scan: the small copy (the larger faces), the tiles of the whole picture (the small ones)
    // and the flipped small copy (asked only when nothing else finds a face) as the jobs of one list, run
    // at once on the scan's threads. The copies are made by the first job that needs each: the small one
    // and the grey one (the picture turned upright in grey, a quarter of its own pixels) at the same time.
    std::once_flag smallMade;
    QImage upright;
    const auto small = [&]() -> const QImage& {
        std::call_once(smallMade, [&] {
            upright = KwImage::ApplyOrientation(VisionImage(bitmap, kMaxAnalysisSide, false), orientation);
        });
        return upright;
    };
    const bool turned = orientation == KwImage::LeftMirrored || orientation == KwImage::Left ||
                        orientation == KwImage::RightMirrored || orientation == KwImage::Right;
    FineScan fineScan(
        turned ? bitmap.size().transposed() : bitmap.size(),
        [&]() -> QImage {
            return orientation == KwImage::Up
                       ? bitmap
                       : KwImage::ApplyOrientation(bitmap.convertToFormat(QImage::Format_Grayscale8),
                                                   orientation);
        },
        landmarker);
    const size_t tiles = fineScan.TileCount();
    const size_t parts = fineScan.Parts();
    // A whole request of the small copy or of its flipped copy, in parts like a tile's; made by the
    // first of its parts, answered by the last.
    struct Whole
    {
        std::once_flag made;
        std::unique_ptr<FaceLandmarkRequest> request;
        std::atomic<size_t> partsLeft{0};
        bool complete = false;
    };
    Whole firstScan, flippedScan;
    firstScan.partsLeft = flippedScan.partsLeft = parts;
    const auto runWhole = [&](Whole& scan, size_t part, const std::function<QImage()>& picture,
                              FaceScanResult& result) {
        std::call_once(scan.made, [&] { scan.request = landmarker->Request(picture()); });
        scan.request->RunPart(part);
        if (--scan.partsLeft > 0) return;
        result = Measured(scan.request->Result());
        scan.request.reset();
        scan.complete = true;
    };
    FaceScanResult first, flipped;
    std::atomic<bool> anyFace{false};
    std::atomic<bool> flippedSkipped{false};
    // The parts of every request, the larger parts of all of them first: the small copy and the tiles,
    // then the flipped copy (asked only when nothing else has found a face by then).
    const size_t scans = tiles + 1;
    RunJobs((scans + 1) * parts, ScanThreads(), [&](size_t job) {
        if (job < scans * parts) {
            const size_t scan = job % scans, part = job / scans;
            if (scan == 0) {
                runWhole(firstScan, part, small, first);
                if (firstScan.complete && !first.faces.empty()) anyFace = true;
            } else if (fineScan.RunTilePart(scan - 1, part)) {
                anyFace = true;
            }
        } else if (anyFace || flippedSkipped) {
            // Wasted when a request still running finds a face; skipped when one already has.
            flippedSkipped = true;
        } else {
            runWhole(
                flippedScan, job - scans * parts,
                [&] { return VisionImage(small(), kMaxAnalysisSide, true); }, flipped);
        }
    });
    const bool flippedRan = flippedScan.complete;
    if (first.failed) return first;
    const FaceScanResult fineFaces = fineScan.Result();
    if (fineFaces.failed) return fineFaces;
    // A face both parts found is kept once, as the small copy found it.
    for (const DetectedFaceRegion& face : fineFaces.faces)
        if (std::none_of(first.faces.begin(), first.faces.end(),
                         [&](const DetectedFaceRegion& kept) { return Overlaps(kept, face); }))
            first.faces.push_back(face);
    if (!first.faces.empty()) return first;
    if (!flippedRan) flipped = RequestFaces(VisionImage(small(), kMaxAnalysisSide, true), landmarker);
    if (!flipped.failed) flipped.faces = Unflipped(flipped.faces);
    return flipped;
}
