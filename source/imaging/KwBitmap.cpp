/*
 * Builds a bitmap's pixel memory, paints into it and hands its content out as images. Init either
 * allocates rows and wraps them in a reference-counted QImage plus a drawing context, or, in
 * image-context mode, keeps only an image. Drawing runs between BecomeRenderTarget and
 * ResignRenderTarget, which must pair up on one thread. Snapshots share the pixel memory, so code
 * that changes pixels goes through DetachPixels first, and cachedImage holds the latest snapshot
 * until the content changes.
 */
#include "KwBitmap.h"
#include "KwBitmapInternal.h"
#include "KwPixelMemory.h"

#include "core/KwAppServices.h"
#include "core/KwMem.h"

#include <QtGui/QPainter>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace KwBitmapInternal;

namespace {

constexpr float kScaleTolerance = 1.1920929e-7f;

// A default word becomes ARGB32 at screen scale. Any other word without a mode or format bit gains
// only ARGB32, so its scale is then settled by Init.
uint32_t DefaultInitFlags(uint32_t flags)
{
    if (IsDefaultFlagWord(flags)) flags = BITMAP_ARGB32 | BITMAP_SCREEN_SCALE;
    if (!(flags & BITMAP_FORMAT_MASK)) flags |= BITMAP_ARGB32;
    return flags;
}

} // namespace

QImage::Format KwBitmap::GetQImageFormat(uint32_t flags)
{
    // Tests run in a fixed order, so with several format bits set the first match wins;
    // GetBytesPerPixel has to agree with this order, or the row size would not fit the format.
    if (flags & BITMAP_IMAGE_CONTEXT) return QImage::Format_Invalid;
    if (flags & BITMAP_ARGB32) return QImage::Format_ARGB32_Premultiplied;
    if (flags & BITMAP_RGBX32) return QImage::Format_RGB32;
    if (flags & BITMAP_RGB16) return QImage::Format_RGB555;
    if (flags & BITMAP_GRAY8) return QImage::Format_Grayscale8;
    return QImage::Format_Invalid;
}

int KwBitmap::GetBytesPerPixel() const
{
    if (flags & (BITMAP_ARGB32 | BITMAP_RGBX32)) return 4;
    if (flags & BITMAP_RGB16) return 2;
    if (flags & BITMAP_GRAY8) return 1;
    return 4;
}

