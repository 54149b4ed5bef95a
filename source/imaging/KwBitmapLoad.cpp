// Loading images into bitmaps, reading image files, orientation and fitting.
#include "KwBitmap.h"
#include "KwBitmapInternal.h"
#include "KwImageDecoder.h"

#include "core/KwFile.h"
#include "core/KwScopes.h"

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

using namespace KwBitmapInternal;

namespace {

// Pixels of a size in points at a scale, rounded to whole pixels (at least 1).
int ToPixels(float points, float scale)
{
    // The product is formed in double and halves round away from zero: 10.25 points at scale 2 are
    // 20.5 and give 21. The lower limit of 1 keeps tiny sizes from producing an empty image.
    return std::max(1, int(std::lround(double(points) * scale)));
}

// The image's upright pixels resized to a size in points at a scale (smooth).
QImage UprightPixelsAt(const KwImage& image, KwGSize points, float scale)
{
    // An image that already has the wanted pixel count is returned without resampling, so it stays
    // sharp. The aspect ratio is not kept here; the caller has to pass a size in proportion.
    QImage upright = image.GetUprightQImage();
    const QSize pixels(ToPixels(points.w, scale), ToPixels(points.h, scale));
    if (upright.size() != pixels)
        upright = upright.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return upright;
}

// Draws the image (orientation applied) into rect (points of the painter, whose transform is the scale
// only). When the rectangle covers exactly the image's pixels the pixels are copied one to one.
void DrawImageInRect(QPainter* painter, const KwImage& image, const KwGRect& rect, float scale)
{
    const double px = double(rect.x) * scale, py = double(rect.y) * scale;
    const double pw = double(rect.w) * scale, ph = double(rect.h) * scale;
    // A quarter turn swaps the sides, so the stored height is the width as seen. The comparison
    // below needs the size as seen.
    const QSize shown = KwImage::IsQuarterTurn(image.GetOrientation())
                            ? QSize(image.GetPixelHeight(), image.GetPixelWidth())
                            : QSize(image.GetPixelWidth(), image.GetPixelHeight());
    // The sizes get a tolerance because points are floats: 100 pixels at scale 3 are about 33.3333
    // points and may not multiply back to exactly 100. The origin must fall on a whole pixel, or
    // the copy would shift the picture.
    const bool whole = px == std::floor(px) && py == std::floor(py) && std::fabs(pw - shown.width()) < 1e-3 &&
                       std::fabs(ph - shown.height()) < 1e-3;
    if (whole) {
        painter->save();
        // With the transform reset, the position is in device pixels, which is why px and py
        // already include the scale. The save and restore around it give the caller its transform
        // back.
        painter->resetTransform();
        painter->drawImage(QPoint(int(px), int(py)), image.GetUprightQImage());
        painter->restore();
        return;
    }
    image.Draw(painter, QRectF(rect.x, rect.y, rect.w, rect.h));
}

// The file of a path that names a regular file to read: a bare name is first looked for in the
// resources folder.
QString ReadablePath(KwFilePath path, bool bareNameInResources)
{
    // An empty string means that nothing can be read. A bare name missing from the resources
    // folder is not given up but goes through the ordinary path check below, which also turns down
    // folders.
    if (path.IsPathEmpty()) return QString();
    if (bareNameInResources && !path.HasPathDirs()) {
        const KwFilePath resource = KwFilePath::GetAppPath(path);
        if (resource.IsRealFilePath()) return resource.GetQString();
    }
    path.EnsurePath();
    if (path.IsPathEmpty()) return QString();
    const QFileInfo info(path.GetQString());
    if (!info.exists() || info.isDir()) return QString();
    return path.GetQString();
}

} // namespace

// Decoding straight into a pixel-mode bitmap's memory, when the image fills the bitmap one to one.
class KwBitmapLoader
{
public:
    enum Outcome
    {
        DONE,
        FAILED,
        NOT_SUITED, // decode into an image first and draw it
    };

