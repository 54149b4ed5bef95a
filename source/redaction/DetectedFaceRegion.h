#pragma once

#include <cstdint>
#include <vector>

// One face found in a picture: its eye line and its face box. Every position and size is a fraction
// of the picture seen upright, with the origin at the top-left corner and y running downward.
// Immutable: made only with all eight values.
class DetectedFaceRegion
{
public:
    DetectedFaceRegion(double eyeMidX, double eyeMidY, double eyeDistancePercent, double eyeAngleRadians,
                       double faceCenterX, double faceCenterY, double faceWidthPercent,
                       double faceHeightPercent)
        : eyeMidX_(eyeMidX), eyeMidY_(eyeMidY), eyeDistancePercent_(eyeDistancePercent),
          eyeAngleRadians_(eyeAngleRadians), faceCenterX_(faceCenterX), faceCenterY_(faceCenterY),
          faceWidthPercent_(faceWidthPercent), faceHeightPercent_(faceHeightPercent)
    {}

    // The midpoint between the eyes, from the left and from the top (0 to 1).
    double eyeMidX() const { return eyeMidX_; }
    double eyeMidY() const { return eyeMidY_; }
    // The distance between the eye centres (x in picture widths, y in picture heights): at least 0.002
    // when measured, 0.38 x the face width when estimated.
    double eyeDistancePercent() const { return eyeDistancePercent_; }
    // The slope of the eye line from the eye nearer the left edge to the other, y downward: positive
    // when the right-hand eye sits lower; 0 when estimated.
    double eyeAngleRadians() const { return eyeAngleRadians_; }
    // The centre of the face box (0 to 1) and its size (0.005 to 1).
    double faceCenterX() const { return faceCenterX_; }
    double faceCenterY() const { return faceCenterY_; }
    double faceWidthPercent() const { return faceWidthPercent_; }
    double faceHeightPercent() const { return faceHeightPercent_; }

    // True when every value is a finite number.
    bool IsFinite() const;

private:
    double eyeMidX_, eyeMidY_, eyeDistancePercent_, eyeAngleRadians_;
    double faceCenterX_, faceCenterY_, faceWidthPercent_, faceHeightPercent_;
};

// The faces of one picture, in the order the detector reported them.
using DetectedFaceList = std::vector<DetectedFaceRegion>;

// The outcome of one face scan: the faces, or a failed scan (the detector could not run: no model,
// an unreadable model, a failed request). A failed scan has no faces and is never "no faces".
struct FaceScanResult
{
    bool failed = false;
    DetectedFaceList faces;

    // The face count, or -2 for a failed scan.
    int64_t Count() const { return failed ? -2 : static_cast<int64_t>(faces.size()); }
};
