#pragma once

#include "core/KwGeometry.h"

#include <QtGui/QImage>

class QPainter;

// The platform image of the imaging library: pixels with the scale at which they are shown (pixels per
// point), the orientation in which they are shown and the template flag (a template image is drawn in
// the tint colour of the view that shows it). A value type: copies share their pixels.
//
// The pixels are stored as decoded; the orientation says how they appear. Source pixel (u, v), counted
// from the top-left of a W x H image, appears at:
//   up (0) (u, v); down (1) (W - u, H - v); left (2) (v, W - u); right (3) (H - v, u);
//   up mirrored (4) (W - u, v); down mirrored (5) (u, H - v); left mirrored (6) (v, u);
//   right mirrored (7) (H - v, W - u).
// The quarter turns (2, 3, 6, 7) show the image H x W.
class KwImage
{
public:
    enum Orientation : int
    {
        Up = 0,
        Down = 1,
        Left = 2,
        Right = 3,
        UpMirrored = 4,
        DownMirrored = 5,
        LeftMirrored = 6,
        RightMirrored = 7,
    };

    KwImage() = default;
    // An image of the pixels; a scale that is not at least 1e-3 (or not finite) becomes 1, an orientation
    // outside 0..7 becomes up. A null QImage gives a null image.
    explicit KwImage(const QImage& pixels, float scale = 1.0f, int orientation = Up, bool isTemplate = false);

    bool IsNull() const { return image_.isNull(); }
    explicit operator bool() const { return !image_.isNull(); }

    // The stored pixels, the orientation not applied.
    const QImage& GetQImage() const { return image_; }
    float GetScale() const { return scale_; }
    int GetOrientation() const { return orientation_; }
    bool IsTemplate() const { return isTemplate_; }

    // Width and height of the stored pixels.
    int GetPixelWidth() const { return image_.width(); }
    int GetPixelHeight() const { return image_.height(); }
    // The size in points as the image appears: pixels divided by the scale, width and height exchanged
    // for the quarter-turn orientations. (0, 0) for a null image.
    KwGSize GetSize() const;

    // The same pixels and orientation with another template flag or scale.
    KwImage WithTemplate(bool isTemplate) const;
    KwImage WithScale(float scale) const;

    // True when both are the same image object: the same pixel data (not a copy of it), scale,
    // orientation and template flag. Two null images are the same.
    bool IsSameImage(const KwImage& other) const;

    // The pixels as they appear: the orientation applied exactly (whole pixels moved, no resampling).
    QImage GetUprightQImage() const;

    // Draws the image as it appears (orientation applied) into rect (in the painter's coordinates) with
    // the painter's current state (opacity, composition mode, smoothing).
    void Draw(QPainter* painter, const QRectF& rect) const;

    // Applies an orientation to pixels, exactly.
    static QImage ApplyOrientation(const QImage& pixels, int orientation);
    // True for the quarter-turn orientations, which exchange width and height.
    static bool IsQuarterTurn(int orientation)
    {
        return orientation == Left || orientation == Right || orientation == LeftMirrored ||
               orientation == RightMirrored;
    }

private:
    QImage image_;
    float scale_ = 1.0f;
    int orientation_ = Up;
    bool isTemplate_ = false;
};