bool KwBitmap::Init(KwGSize size, uint32_t newFlags)
{
    Free();
    flags = DefaultInitFlags(newFlags);

    // With neither scale flag, a scale the caller set on an empty bitmap survives Free and is
    // used; after real content was freed it is 0 and becomes 1.
    if (flags & BITMAP_SCREEN_SCALE) {
        scale = gScreenScale.load();
    } else if (flags & BITMAP_SCALE_1) {
        scale = 1;
    } else if (scale == 0 || IsUnsetScale(scale) || !std::isfinite(scale)) {
        scale = 1;
    }
    if (!std::isfinite(size.w) || !std::isfinite(size.h)) {
        Free();
        return false;
    }

    if (!(flags & BITMAP_NO_PIXEL_ALIGN)) {
        KwGRect aligned{0, 0, size.w, size.h};
        aligned.PixelAlign(scale);
        if (std::fabs(aligned.w - size.w) >= kSizeTolerance ||
            std::fabs(aligned.h - size.h) >= kSizeTolerance)
            size = {aligned.w, aligned.h};
    }
    const float pixelW = size.w * scale, pixelH = size.h * scale;
    // Written as negated comparisons so that NaN is refused too. Less than one whole pixel on
    // either side is a failure.
    if (!(pixelW >= 1) || !(pixelH >= 1) || pixelW > float(INT_MAX) || pixelH > float(INT_MAX)) {
        Free();
        return false;
    }
    // The cast drops fractions: with BITMAP_NO_PIXEL_ALIGN, 10.4 points at scale 2 give 20.8 and
    // so 20 pixels.
    width = int32_t(pixelW);
    height = int32_t(pixelH);

    if (flags & BITMAP_IMAGE_CONTEXT) {
        // No image context is needed on this path: size, scale and flags are set and cachedImage
        // stays null.
        if (flags & BITMAP_NO_CLEAR) return true;
        KwGfxContext* current = KwGfx_GetImageContext();
        if (!current) {
            Free();
            return false;
        }
        // Borrowed only so that Clear has a painter to fill through; the pointer is reset once the
        // image is made, because this mode does not own its context.
        context = current;
        if (!backgroundColor.isValid())
            backgroundColor = (flags & BITMAP_WHITE_BACKGROUND) ? QColor(Qt::white) : QColor(Qt::transparent);
        Clear(QColor());
        cachedImage = current->MakeImage();
        context = nullptr;
        if (cachedImage.IsNull()) {
            Free();
            return false;
        }
        KwGfx_EndImageContext();
        return true;
    }

    const QImage::Format format = GetQImageFormat(flags);
    const int bytesPerPixel = GetBytesPerPixel();
    int64_t rowBytes = int64_t(width) * bytesPerPixel;
    // Example: 5 ARGB32 pixels take 20 bytes, padded to 24; 3 rows make 72, and the extra word
    // brings the allocation to 80.
    const bool padded = !(flags & BITMAP_UNPADDED_ROWS);
    if (padded) rowBytes = (rowBytes + 7) & ~int64_t(7);
    int64_t total = rowBytes * height;
    if (padded) total = (total + 7) & ~int64_t(7);
    // One more word lets the rows start on an 8-byte boundary whatever the allocator gives.
    const int64_t allocation = padded ? total + 8 : total;
    // Both values are narrowed to 32-bit integers below, so larger ones must be refused before the
    // casts.
    if (rowBytes > INT_MAX || allocation > INT_MAX) {
        Free();
        return false;
    }
    bytesPerRow = int32_t(rowBytes);
    // Photo-sized buffers come from the large-block allocator (huge pages, reused within a thread), the
    // others from the heap; both are released by KwPixelMemoryFree.
    void* memory = nullptr;
    if (size_t(allocation) >= KW_PIXEL_MEMORY_LARGE) memory = KwPixelMemoryAlloc(size_t(allocation));
    // Also the fallback when the large-block allocator gives nothing.
    if (!memory && !KwMemAlloc(&memory, int(allocation))) {
        Free();
        return false;
    }
    // The call takes over the memory even when it fails, so this branch must not release it again.
    if (!AdoptPixelMemory(memory, format)) {
        Free();
        return false;
    }
    if (!(flags & BITMAP_NO_CLEAR)) Clear(QColor());
    return true;
}

bool KwBitmap::AdoptPixelMemory(void* memory, QImage::Format format)
{
    pixelMemory = memory;
    pixels = static_cast<uint8_t*>(memory);
    if (!(flags & BITMAP_UNPADDED_ROWS))
        // Rows start on 8-byte boundaries. NOLINTNEXTLINE(performance-no-int-to-ptr)
        pixels = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(memory) + 7) & ~uintptr_t(7));
    // From here the image owns the memory: it is released with the last image that shares it.
    sharedPixels = QImage(pixels, width, height, bytesPerRow, format, KwPixelMemoryFree, memory);
    if (sharedPixels.isNull()) {
        KwPixelMemoryFree(memory);
        pixelMemory = nullptr;
        pixels = nullptr;
        return false;
    }
    // The context paints through a second QImage over the same rows, made without a cleanup
    // function. Its reference count is separate from that of sharedPixels, so outstanding
    // snapshots do not make the painter copy the pixels, and deleting the context does not release
    // them.
    delete context;
    context = new KwGfxContext(QImage(pixels, width, height, bytesPerRow, format), scale);
    return context->IsValid();
}

void KwBitmap::DetachPixels()
{
    if (!pixels || (flags & BITMAP_IMAGE_CONTEXT)) return;
    // Dropped before the test below, since the bitmap's own snapshot would count as another holder
    // and force a needless copy.
    cachedImage = KwImage();
    // A render target is left alone: replacing its context would destroy the painter in use, and
    // snapshots taken meanwhile are copies anyway.
    if (sharedPixels.isDetached() || isRenderTarget) return;
    // An image taken from the bitmap is held elsewhere: it keeps this memory, the bitmap takes a copy.
    const QImage held = sharedPixels;
    const size_t rows = size_t(height) * size_t(bytesPerRow);
    const size_t size = rows + (flags & BITMAP_UNPADDED_ROWS ? 0 : 8);
    void* memory = KwPixelMemoryAlloc(size);
    if (!memory) return; // no memory: the holder sees the change, as before snapshots were shared
    // Adopting the new block redirects pixels and sharedPixels; the local image keeps the old rows
    // alive until they are copied.
    const uint8_t* from = pixels;
    if (!AdoptPixelMemory(memory, held.format())) {
        Free();
        return;
    }
    std::memcpy(pixels, from, rows);
}

