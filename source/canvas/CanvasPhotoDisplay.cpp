/*
 * Works out where and at which pixel size the photo is shown, makes a picture for that size, and
 * counts the pending renders. FittedPixelSize is the common measure: DecodePreview picks its
 * reduced decode by it, and LoadDecodedPreview judges by it whether a ready picture is large
 * enough. CanvasRenderRequests stands apart and holds the only state, a counter that Request
 * raises and the tasks lower.
 */
#include "CanvasPhotoDisplay.h"

#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwJpegReader.h"

#include <algorithm>
#include <cmath>

namespace CanvasPhotoDisplay {

void EnsureFrameOffsets(float offsets[4])
{
    if (offsets[1] != 0) return;
    offsets[0] = 20;
    offsets[1] = 30;
    offsets[2] = 20;
    offsets[3] = 50;
}

QRectF CanvasRect(const float offsets[4], QSizeF screen, double statusBarHeight)
{
    const double top = offsets[1] + statusBarHeight;
    return QRectF(offsets[0], top, screen.width() - offsets[0] - offsets[2],
                  screen.height() - top - offsets[3]);
}

QRectF ImageViewFrame(QSizeF photoSize, QSizeF canvasSize, bool hasPicture, double pictureAspect)
{
    QRectF rect(QPointF(0, 0), photoSize);
    if (photoSize.width() > 0 && photoSize.height() > 0) {
        // A 4000 x 3000 photo on a 400 x 400 canvas gets the factor 0.1 and becomes 400 x 300,
        // which centring then puts at (0, 50).
        const double factor =
            std::min({1.0, canvasSize.width() / photoSize.width(), canvasSize.height() / photoSize.height()});
        rect.setSize(photoSize * factor);
    }
    if (hasPicture)
        rect.moveTopLeft(
            QPointF((canvasSize.width() - rect.width()) / 2, (canvasSize.height() - rect.height()) / 2));
    const double fitted = rect.height() > 0 ? rect.width() / rect.height() : 0;
    if (hasPicture && pictureAspect > 0.01 && fitted > 0.01 && std::fabs(pictureAspect - fitted) > 0.02) {
        // The frame only shrinks, round its own centre. With a frame of 400 x 300 and a picture
        // aspect of 1, the width becomes 300 and the left edge moves by 50. The shift comes first
        // because it needs the old width.
        if (pictureAspect < fitted) {
            const double width = pictureAspect * rect.height();
            rect.translate((rect.width() - width) / 2, 0);
            rect.setWidth(width);
        } else {
            const double height = rect.width() / pictureAspect;
            rect.translate(0, (rect.height() - height) / 2);
            rect.setHeight(height);
        }
    }
    return rect;
}

QColor OutlineColor(bool outOfMemory, bool cropActive)
{
    if (outOfMemory) return QColor(255, 32, 5, 179);
    if (cropActive) return QColor(17, 130, 2, 179);
    return QColor(112, 170, 255, 179);
}

QRectF CanvasFrame(QSizeF widget)
{
    return QRectF(21, 29, std::max(1.0, widget.width() - 42), std::max(1.0, widget.height() - 50));
}

QSize FittedPixelSize(QSize photo, QSize box)
{
    if (photo.width() <= 0 || photo.height() <= 0) return QSize(1, 1);
    if (box.width() <= 0 || box.height() <= 0) return photo;
    const double factor =
        std::min({1.0, double(box.width()) / photo.width(), double(box.height()) / photo.height()});
    // A very long photo could round to no height: 5000 x 10 in a box of 100 x 100 gives 0.2, which
    // is raised to 1.
    return QSize(std::max(1, int(std::lround(photo.width() * factor))),
                 std::max(1, int(std::lround(photo.height() * factor))));
}

bool DecodePreview(const QByteArray& bytes, QSize box, float scale, KwBitmap& photo)
{
    // Freed before the checks, so an early return does not leave the previous picture in place.
    photo.Free();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    KwImageDecoder::Info info;
    if (!KwImageDecoder::ReadInfo(data, size, &info)) return false;
    const QSize stored(info.width, info.height);
    // The header gives the size as stored; a quarter turn swaps the sides, so that the box is
    // compared with the photo as it is seen.
    const QSize upright = KwImage::IsQuarterTurn(info.orientation) ? stored.transposed() : stored;
    const QSize fitted = FittedPixelSize(upright, box);
    // The decoder reduces by whole DCT steps while the longer side stays at least the fitted one.
    const int longer = std::max(fitted.width(), fitted.height());
    // A 4000 x 3000 photo in a box of 1000 x 1000 is fitted to 1000 x 750, so 1000 is passed. A
    // photo that already fits passes 0, as it needs no reduction.
    const int maxPixelSize = longer < std::max(upright.width(), upright.height()) ? longer : 0;
    const KwImage decoded = KwImageDecoder::Decode(data, size, scale, maxPixelSize);
    if (decoded.IsNull()) return false;
    const QImage pixels = decoded.GetUprightQImage();
    if (pixels.isNull()) return false;
    const uint32_t flags = BITMAP_ARGB32 | (scale == 1 ? BITMAP_SCALE_1 : 0);
    // The bitmap's size is in points: 1000 pixels at a scale of 2 make 500.
    return photo.Load(KwImage(pixels, scale),
                      KwGSize{float(pixels.width() / scale), float(pixels.height() / scale)}, flags);
}

bool LoadDecodedPreview(const KwImage& decoded, QSize photoPixels, QSize box, float scale, KwBitmap& photo)
{
    photo.Free();
    const QImage pixels = decoded.IsNull() ? QImage() : decoded.GetUprightQImage();
    if (pixels.isNull() || photoPixels.isEmpty()) return false;
    const QSize wanted = FittedPixelSize(photoPixels, box);
    // One pixel of slack on each side allows for rounding: where 1000 is wanted, 999 passes and
    // 998 does not.
    if (pixels.width() + 1 < wanted.width() || pixels.height() + 1 < wanted.height()) return false;
    const uint32_t flags = BITMAP_ARGB32 | (scale == 1 ? BITMAP_SCALE_1 : 0);
    return photo.Load(KwImage(pixels, scale),
                      KwGSize{float(pixels.width() / scale), float(pixels.height() / scale)}, flags);
}

QImage DecodeExifThumbnail(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    KwJpegReader::Header header;
    size_t offset = 0, length = 0;
    if (!KwJpegReader::ReadHeader(data, size, &header) || header.isCmyk ||
        !KwJpegReader::FindExifThumbnail(data, size, &offset, &length))
        return QImage();
    const QImage thumbnail = KwJpegReader::Decode(data + offset, length);
    if (thumbnail.isNull() || thumbnail.width() < 8 || thumbnail.height() < 8) return QImage();
    // The thumbnail is stored the way the photo is: the same turn makes it upright.
    const double photoAspect = double(header.width) / header.height;
    const double thumbAspect = double(thumbnail.width()) / thumbnail.height();
    // The ratio is tested relative to the photo's: a 160 x 120 thumbnail of a 3:2 photo is about
    // 11 % off and is dropped.
    if (std::fabs(thumbAspect / photoAspect - 1) > 0.02) return QImage();
    return KwImage::ApplyOrientation(thumbnail, KwImageDecoder::OrientationFromExif(header.exifOrientation));
}

} // namespace CanvasPhotoDisplay

bool CanvasRenderRequests::Request()
{
    // Test and increment are two separate steps. The count stays at 2 or below only because a
    // single thread requests while the tasks merely lower it.
    if (count_.load() > 1) return false;
    ++count_;
    return true;
}

bool CanvasRenderRequests::BeginTask()
{
    // With two requests pending, the first task lowers the count to 1 and skips, and must not call
    // EndTask; the second sees 1, renders, and its EndTask brings the count to 0.
    if (count_.load() > 1) {
        --count_;
        return false;
    }
    return true;
}

void CanvasRenderRequests::EndTask()
{
    // Reset may have zeroed the count while a task was rendering; the test keeps it from going
    // below 0.
    if (count_.load() > 0) --count_;
}
