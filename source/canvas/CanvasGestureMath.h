#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>

class Watermark;

// The decisions behind the canvas gestures, free of any view: what a touch hits, when a pinch or a
// rotation takes over, how far values may go, the 45-degree snapping and the glide after a drag.
namespace CanvasGestureMath {

// Slop around a watermark's bounds that still hits it, in points.
inline constexpr double kHitSlop = 16;
// A pinch takes over (and stops drags) once its scale is further than this from 1.
inline constexpr double kPinchLockScale = 0.1;
// A rotation takes over once it has turned further than this, in radians (1 degree).
inline constexpr double kRotationLockRadians = 0.01745329238474369;
// The glide after a drag: the release velocity (points per second) times this is the first step before
// damping; each step is damped by kInertiaDamping, and the glide stops at steps of 1 point or less.
inline constexpr double kInertiaVelocityFactor = 0.01;
inline constexpr double kInertiaDamping = 0.8;
inline constexpr int kInertiaIntervalMs = 10;

// Whether gestures may move, scale or rotate the record: not borders, lines, the kinds without a layer
// (8 to 12) nor tiled watermarks.
bool IsMovable(const Watermark& record);
// Whether pinch and rotation may begin on the record (not on borders and lines).
bool AllowsPinchAndRotation(const Watermark& record);

// A point in a layer's own coordinates hits it when it lies in its bounds grown by the slop.
bool HitsBounds(const QPointF& pointInLayer, const QRectF& bounds);
// A point hits an arc-text ring whose third colour is not shown only near the ring: twice its distance
// from the layer's centre lies between 0.35 and 2.5 times the layer's width.
bool HitsArcRing(const QPointF& point, const QPointF& centre, double width);

bool PinchLocks(double scale);
bool RotationLocks(double radians);

// The angle after a rotation: the start angle plus the rotation, brought into [-180, 180] and snapped
// to the first multiple of 45 degrees less than 5 degrees away.
double RotatedAngle(double angle0Degrees, double rotationRadians);
double SnapAngle(double degrees);

// The pinched values, from the value at the start of the pinch and the pinch scale.
// Pictures: 0.07 to 1.5, or those times the smaller side of the working image for sizes in pixels.
double ScaledPicture(double scale0, double pinch, bool sizeInPixels, double smallerSide);
// Covers: 0.15 to 4.
double ScaledCover(double scale0, double pinch);
// Arc-text radius: 0 to 1.
double ScaledArcRadius(double radius0, double pinch);
// The value a cover's pinch starts from: its scale, or 1 when that is below 0.05.
double CoverScaleStart(double imageScale);

// The magnifying glass: shown after a press held this long (at once for the eyedropper or a hard press),
// unless the finger moved by kGlassMoveCancel or more on either axis meanwhile; a press counts as hard
// above this share of its greatest force.
inline constexpr int kGlassDelayMs = 380;
inline constexpr double kGlassMoveCancel = 1;
inline constexpr double kHardPressForce = 0.25;
// Its animations: in from alpha 0 and scale 0.87, out from alpha 0.8 and scale 1 to alpha 0 and 0.67.
inline constexpr double kGlassInSeconds = 0.25, kGlassInScale = 0.87;
inline constexpr double kGlassOutSeconds = 0.15, kGlassOutAlpha = 0.8, kGlassOutScale = 0.67;

// The glass may be shown while no pinch or rotation has taken over, no gesture tracks unless a move step
// is pending, and only one finger touches.
bool GlassCanBeShown(bool lockOnScaling, bool lockOnRotating, bool tracking, bool panning,
                     bool severalFingers);
// Whether the finger has moved far enough from where it pressed to cancel the delayed glass.
bool GlassMoveCancels(const QPointF& pressed, const QPointF& now);

// The first glide step's input after a drag released at the velocity (points per second).
QPointF InertiaStart(const QPointF& releaseVelocity);
// Damps the step; true when the damped step is still to be applied (a component above 1 point), false
// (and the step zero) when the glide has come to rest.
bool NextInertiaStep(QPointF& step);

} // namespace CanvasGestureMath