    static Outcome DecodeStraightIn(KwBitmap& bitmap, const uint8_t* bytes, size_t length, KwGSize size,
                                    uint32_t flags, float decodeScale, const char* name)
    {
        // Image-context bitmaps have no pixel memory to decode into.
        if (flags & BITMAP_IMAGE_CONTEXT) return NOT_SUITED;
        KwImageDecoder::Info info;
        // Decoding writes rows in their stored order, so a picture that must be turned or mirrored
        // takes the way through an image.
        if (!KwImageDecoder::ReadInfo(bytes, length, &info) || info.orientation != KwImage::Up)
            return NOT_SUITED;
        const uint32_t initFlags = flags & ~(BITMAP_IMAGE_CONTEXT | BITMAP_NO_CLEAR);
        const QImage::Format format =
            KwBitmap::GetQImageFormat(initFlags & BITMAP_FORMAT_MASK ? initFlags : initFlags | BITMAP_ARGB32);
        // The decoder's pixels must be usable as they are. Premultiplied ARGB32 takes pictures
        // with or without alpha; RGB32 takes only those without, because alpha would first have to
        // be blended.
        if (format != QImage::Format_ARGB32_Premultiplied &&
            (format != QImage::Format_RGB32 || info.hasAlpha))
            return NOT_SUITED;
        // The scale and size as loading the decoded image would make them.
        float scale = decodeScale;
        if (flags & BITMAP_SCREEN_SCALE) {
            scale = gScreenScale.load();
        } else if (flags & BITMAP_SCALE_1) {
            scale = 1;
        }
        // The scale is a divisor in the next step; the negated comparison also turns away NaN.
        if (!(scale > 0) || !std::isfinite(scale)) return NOT_SUITED;
        const KwGSize source{float(info.width) / scale, float(info.height) / scale};
        if (size.w == 0 && size.h == 0) size = source;
        // FitImage may change size, and Init then gets the changed one. A 300 x 200 pixel picture
        // at scale 2 is 150 x 100 points. With a size of zero it fits one to one; into 100 x 100
        // points it would be 200 pixels wide, not 300, and is not suited.
        const KwGRect rect = KwBitmap::FitImage(source, size, flags, KwGPoint{0, 0}, 0);
        if (rect.x != 0 || rect.y != 0 || std::fabs(rect.w * scale - float(info.width)) >= 1e-3f ||
            std::fabs(rect.h * scale - float(info.height)) >= 1e-3f)
            return NOT_SUITED;
        bitmap.scale = scale;
        // Clearing would be wasted work, since a successful decode overwrites every pixel. The
        // flag serves this call only and is taken out again afterwards.
        if (!bitmap.Init(size, initFlags | BITMAP_NO_CLEAR)) return FAILED;
        bitmap.flags = (bitmap.flags & ~BITMAP_NO_CLEAR) | (initFlags & BITMAP_NO_CLEAR);
        // Rounding in Init could still give another pixel count, and the decoder needs an exact
        // match. The memory obtained so far is released by the Load that draws the decoded image.
        if (bitmap.width != info.width || bitmap.height != info.height) return NOT_SUITED;
        // This QImage only wraps the bitmap's memory and neither copies nor owns it, so decoding
        // into it fills the bitmap. It must not outlive that memory.
        QImage target(bitmap.pixels, bitmap.width, bitmap.height, bitmap.bytesPerRow, format);
        if (!KwImageDecoder::DecodeInto(bytes, length, &target, name)) {
            // A failed decode may have written part of the picture, so the bitmap is emptied
            // instead of keeping it.
            bitmap.Free();
            return FAILED;
        }
        return DONE;
    }
};

// ---- Orientation and fitting

KwImage KwBitmap::OrientImage(const KwImage& image, int orientation, float outScale)
{
    // Returns an image whose pixels are stored upright. Orientation -1 applies the image's own
    // orientation; a value in the valid range replaces it. An unset scale keeps the image's scale,
    // and one that is not positive and finite becomes the screen scale.
    _KwMemPool pool;
    if (image.IsNull()) return KwImage();
    const float sourceScale = std::max(image.GetScale(), 1.0f);
    if (IsUnsetScale(outScale)) outScale = image.GetScale();
    if (!(outScale > 0) || !std::isfinite(outScale)) outScale = gScreenScale.load();

    if (orientation == -1) {
        if (image.GetOrientation() == KwImage::Up && outScale == sourceScale) return image;
        if (outScale == sourceScale) return KwImage(image.GetUprightQImage(), outScale);
        // Resampling keeps the size in points: 200 x 100 pixels at scale 2 are 100 x 50 points,
        // and at an output scale of 1 they become 100 x 50 pixels.
        return KwImage(UprightPixelsAt(image, image.GetSize(), outScale), outScale);
    }
    if (orientation < KwImage::Up || orientation > KwImage::RightMirrored) orientation = KwImage::Up;
    if (orientation == KwImage::Up && image.GetOrientation() == KwImage::Up && outScale == sourceScale)
        return image;
    // The stored pixels shown with the given orientation; their own orientation is ignored. The size in
    // points stays that of the pixels at the source scale.
    const KwImage shown(image.GetQImage(), sourceScale, orientation);
    if (outScale == sourceScale) return KwImage(shown.GetUprightQImage(), outScale);
    return KwImage(UprightPixelsAt(shown, shown.GetSize(), outScale), outScale);
}

