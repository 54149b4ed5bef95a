/*
 * Pairs a QImage with a scale, an orientation and a template flag, leaving the stored pixels as
 * they are. The orientation is applied on demand, when the size is asked for, an upright copy is
 * made or the image is drawn; the With methods return changed copies that share the pixels.
 */
#include "KwImage.h"

#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <cmath>

// A scale that is not finite or is below 0.001 becomes 1, so GetSize can divide by it; an
// orientation out of range becomes Up.
KwImage::KwImage(const QImage& pixels, float scale, int orientation, bool isTemplate)
    : image_(pixels), scale_(std::isfinite(scale) && scale >= 1e-3f ? scale : 1.0f),
      orientation_(orientation >= Up && orientation <= RightMirrored ? orientation : Up),
      isTemplate_(isTemplate)
{}

KwGSize KwImage::GetSize() const
{
    if (image_.isNull()) return {0, 0};
    const float w = float(image_.width()) / scale_;
    const float h = float(image_.height()) / scale_;
    // A quarter turn swaps the sides: 400 by 300 pixels at scale 2 are 150 by 200 points.
    return IsQuarterTurn(orientation_) ? KwGSize{h, w} : KwGSize{w, h};
}

KwImage KwImage::WithTemplate(bool isTemplate) const
{
    KwImage copy = *this;
    copy.isTemplate_ = isTemplate;
    return copy;
}

KwImage KwImage::WithScale(float scale) const
{
    return KwImage(image_, scale, orientation_, isTemplate_);
}

bool KwImage::IsSameImage(const KwImage& other) const
{
    if (image_.isNull() || other.image_.isNull()) return image_.isNull() && other.image_.isNull();
    // Compares identity, not content: equal pixels in separate buffers count as different.
    return image_.cacheKey() == other.image_.cacheKey() && image_.constBits() == other.image_.constBits() &&
           scale_ == other.scale_ && orientation_ == other.orientation_ && isTemplate_ == other.isTemplate_;
}

QImage KwImage::ApplyOrientation(const QImage& pixels, int orientation)
{
    if (pixels.isNull()) return pixels;
    // Quarter turns of QImage::transformed move whole pixels; the mirrored quarter turns are a left-right
    // mirror followed by the turn.
    switch (orientation) {
    case Down: return pixels.mirrored(true, true);
    case Left: return pixels.transformed(QTransform().rotate(270));
    case Right: return pixels.transformed(QTransform().rotate(90));
    case UpMirrored: return pixels.mirrored(true, false);
    case DownMirrored: return pixels.mirrored(false, true);
    // Mirror and turn do not commute. In this order the pixel at (x, y) lands at (y, x); turning
    // first would give the RightMirrored result.
    case LeftMirrored: return pixels.mirrored(true, false).transformed(QTransform().rotate(270));
    case RightMirrored: return pixels.mirrored(true, false).transformed(QTransform().rotate(90));
    default: return pixels;
    }
}

QImage KwImage::GetUprightQImage() const
{
    return ApplyOrientation(image_, orientation_);
}

void KwImage::Draw(QPainter* painter, const QRectF& rect) const
{
    if (!painter || image_.isNull() || rect.isEmpty()) return;
    if (orientation_ == Up) {
        painter->drawImage(rect, image_);
    } else {
        // The upright copy is made anew at each draw.
        const QImage upright = GetUprightQImage();
        painter->drawImage(rect, upright);
    }
}
