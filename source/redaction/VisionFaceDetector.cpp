#include "VisionFaceDetector.h"

#include "DlibFaceLandmarker.h"
#include "FaceLandmarker.h"

#include "core/KwAsyncQueue.h"
#include "core/KwPrint.h"
#include "imaging/KwImage.h"

#include <QtGui/QColorSpace>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr int kMaxAnalysisSide = 960;

std::mutex gLandmarkerLock;
std::shared_ptr<FaceLandmarker> gLandmarker; // null: the default, made on first use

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

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

QPointF MeanPoint(const std::vector<QPointF>& points)
{
    QPointF sum;
    for (const QPointF& p : points) sum += p;
    return sum / double(points.size());
}

DetectedFaceRegion MeasureFace(const FaceObservation& face)
{
    const QRectF& b = face.box;
    const double faceWidth = std::clamp(b.width(), 0.05, 1.0);
    const double faceHeight = std::clamp(b.height(), 0.05, 1.0);
    const double centerX = Clamp01(b.left() + b.width() / 2);
    const double centerY = Clamp01(b.top() + b.height() / 2);
    // Without eye landmarks the eyes are estimated: on the box's vertical centre line, 35 % of the box
    // height below its top, 0.38 face widths apart, level.
    double eyeMidX = Clamp01(b.left() + b.width() / 2);
    double eyeMidY = Clamp01(b.top() + 0.35 * b.height());
    double eyeDistance = 0.38 * faceWidth;
    double eyeAngle = 0;
    if (!face.leftEye.empty() && !face.rightEye.empty()) {
        const QPointF l = MeanPoint(face.leftEye), r = MeanPoint(face.rightEye);
        eyeMidX = Clamp01((l.x() + r.x()) / 2);
        eyeMidY = Clamp01((l.y() + r.y()) / 2);
        eyeDistance = std::max(0.04, std::hypot(r.x() - l.x(), r.y() - l.y()));
        // Always from the eye nearer the left edge, whichever region that is.
        eyeAngle = r.x() >= l.x() ? std::atan2(r.y() - l.y(), r.x() - l.x())
                                  : std::atan2(l.y() - r.y(), l.x() - r.x());
    }
    return DetectedFaceRegion(eyeMidX, eyeMidY, eyeDistance, eyeAngle, centerX, centerY, faceWidth,
                              faceHeight);
}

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

void VisionFaceDetector::InstallLandmarker(std::shared_ptr<FaceLandmarker> landmarker)
{
    std::lock_guard<std::mutex> guard(gLandmarkerLock);
    gLandmarker = std::move(landmarker);
}

std::shared_ptr<FaceLandmarker> VisionFaceDetector::GetLandmarker()
{
    std::lock_guard<std::mutex> guard(gLandmarkerLock);
    if (!gLandmarker) {
        // One default object for the process, so its model is read once.
        static const std::shared_ptr<FaceLandmarker> defaultLandmarker =
            std::make_shared<DlibFaceLandmarker>();
        return defaultLandmarker;
    }
    return gLandmarker;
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

FaceScanResult VisionFaceDetector::DetectFacesSync(const QImage& bitmap)
{
    return PerformDetection(bitmap, 1);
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

FaceScanResult VisionFaceDetector::RequestFaces(const QImage& upright)
{
    FaceScanResult result;
    const FaceLandmarkResult found = GetLandmarker()->Detect(upright);
    if (found.failed) {
        KwPrint("VisionFaceDetector error: %@", found.error);
        result.failed = true;
        return result;
    }
    for (const FaceObservation& face : found.faces) result.faces.push_back(MeasureFace(face));
    return result;
}

FaceScanResult VisionFaceDetector::PerformDetection(const QImage& bitmap, int orientationNumber)
{
    // The copy is turned upright before it is analysed, and the second pass flips the upright copy, so
    // that mirroring the found heights maps its faces back whatever the orientation.
    const QImage upright = KwImage::ApplyOrientation(VisionImage(bitmap, kMaxAnalysisSide, false),
                                                     ImageOrientationOfNumber(orientationNumber));
    FaceScanResult first = RequestFaces(upright);
    if (first.failed || !first.faces.empty()) return first;
    const FaceScanResult second = RequestFaces(VisionImage(upright, kMaxAnalysisSide, true));
    if (second.failed) return second;
    for (const DetectedFaceRegion& f : second.faces)
        first.faces.emplace_back(f.eyeMidX(), 1 - f.eyeMidY(), f.eyeDistancePercent(), -f.eyeAngleRadians(),
                                 f.faceCenterX(), 1 - f.faceCenterY(), f.faceWidthPercent(),
                                 f.faceHeightPercent());
    return first;
}