// Computes where the image goes inside a target of the given size, all in points. The rectangle
// may reach beyond the target, which crops the picture. In shrink mode size is also an output and
// receives the fitted size, so callers must create their buffer after this call.
KwGRect KwBitmap::FitImage(KwGSize imageSize, KwGSize& size, uint32_t flags, KwGPoint offset, float zoom)
{
    const float Iw = imageSize.w, Ih = imageSize.h;
    const float Tw = size.w, Th = size.h;
    if (!(Iw > 0) || !(Ih > 0)) return KwGRect{0, 0, 0, 0};

    // If several mode bits are set, the first one tested wins: zoom, center, fill, shrink, then
    // fit. With none set, shrink applies.
    uint32_t mode = BITMAP_FIT_SHRINK;
    if (flags & BITMAP_FIT_ZOOM) {
        mode = BITMAP_FIT_ZOOM;
    } else if (flags & BITMAP_FIT_CENTER) {
        mode = BITMAP_FIT_CENTER;
    } else if (flags & BITMAP_FIT_FILL) {
        mode = BITMAP_FIT_FILL;
    } else if (flags & BITMAP_FIT_SHRINK) {
        mode = BITMAP_FIT_SHRINK;
    } else if (flags & BITMAP_FIT) {
        mode = BITMAP_FIT;
    }

    // Largest size in proportion that stays inside the target. One side is matched first, and the
    // other if that overflows: 400 x 200 into 100 x 100 first gives a width of 200, too wide, so
    // the result is 100 x 50.
    auto aspectFit = [&]() -> KwGSize {
        if (Tw > Th) {
            const float h1 = (Ih * Tw) / Iw;
            if (h1 > Th) return {(Iw * Th) / Ih, Th};
            return {Tw, h1};
        }
        const float w1 = (Iw * Th) / Ih;
        if (w1 > Tw) return {Tw, (Ih * Tw) / Iw};
        return {w1, Th};
    };
    // Smallest size in proportion that covers the target: 400 x 200 over 100 x 100 gives 200 x
    // 100, with the excess width outside.
    auto aspectFill = [&]() -> KwGSize {
        if (Th > Tw) {
            const float h1 = (Ih * Tw) / Iw;
            if (h1 < Th) return {(Iw * Th) / Ih, Th};
            return {Tw, h1};
        }
        const float w1 = (Iw * Th) / Ih;
        if (w1 < Tw) return {Tw, (Ih * Tw) / Iw};
        return {w1, Th};
    };

    if (mode == BITMAP_FIT_ZOOM) {
        const KwGSize F = aspectFit();
        const KwGSize L = aspectFill();
        // Zoom blends between fit (0) and fill (1). With 100 x 50 and 200 x 100, a zoom of 0.5
        // gives 150 x 75. Negative values are damped, so -1 means t = -0.2 and a picture somewhat
        // smaller than fit.
        const float t = zoom >= 0 ? zoom : 0.2f * zoom;
        const KwGSize S{(1 - t) * F.w + t * L.w, (1 - t) * F.h + t * L.h};
        // An offset of 0 centres the picture, -1 aligns it with the left or top edge and 1 with
        // the right or bottom edge. For 150 x 75 in 100 x 100, offset 0 gives x = -25 and y =
        // 12.5.
        return KwGRect{(Tw - S.w) * (0.5f + 0.5f * offset.x), (Th - S.h) * (0.5f + 0.5f * offset.y), S.w,
                       S.h};
    }

    KwGSize S;
    switch (mode) {
    case BITMAP_FIT_SHRINK: S = (Iw <= Tw && Ih <= Th) ? KwGSize{Iw, Ih} : aspectFit(); break;
    case BITMAP_FIT: S = aspectFit(); break;
    case BITMAP_FIT_FILL: S = aspectFill(); break;
    default: S = {Iw, Ih}; break;
    }
    float dx = 0, dy = 0;
    // Here zoom adds a margin on each side as a share of the width, and the height follows in
    // proportion. For 100 x 50 a zoom of 0.1 gives 10 and 5, thus 120 x 60; a zoom of -1 counts as
    // -0.1 and gives 80 x 40.
    if (zoom != 0 && S.w != 0) {
        const float z = zoom > 0 ? zoom : 0.1f * zoom;
        dx = z * S.w;
        dy = (S.h * dx) / S.w;
    }
    const KwGSize Sp{S.w + 2 * dx, S.h + 2 * dy};
    // The target itself shrinks to the picture, so the origin is measured from the new size: with
    // offset 0 the rectangle starts at -dx, -dy and zoom crops evenly. Tw and Th still hold the
    // size passed in, because they were copied before this assignment.
    if (mode == BITMAP_FIT_SHRINK) {
        size = S;
        return KwGRect{-dx + (Tw - Sp.w) * 0.5f * offset.x, -dy + (Th - Sp.h) * 0.5f * offset.y, Sp.w, Sp.h};
    }
    return KwGRect{(Tw - Sp.w) * (0.5f + 0.5f * offset.x), (Th - Sp.h) * (0.5f + 0.5f * offset.y), Sp.w,
                   Sp.h};
}

