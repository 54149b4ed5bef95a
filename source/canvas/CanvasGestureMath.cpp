/*
 * Holds the canvas gestures' limits and thresholds as plain functions that keep nothing between
 * calls. The caller stores the start values, the lock flags and the glide's step, and passes them
 * in again each time. Scaled values come from the value at the gesture's start times the whole
 * pinch so far, so repeated steps don't build on each other.
 */
#include "CanvasGestureMath.h"

#include "model/Watermark.h"
#include "model/WatermarkKind.h"

#include <algorithm>
#include <cmath>

namespace CanvasGestureMath {

bool IsMovable(const Watermark& record)
{
    if (record.tile || WatermarkKinds::IsFixedOnPhoto(record.type)) return false;
    const WatermarkKind* kind = GetWatermarkKind(record.type);
    // A type without a kind entry counts as movable.
    return !kind || kind->hasPlacement;
}

bool AllowsPinchAndRotation(const Watermark& record)
{
    return !WatermarkKinds::IsFixedOnPhoto(record.type);
}

bool HitsBounds(const QPointF& pointInLayer, const QRectF& bounds)
{
    const QRectF grown = bounds.adjusted(-kHitSlop, -kHitSlop, kHitSlop, kHitSlop);
    return pointInLayer.x() >= grown.left() && pointInLayer.x() <= grown.right() &&
           pointInLayer.y() >= grown.top() && pointInLayer.y() <= grown.bottom();
}

bool HitsArcRing(const QPointF& point, const QPointF& centre, double width)
{
    const double twice = 2 * std::hypot(point.x() - centre.x(), point.y() - centre.y());
    // Twice the distance is compared with the width as a diameter: for a width of 200, points 35
    // to 250 away from the centre hit.
    return twice >= 0.35 * width && twice <= 2.5 * width;
}

bool PinchLocks(double scale)
{
    return std::abs(scale - 1) > kPinchLockScale;
}

bool RotationLocks(double radians)
{
    return std::abs(radians) > kRotationLockRadians;
}

double SnapAngle(double degrees)
{
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    // 42 becomes 45, while 50 stays 50, since exactly 5 away is too far.
    for (double mark = -180; mark <= 180; mark += 45)
        if (std::abs(degrees - mark) < 5) return mark;
    return degrees;
}

double RotatedAngle(double angle0Degrees, double rotationRadians)
{
    // An infinite angle would never leave SnapAngle's loops, so such input gives 0.
    if (!std::isfinite(angle0Degrees) || !std::isfinite(rotationRadians)) return 0;
    return SnapAngle(rotationRadians * 57.29577951307855 + angle0Degrees);
}

namespace {

double Clamp(double value, double low, double high)
{
    return std::isfinite(value) ? std::clamp(value, low, high) : low;
}

} // namespace

double ScaledPicture(double scale0, double pinch, bool sizeInPixels, double smallerSide)
{
    // With a smaller side of 1000, sizes in pixels run from 70 to 1500.
    const double unit = sizeInPixels ? smallerSide : 1;
    return Clamp(pinch * scale0, 0.07 * unit, 1.5 * unit);
}

double ScaledCover(double scale0, double pinch)
{
    return Clamp(pinch * scale0, 0.15, 4);
}

double ScaledArcRadius(double radius0, double pinch)
{
    return Clamp(pinch * radius0, 0, 1);
}

double CoverScaleStart(double imageScale)
{
    return imageScale < 0.05 ? 1 : imageScale;
}

QPointF InertiaStart(const QPointF& releaseVelocity)
{
    return releaseVelocity * kInertiaVelocityFactor;
}

bool NextInertiaStep(QPointF& step)
{
    // A release at 500 points per second starts at 5, so the steps applied are 4, 3.2, 2.56 and so
    // on down to 1.05; the next, 0.84, ends the glide.
    step *= kInertiaDamping;
    if (std::abs(step.x()) > 1 || std::abs(step.y()) > 1) return true;
    step = QPointF();
    return false;
}

bool GlassCanBeShown(bool lockOnScaling, bool lockOnRotating, bool tracking, bool panning,
                     bool severalFingers)
{
    return !lockOnScaling && !lockOnRotating && (!tracking || panning) && !severalFingers;
}

bool GlassMoveCancels(const QPointF& pressed, const QPointF& now)
{
    // Put as a negation so that a position that is not a number also cancels.
    return !(std::abs(now.x() - pressed.x()) < kGlassMoveCancel &&
             std::abs(now.y() - pressed.y()) < kGlassMoveCancel);
}

} // namespace CanvasGestureMath
