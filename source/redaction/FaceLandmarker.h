#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QImage>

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

// Finds faces and their eye landmarks in an upright 8-bit picture. The face detector's own step; an
// implementation may be called from several threads at once. Tests install fakes
// (VisionFaceDetector::InstallLandmarker).
class FaceLandmarker
{
public:
    virtual ~FaceLandmarker() = default;
    virtual FaceLandmarkResult Detect(const QImage& picture) = 0;
    // Readies what the finder needs (its model) ahead of the first request; called on a worker.
    virtual void Prepare() {}
};