// Draws the image into a new one of the given size, placed by FitImage. A null result means that
// the source was null or no context could be made.
KwImage KwBitmap::NewFitImage(const KwImage& image, KwGSize size, uint32_t flags, KwGPoint offset, float zoom)
{
    _KwMemPool pool;
    if (image.IsNull()) return KwImage();
    if (flags == uint32_t(KW_UNSET_INT)) flags = BITMAP_FIT | BITMAP_IMAGE_CONTEXT;
    float outScale = image.GetScale();
    if (flags & BITMAP_SCALE_1) {
        outScale = 1;
    } else if (flags & BITMAP_SCREEN_SCALE) {
        outScale = gScreenScale.load();
    }
    const KwGSize imageSize = image.GetSize();
    // Restates the size in points of the output scale so that the pixel count stays: 100 x 50
    // points at scale 2 are 200 x 100 points at scale 1.
    const float ratio = image.GetScale() / outScale;
    const KwGSize source{imageSize.w * ratio, imageSize.h * ratio};
    if (size.w == 0 && size.h == 0) {
        size = source;
    } else if (std::max(size.w, size.h) < 5) {
        // A size with both sides below 5 is read as factors of the source: 0.5 x 0.5 of 200 x 100
        // gives 100 x 50.
        size = {size.w * source.w, size.h * source.h};
    }
    const KwGRect rect = FitImage(source, size, flags, offset, zoom);
    if (std::fabs(size.w - source.w) < kSizeTolerance && std::fabs(size.h - source.h) < kSizeTolerance &&
        outScale == image.GetScale())
        return image;

    const bool opaque = (flags & BITMAP_WHITE_BACKGROUND) != 0;
    if (!KwGfx_BeginImageContext(size, opaque, outScale)) return KwImage();
    QPainter* painter = KwGfx_GetCurrentContext();
    // A new context is transparent, or white when opaque.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    DrawImageInRect(painter, image, rect, outScale);
    // The image has to be fetched before the context ends.
    KwImage result = KwGfx_GetImageFromCurrentImageContext();
    KwGfx_EndImageContext();
    return result;
}

// ---- Loading into a bitmap

