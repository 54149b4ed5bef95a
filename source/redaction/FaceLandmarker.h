#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>
#include <vector>

// One face as a landmark finder reports it. All values are fractions of the analysed picture, origin at
// its top-left corner, y downward.
struct FaceObservation
{
    QRectF box;                    // the face box (may reach outside 0..1)
    std::vector<QPointF> leftEye;  // the outline points of the eye on the picture's left; may be empty
    std::vector<QPointF> rightEye; // the outline points of the eye on the picture's right; may be empty
};

// The outcome of one landmark request: the faces in the order found, or a failure with its reason.
struct FaceLandmarkResult
{
    bool failed = false;
    QString error; // the failure's description
    std::vector<FaceObservation> faces;
};

// One request cut into parts that may run on several threads at once: every part runs once, in any order,
// and then Result gathers them. The parts are numbered from the largest, so that a scan that shares its
// threads among many requests can start the larger parts first.
class FaceLandmarkRequest
{
public:
    virtual ~FaceLandmarkRequest() = default;
    virtual void RunPart(size_t part) = 0;
    virtual FaceLandmarkResult Result() = 0;
};

// Finds faces and their eye landmarks in an upright 8-bit picture. The face detector's own step; an
// implementation may be called from several threads at once. Tests install fakes
// (VisionFaceDetector::InstallLandmarker).
class FaceLandmarker
{
public:
    virtual ~FaceLandmarker() = default;
    virtual FaceLandmarkResult Detect(const QImage& picture) = 0;
    // How many parts every request of this finder has (at least 1).
    virtual size_t RequestParts() const { return 1; }
    // The request of Detect in RequestParts() parts; by default one part that calls Detect.
    virtual std::unique_ptr<FaceLandmarkRequest> Request(const QImage& picture);
    // Readies what the finder needs (its model) ahead of the first request; called on a worker.
    virtual void Prepare() {}
};
