// Flips, quarter turns and tints of a bitmap's whole content.
#include "KwBitmap.h"

#include "core/KwAppColor.h"
#include "core/KwScopes.h"

#include <QtGui/QPainter>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The content of an image-context bitmap as upright pixels, or a null image.
QImage UprightContent(const KwImage& image)
{
    // A null QImage here makes the callers store an empty KwImage instead of transforming missing
    // content.
    return image.IsNull() ? QImage() : image.GetUprightQImage();
}

} // namespace

// Image-context mode replaces cachedImage by a mirrored copy; pixel mode swaps rows in place, from
// the outermost pair inwards.
void KwBitmap::FlipUpsideDown()
{
    if (!IsValid()) return;
    _KwMemPool pool;
    if (flags & BITMAP_IMAGE_CONTEXT) {
        const QImage content = UprightContent(cachedImage);
        cachedImage = content.isNull() ? KwImage() : KwImage(content.mirrored(false, true), scale);
        return;
    }
    if (!pixels || height <= 1 || width <= 0) return;
    DetachPixels();
    // Covers the pixels of a row but not the padding up to bytesPerRow, which stays where it is.
    const size_t rowBytes = size_t(width) * size_t(GetBytesPerPixel());
    std::vector<uint8_t> spare(rowBytes);
    // With 5 rows the loop swaps 0 with 4 and 1 with 3; the middle row stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = pixels + ptrdiff_t(y) * bytesPerRow;
        uint8_t* bottom = pixels + ptrdiff_t(height - 1 - y) * bytesPerRow;
        std::memcpy(spare.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, spare.data(), rowBytes);
    }
    // A cached image would still show the rows in their former order.
    cachedImage = KwImage();
}

void KwBitmap::FlipHorisontal()
{
    if (!IsValid()) return;
    _KwMemPool pool;
    if (flags & BITMAP_IMAGE_CONTEXT) {
        GetCGImage();
        const QImage content = UprightContent(cachedImage);
        cachedImage = content.isNull() ? KwImage() : KwImage(content.mirrored(true, false), scale);
        return;
    }
    if (!pixels || width <= 1 || height <= 0) return;
    // Has to come before the first write and before row pointers are taken from pixels.
    DetachPixels();
    const int size = GetBytesPerPixel();
    // Holds a single pixel, so GetBytesPerPixel must not answer more than 4.
    uint8_t spare[4];
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + ptrdiff_t(y) * bytesPerRow;
        for (int x = 0; x < width / 2; ++x) {
            uint8_t* left = row + ptrdiff_t(x) * size;
            uint8_t* right = row + ptrdiff_t(width - 1 - x) * size;
            std::memcpy(spare, left, size_t(size));
            std::memcpy(left, right, size_t(size));
            std::memcpy(right, spare, size_t(size));
        }
    }
    cachedImage = KwImage();
}

// Image-context mode reorients the upright content; pixel mode copies the buffer, allocates one
// with width and height exchanged and places the pixels one by one.
void KwBitmap::RotateRight()
{
    if (!IsValid()) return;
    _KwMemPool pool;
    if (flags & BITMAP_IMAGE_CONTEXT) {
        const QImage content = UprightContent(cachedImage);
        cachedImage = content.isNull() ? KwImage()
                                       : OrientImage(KwImage(content, scale), KwImage::Left, float(KW_UNSET));
        std::swap(width, height);
        return;
    }
    if (!pixels) return;
    // Pixel mode turns the same way as image-context mode: source pixel (x, y) of a W-pixel-wide buffer
    // lands at (y, W - 1 - x), a quarter turn counter-clockwise.
    const int oldWidth = width, oldHeight = height, size = GetBytesPerPixel();
    const int oldRowBytes = bytesPerRow;
    // Taken with the row padding, because Free and Init below replace the buffer the loop would
    // read from.
    std::vector<uint8_t> copy(size_t(oldHeight) * size_t(oldRowBytes));
    std::memcpy(copy.data(), pixels, copy.size());
    const uint32_t keptFlags = flags;
    const float keptScale = scale;
    // From here on the former content exists in copy alone; if Init fails, the method returns
    // without bringing it back.
    Free();
    scale = keptScale;
    // Init at the former scale (the scale flags would choose another one), with a quarter-pixel margin so
    // that the truncation to whole pixels keeps the exchanged pixel counts.
    if (!Init({(float(oldHeight) + 0.25f) / keptScale, (float(oldWidth) + 0.25f) / keptScale},
              (keptFlags & ~(BITMAP_SCREEN_SCALE | BITMAP_SCALE_1)) | BITMAP_NO_CLEAR |
                  BITMAP_NO_PIXEL_ALIGN))
        return;
    // Init was given altered flags, so the bitmap gets its former ones back.
    flags = keptFlags;
    for (int y = 0; y < oldHeight; ++y) {
        const uint8_t* row = copy.data() + size_t(y) * size_t(oldRowBytes);
        for (int x = 0; x < oldWidth; ++x) {
            // For a 3 x 2 source, (0, 0) goes to (0, 2) and (2, 1) goes to (1, 0).
            const int toX = y, toY = oldWidth - 1 - x;
            if (toX >= width || toY >= height) continue;
            std::memcpy(GetPixelPtr(toX, toY), row + ptrdiff_t(x) * size, size_t(size));
        }
    }
    cachedImage = KwImage();
}

// Goes through an image and loads the result back, so both modes share one path.
void KwBitmap::Tint(const QColor& colour, float strength)
{
    if (!IsValid()) return;
    _KwMemPool pool;
    const KwImage tinted = NewTintedImage(GetUIImage(scale), colour, strength);
    (void)Load(tinted, {0, 0}, 0xFFFFFFFFu, {0, 0}, 0); // a tint that cannot be loaded leaves no bitmap
}

KwImage KwBitmap::NewTintedImage(const KwImage& image, const QColor& colour, float strength)
{
    if (image.IsNull()) return image;
    if (!colour.isValid()) return image.WithTemplate(true);
    // Both "not given" values mean full strength.
    if (strength == -1.0f || strength == float(KW_UNSET)) strength = 1.0f;
    const QColor tint = KwApp_MakeColorWithAlpha(colour, strength);

    const KwGSize size = image.GetSize();
    // Without a drawing context the caller gets the untinted image.
    if (!KwGfx_BeginImageContext(size, false, image.GetScale())) return image;
    QPainter* painter = KwGfx_GetCurrentContext();
    const QRectF rect(0, 0, size.w, size.h);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The tint fills the whole rectangle first, so that Overlay has a colour to blend the image
    // with.
    painter->fillRect(rect, tint);
    painter->setCompositionMode(QPainter::CompositionMode_Overlay);
    image.Draw(painter, rect);
    // The fill also coloured the transparent areas; drawing the image again with DestinationIn
    // cuts the result to the image's own alpha.
    painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
    image.Draw(painter, rect);
    // The image has to be fetched before the context ends.
    KwImage result = KwGfx_GetImageFromCurrentImageContext();
    KwGfx_EndImageContext();
    return result.IsNull() ? image : result;
}