bool KwBitmap::Load(const KwImage& image, KwGSize size, uint32_t newFlags, KwGPoint offset, float zoom)
{
    // The old content goes first, so a load that fails does not leave the previous picture behind.
    if (IsValid()) Free();
    _KwMemPool pool;
    // From here on the pixels are upright and the scale is the image's own, so the steps below
    // need not consider orientation.
    const KwImage oriented = OrientImage(image, -1, float(KW_UNSET));
    if (oriented.IsNull()) return false;
    if (IsDefaultFlagWord(newFlags)) newFlags = BITMAP_IMAGE_CONTEXT;

    // The scale is settled before Init because the size handed over is in points. As in
    // NewFitImage, the ratio then keeps the source's pixel count when the scales differ.
    scale = oriented.GetScale();
    if (newFlags & BITMAP_SCREEN_SCALE) {
        scale = gScreenScale.load();
    } else if (newFlags & BITMAP_SCALE_1) {
        scale = 1;
    }
    const KwGSize imageSize = oriented.GetSize();
    const float ratio = oriented.GetScale() / scale;
    const KwGSize source{imageSize.w * ratio, imageSize.h * ratio};
    if (size.w == 0 && size.h == 0) size = source;
    // Must come before Init, since shrink mode changes size to what the picture really needs.
    const KwGRect rect = FitImage(source, size, newFlags, offset, zoom);

    const bool imageContext = (newFlags & BITMAP_IMAGE_CONTEXT) != 0;
    const uint32_t initFlags =
        imageContext ? newFlags | BITMAP_NO_CLEAR : newFlags & ~(BITMAP_IMAGE_CONTEXT | BITMAP_NO_CLEAR);
    // Pixel mode clears below, unless the image covers everything.
    if (!Init(size, imageContext ? initFlags : initFlags | BITMAP_NO_CLEAR)) return false;
    // NO_CLEAR was added only to stop Init from clearing and should not stay in the flags of a
    // pixel-mode bitmap.
    if (!imageContext) flags = (flags & ~BITMAP_NO_CLEAR) | (initFlags & BITMAP_NO_CLEAR);
    // An opaque image that covers every pixel one to one replaces the content: no clearing first.
    const bool opaqueCover = !imageContext && !oriented.GetQImage().hasAlphaChannel() && rect.x == 0 &&
                             rect.y == 0 && std::fabs(rect.w * scale - float(width)) < 1e-3f &&
                             std::fabs(rect.h * scale - float(height)) < 1e-3f;

    if (imageContext) {
        // In this mode the finished image is the content, and no drawing into pixel memory takes
        // place.
        cachedImage = NewFitImage(oriented, size, initFlags, offset, zoom);
        if (cachedImage.IsNull()) {
            Free();
            return false;
        }
        return true;
    }
    // Pixel mode always starts clear (the memory may hold anything, another photo's pixels too), unless
    // the image covers every pixel.
    if (!opaqueCover) Clear();
    QPainter* painter = BecomeRenderTarget(true);
    if (!painter) {
        Free();
        return false;
    }
    DrawImageInRect(painter, oriented, rect, scale);
    // The snapshot is made when the image is asked for.
    EndRenderTarget(false);
    return true;
}

// Reads the file and hands its bytes to LoadEncoded. A bare name is looked up in the resources
// folder first. The bitmap is emptied even if the file turns out to be unreadable.
bool KwBitmap::Load(KwFilePath path, KwGSize size, uint32_t newFlags)
{
    if (IsValid()) Free();
    const QString file = ReadablePath(path, true);
    if (file.isEmpty()) return false;
    QByteArray bytes;
    if (!KwImageDecoder::ReadFile(file, &bytes)) return false;
    return LoadEncoded(bytes, size, newFlags, file);
}

// Tries to decode straight into the bitmap, which saves an intermediate image and a drawing pass.
// Only NOT_SUITED leads to the longer way through Load; FAILED ends the call, as the decoder has
// already had its try or memory could not be had.
bool KwBitmap::LoadEncoded(const QByteArray& bytes, KwGSize size, uint32_t newFlags, const QString& name)
{
    if (IsValid()) Free();
    if (IsDefaultFlagWord(newFlags)) newFlags = BITMAP_IMAGE_CONTEXT;
    const float decodeScale = (newFlags & BITMAP_SCALE_1) ? 1.0f : gScreenScale.load();
    const QByteArray label = name.toUtf8();
    // The pointer refers to the data of bytes, which the caller keeps alive for the whole call, so
    // nothing is copied.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    switch (KwBitmapLoader::DecodeStraightIn(*this, data, size_t(bytes.size()), size, newFlags, decodeScale,
                                             label.constData())) {
    case KwBitmapLoader::DONE: return true;
    case KwBitmapLoader::FAILED: return false;
    case KwBitmapLoader::NOT_SUITED: break;
    }
    const KwImage image =
        KwImageDecoder::Decode(data, size_t(bytes.size()), decodeScale, 0, label.constData());
    if (image.IsNull()) return false;
    return Load(image, size, newFlags, KwGPoint{0, 0}, 0);
}

// ---- Reading image files