void KwBitmap::Clear(const QColor& colour)
{
    // Comes before the painter is fetched, because detaching may replace the context.
    DetachPixels();
    const QColor fill = colour.isValid() ? colour : backgroundColor;
    const QRectF rect(0, 0, double(width) / scale, double(height) / scale);
    QPainter* painter = context ? context->GetPainter() : nullptr;
    if (fill.isValid()) {
        if (!painter || !(scale > 0)) return;
        painter->save();
        // A translucent colour therefore blends with what is there instead of replacing it.
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->fillRect(rect, fill);
        painter->restore();
        cachedImage = flags & BITMAP_IMAGE_CONTEXT ? cachedImage : KwImage();
        return;
    }
    if (pixels && !(flags & BITMAP_IMAGE_CONTEXT)) {
        std::memset(pixels, 0, size_t(height) * size_t(bytesPerRow));
        cachedImage = KwImage();
    } else if (painter && scale > 0) {
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Clear);
        painter->fillRect(rect, Qt::transparent);
        painter->restore();
    }
}

void KwBitmap::Free()
{
    // Stops re-entry while the content is being torn down.
    if (isFreeing) return;
    isFreeing = true;
    if (IsValid() || pixelMemory || context || !cachedImage.IsNull()) {
        // Must run while flags and context still stand, since ending the target restores the
        // painter and makes a last image.
        if (isRenderTarget) ResignRenderTarget();
        // Read before flags is zeroed; an image context belongs to the drawing layer and is not
        // deleted here.
        const bool ownsContext = !(flags & BITMAP_IMAGE_CONTEXT);
        bytesPerRow = 0;
        pixels = nullptr;
        width = 0;
        height = 0;
        scale = 0;
        flags = 0;
        cachedImage = KwImage();
        // The painter goes before the memory it writes into.
        if (ownsContext) delete context;
        context = nullptr;
        // The memory goes with the last image that shares it.
        sharedPixels = QImage();
        pixelMemory = nullptr;
    }
    isFreeing = false;
}

void KwBitmap::Destruct()
{
    Free();
    backgroundColor = QColor();
}

QPainter* KwBitmap::BecomeRenderTarget(bool highQuality)
{
    // Nested calls are not counted: they answer the same painter, and the first ResignRenderTarget
    // ends the target.
    if (isRenderTarget) return context ? context->GetPainter() : nullptr;
    if (flags & BITMAP_IMAGE_CONTEXT) {
        if (!KwGfx_BeginImageContext({float(width) / scale, float(height) / scale},
                                     (flags & BITMAP_WHITE_BACKGROUND) != 0, scale))
            return nullptr;
        context = KwGfx_GetImageContext();
        // The new context starts without the earlier content, so that is drawn in first,
        // unsmoothed, and later drawing adds to it.
        if (!cachedImage.IsNull()) {
            QPainter* painter = context->GetPainter();
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->setRenderHint(QPainter::Antialiasing, false);
            const KwGSize size = cachedImage.GetSize();
            cachedImage.Draw(painter, QRectF(0, 0, size.w, size.h));
            painter->restore();
            cachedImage = KwImage();
        }
    } else {
        // Has to precede the push, which would otherwise register the painter of a context about
        // to be replaced.
        DetachPixels();
        if (!context) return nullptr;
        KwGfx_PushContext(context->GetPainter());
    }
    QPainter* painter = context->GetPainter();
    // Matched by the restore in EndRenderTarget.
    painter->save();
    const char* quality = "MEDIUM";
    // The low-quality flag wins even over highQuality.
    if (flags & BITMAP_LOW_QUALITY) {
        quality = "LOW";
    } else if (highQuality || (flags & BITMAP_HIGH_QUALITY)) {
        quality = "HIGH";
    }
    KwApp_SetDrawingQuality(painter, quality);
    isRenderTarget = true;
    return painter;
}

