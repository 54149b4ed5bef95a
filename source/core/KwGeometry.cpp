/*
 * Snaps float rectangles to the pixel grid, checks them against placement limits and converts them
 * to Qt rectangles. Snapping and conversion make negative sizes positive through the same helper,
 * whereas the validity check rejects them. Only snapping modifies the rectangle, and it writes the
 * fields last, so a false result leaves them untouched.
 */
#include "KwGeometry.h"

#include <cmath>

namespace {

constexpr float kPlacementLimit = 128000.0f;

// Changes smaller than this (11 units of the last place at 1.0) do not count as a change.
constexpr float kAlignTolerance = 11.0f / 8388608.0f;

// Makes a negative extent positive, moving the origin to the other edge.
void Standardize(double* origin, double* extent)
{
    if (*extent < 0) {
        *origin += *extent;
        *extent = -*extent;
    }
}

bool IsFinite(float a, float b, float c, float d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

} // namespace

bool KwGRect::PixelAlign(float scale)
{
    if (scale == 0) scale = gScreenScale;
    // Written as !(scale > 0) so that not-a-number is refused too.
    if (scale == 1 || !(scale > 0) || !std::isfinite(scale)) return false;
    if (!IsFinite(x, y, w, h) || w == 0 || h == 0) return false;

    const float scaledX = x * scale, scaledY = y * scale, scaledW = w * scale, scaledH = h * scale;
    // Finite fields can still overflow to infinity when multiplied by the scale.
    if (!IsFinite(scaledX, scaledY, scaledW, scaledH)) return false;
    double originX = scaledX, originY = scaledY, extentW = scaledW, extentH = scaledH;
    Standardize(&originX, &extentW);
    Standardize(&originY, &extentH);
    // The far edge is rounded, not the size. With scale 2, x 0.3 and w 1 become 0.6 and 2 in
    // pixels; the edges 0.6 and 2.6 round to 0 and 3, giving x 0 and w 1.5.
    const double gridLeft = std::floor(originX), gridTop = std::floor(originY);
    const double gridRight = std::ceil(originX + extentW), gridBottom = std::ceil(originY + extentH);

    const double inverse = 1.0 / scale;
    const float newX = float(gridLeft * inverse), newY = float(gridTop * inverse);
    const float newW = float((gridRight - gridLeft) * inverse),
                newH = float((gridBottom - gridTop) * inverse);
    if (std::fabs(newX - x) < kAlignTolerance && std::fabs(newY - y) < kAlignTolerance &&
        std::fabs(newW - w) < kAlignTolerance && std::fabs(newH - h) < kAlignTolerance)
        return false;
    x = newX;
    y = newY;
    w = newW;
    h = newH;
    return true;
}

bool KwGRect::IsValid() const
{
    // Comparisons with not-a-number are false, and the unset value lies beyond the limit.
    return x >= -kPlacementLimit && x <= kPlacementLimit && y >= -kPlacementLimit && y <= kPlacementLimit &&
           w >= 0 && w <= kPlacementLimit && h >= 0 && h <= kPlacementLimit;
}

KwGRect::operator QRectF() const
{
    double originX = x, originY = y, extentW = w, extentH = h;
    Standardize(&originX, &extentW);
    Standardize(&originY, &extentH);
    return QRectF(originX, originY, extentW, extentH);
}