KwImage KwBitmap::LoadImage(KwFilePath path, uint32_t flags)
{
    if (!KwFileExists(path)) return KwImage();
    _KwMemPool pool;
    // Unlike loading into a bitmap, this does not look for bare names in the resources folder.
    const QString file = ReadablePath(path, false);
    if (file.isEmpty()) return KwImage();
    const float decodeScale = (flags & BITMAP_SCALE_1) ? 1.0f : gScreenScale.load();
    KwDecodeFailure failure = KwDecodeFailure::None;
    KwImage image = KwImageDecoder::DecodeFile(file, decodeScale, 0, &failure);
    // A reduced decode needs less memory; a damaged, forged or unreadable file fails there the same way.
    if (image.IsNull() && failure == KwDecodeFailure::NoMemory)
        image = LoadImage(path, KwGSize{35000, 35000}, flags);
    if (image.IsNull()) return KwImage();
    // Applies the stored orientation to the pixels and keeps the scale.
    return OrientImage(image, -1, float(KW_UNSET));
}

// Loads a picture reduced to a longest side. The size is not a box to fill: only its larger value
// counts, and a zero size means the full picture.
KwImage KwBitmap::LoadImage(KwFilePath path, KwGSize size, uint32_t flags)
{
    if (size.w == 0 && size.h == 0) return LoadImage(path, flags);
    if (!KwFileExists(path, true)) return KwImage();
    _KwMemPool pool;
    const QString file = ReadablePath(path, false);
    if (file.isEmpty()) return KwImage();
    const float thumbScale = (flags & BITMAP_SCALE_1) ? 1.0f : gScreenScale.load();
    // The limit in pixels: 100 x 50 points at scale 2 give 200.
    const double longer = double(std::max(size.w, size.h)) * thumbScale;
    // Values below one pixel, NaN and infinity end here. The limit must not become 0, the value
    // the full load passes, and the cap that follows keeps the conversion to int in range.
    if (!(longer >= 1) || !std::isfinite(longer)) return KwImage();
    const int maxPixelSize = int(std::min(longer, double(KW_IMAGE_MAX_SIDE)));
    const KwImage image = KwImageDecoder::DecodeFile(file, thumbScale, maxPixelSize);
    if (image.IsNull()) return KwImage();
    return KwImage(image.GetUprightQImage(), thumbScale);
}

// Looks up a picture in the resources folder by name, with a variant suffix for the screen scale
// where there is one. Returns a null image if no candidate can be decoded.
KwImage KwBitmap::LoadBundledImage(const KwStr& name)
{
    _KwMemPool pool;
    const KwFilePath given(name);
    static const char* const kImageExts[] = {".PNG",  ".JPG", ".JPEG", ".HEIC", ".HEIF",
                                             ".TIFF", ".TIF", ".DNG",  ".GIF",  nullptr};
    QString ext, base = given.GetPathNameNSString();
    if (given.HasPathExts(kImageExts)) {
        ext = "." + given.GetPathExtNSString();
        base = given.GetPathNameSansExtNSString();
    }
    // Symbol names ("#gear"): the platform has no symbol catalogue; the resources folder may hold a
    // picture of the name without its "#".
    if (base.startsWith('#')) base.remove(0, 1);
    if (base.isEmpty()) return KwImage();

    const float screenScale = gScreenScale.load();
    auto loadFile = [&](const QString& fileName) -> KwImage {
        // Tries the name with each extension added and then as it stands. A file that exists but
        // cannot be decoded does not end the search.
        for (const QString& candidate : {fileName + ".PNG", fileName + ".png", fileName}) {
            const KwFilePath path = KwFilePath::GetAppPath(KwStr(candidate));
            if (!path.IsRealFilePath()) continue;
            const KwImage decoded = KwImageDecoder::DecodeFile(path.GetQString(), screenScale);
            if (decoded.IsNull()) continue;
            if (decoded.GetScale() == screenScale && decoded.GetOrientation() == KwImage::Up) return decoded;
            return KwImage(decoded.GetUprightQImage(), screenScale);
        }
        return KwImage();
    };

    // Rows stand for screen scales 1 to 3, and the numbers index names below: 0 is the plain name,
    // 1 to 3 are the suffixes. At scale 2 the order is @2x, @3x, plain, @1x.
    static const int nameIndices[3][4] = {{0, 1, 2, 3}, {2, 3, 0, 1}, {3, 2, 0, 1}};
    const int row = int(screenScale - 1);
    // A scale outside the table, such as 4, uses the name as given without trying suffixes. The
    // check also keeps the table index in range.
    if (row < 0 || row > 2) return loadFile(given.GetPathNameNSString());
    const QString names[4] = {base + ext, base + "@1x" + ext, base + "@2x" + ext, base + "@3x" + ext};
    for (int index : nameIndices[row]) {
        const KwImage image = loadFile(names[index]);
        if (!image.IsNull()) return image;
    }
    return KwImage();
}