void KwBitmap::EndRenderTarget(bool makeSnapshot)
{
    if (!isRenderTarget) return;
    if (context) context->GetPainter()->restore();
    cachedImage = KwImage();
    if (flags & BITMAP_IMAGE_CONTEXT) {
        // The image is taken before its context is ended, and the context is ended only if it is
        // still the current one.
        if (context) cachedImage = context->MakeImage();
        if (context && KwGfx_GetImageContext() == context) KwGfx_EndImageContext();
        context = nullptr;
        isRenderTarget = false;
        return;
    }
    KwGfx_PopContext();
    // Cleared before the snapshot, so that Snapshot shares the memory instead of copying it.
    isRenderTarget = false;
    if (makeSnapshot) GetUIImage();
}

KwImage KwBitmap::ResignRenderTarget()
{
    if (!isRenderTarget) return cachedImage;
    EndRenderTarget(true);
    return cachedImage;
}

KwImage KwBitmap::GetUIImage(float askedScale)
{
    if (IsUnsetScale(askedScale)) askedScale = scale;
    if (IsUnsetScale(askedScale) || askedScale == 0 || std::fabs(askedScale) <= kScaleTolerance ||
        !std::isfinite(askedScale)) {
        if (flags & BITMAP_SCALE_1) {
            askedScale = 1;
        } else if (flags & BITMAP_SCREEN_SCALE) {
            askedScale = gScreenScale.load();
        } else if (!cachedImage.IsNull()) {
            askedScale = cachedImage.GetScale();
        } else {
            askedScale = 1;
        }
    }
    // Only an image at the bitmap's own scale may be kept in cachedImage; other scales are built
    // per call.
    const bool ownScale = askedScale == scale;

    if (isRenderTarget && (flags & BITMAP_IMAGE_CONTEXT) && context) {
        cachedImage = context->MakeImage();
        return ownScale ? cachedImage : KwImage(cachedImage.GetUprightQImage(), askedScale);
    }
    if (!cachedImage.IsNull()) {
        if (ownScale) return cachedImage;
        return KwImage(cachedImage.GetUprightQImage(), askedScale);
    }
    if (!context) return KwImage();
    // Pixels are not resampled: a 200-pixel-wide bitmap at scale 2, asked for scale 1, still gives
    // 200 pixels.
    KwImage snapshot(Snapshot(), askedScale);
    if (ownScale) cachedImage = snapshot;
    return snapshot;
}

QImage KwBitmap::Snapshot() const
{
    // While drawing goes on, the painter writes into the memory: a snapshot is then a copy.
    if (isRenderTarget || sharedPixels.isNull()) return context->GetImage().copy();
    return sharedPixels;
}

QImage KwBitmap::GetCGImage()
{
    if (cachedImage.IsNull()) {
        if (!context) return QImage();
        // A missing scale is stored in the bitmap itself and stays after the call.
        if (scale == 0 || IsUnsetScale(scale) || !std::isfinite(scale))
            scale = (flags & BITMAP_SCALE_1) ? 1.0f : gScreenScale.load();
        cachedImage = KwImage(Snapshot(), scale);
    }
    return cachedImage.GetQImage();
}

void KwBitmap::Draw(QPainter* painter, KwGRect rect, float alpha)
{
    if (rect.w == -1 && rect.h == -1 && scale > 0) {
        rect.w = float(width) / scale;
        rect.h = float(height) / scale;
    }
    if (!painter) painter = KwGfx_GetCurrentContext();
    if (!painter) return;
    // Called for its side effect of filling cachedImage, which is drawn below.
    GetUIImage();
    KwGfx_PushContext(painter);
    painter->save();
    if (flags & BITMAP_HIGH_QUALITY) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    } else if (flags & BITMAP_LOW_QUALITY) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    painter->setRenderHint(QPainter::Antialiasing, !(flags & BITMAP_LOW_QUALITY));
    if (!cachedImage.IsNull()) {
        if (alpha == float(KW_UNSET) || alpha == -1.0f) alpha = 1.0f;
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Multiplies with the painter's opacity: 0.5 on a painter already at 0.5 draws at 0.25.
        painter->setOpacity(painter->opacity() * alpha);
        cachedImage.Draw(painter, QRectF(rect.x, rect.y, rect.w, rect.h));
    }
    painter->restore();
    KwGfx_PopContext();
}
