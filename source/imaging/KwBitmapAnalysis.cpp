// Pixel visitors, the tests built on them, and images derived pixel by pixel.
#include "KwBitmap.h"

#include "core/KwAppColor.h"
#include "core/KwScopes.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// ---- Pixel values by format

void KwBitmap::ReadPixel(const uint8_t* p, int& r, int& g, int& b, int& a) const
{
    // The format flags choose the layout. Both 32-bit formats are read as one word with red in
    // bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The copy through memcpy makes no demand
    // on the alignment of p.
    if (flags & (BITMAP_ARGB32 | BITMAP_RGBX32)) {
        uint32_t word;
        std::memcpy(&word, p, 4);
        r = int(word >> 16) & 0xFF;
        g = int(word >> 8) & 0xFF;
        b = int(word) & 0xFF;
        // An RGBX32 pixel reads as fully opaque whatever its fourth byte holds, so that byte never
        // reaches a visitor.
        a = (flags & BITMAP_ARGB32) ? int(word >> 24) : 255;
    } else if (flags & BITMAP_RGB16) {
        // Each 5-bit channel is multiplied by 8, so the largest value is 31 * 8 = 248, not 255.
        // The single top bit gives an alpha of 128 or 0.
        uint16_t word;
        std::memcpy(&word, p, 2);
        r = ((word >> 10) & 0x1F) * 8;
        g = ((word >> 5) & 0x1F) * 8;
        b = (word & 0x1F) * 8;
        a = (word & 0x8000) ? 128 : 0;
    } else {
        // Formats without a case here read as zero in every component.
        r = g = b = a = 0;
    }
}

// Counterpart of ReadPixel. The components must lie within 0 to 255, because they are shifted into
// place without masking and a larger value would spill into the neighbouring channel.
void KwBitmap::WritePixel(uint8_t* p, int r, int g, int b, int a) const
{
    if (flags & (BITMAP_ARGB32 | BITMAP_RGBX32)) {
        // RGBX32 keeps its colour bytes where ARGB32 has them; the fourth byte takes the alpha.
        const uint32_t word = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        std::memcpy(p, &word, 4);
    } else if (flags & BITMAP_RGB16) {
        // Dropping the low three bits undoes the multiplication by 8 in ReadPixel. A red of 10 is
        // stored as 1 and reads back as 8. Alpha keeps only its top bit, so 128 and above set it.
        const uint16_t word = uint16_t(((a & 0x80) ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        std::memcpy(p, &word, 2);
    } else {
        *p = 0;
    }
}

// Visits the pixels row by row until the analyzer returns true, and returns how many it visited,
// the stopping one included. At width 10, a stop at x = 2, y = 1 gives 2 + 1 + 10 = 13. Needs
// pixel memory; AnalyzeEachPixel checks for it.
int KwBitmap::WalkPixels(const PixelAnalyzer& analyzer) const
{
    const int size = GetBytesPerPixel();
    for (int y = 0; y < height; ++y) {
        // Each row start is computed from bytesPerRow, because rows may be longer than width *
        // size. The ptrdiff_t cast keeps the product from overflowing int in large bitmaps.
        const uint8_t* p = pixels + ptrdiff_t(y) * bytesPerRow;
        for (int x = 0; x < width; ++x, p += size) {
            int r, g, b, a;
            ReadPixel(p, r, g, b, a);
            if (analyzer(x, y, r, g, b, a)) return x + 1 + y * width;
        }
    }
    return width * height;
}

// ---- Visitors

int KwBitmap::AnalyzeEachPixel(const PixelAnalyzer& analyzer, bool full) const
{
    if (!IsValid()) return 0;
    _KwMemPool pool;
    // With pixel memory the visitor sees the real pixels and full has no effect.
    if (pixels) return WalkPixels(analyzer);

    // No pixel data: a pixel copy of the content, at most 128 points on the longer side unless full.
    const KwImage image = const_cast<KwBitmap*>(this)->GetUIImage(scale);
    if (image.IsNull()) return 0;
    KwGSize size{float(width) / scale, float(height) / scale};
    const float longer = std::max(size.w, size.h);
    // Both sides shrink by the same factor: 400 x 200 points become 128 x 64. The analyzer then
    // gets the coordinates of this copy, and the returned count refers to it too, so neither can
    // be used as a position in this bitmap unless full is set.
    if (!full && longer > 128) size = {size.w * 128 / longer, size.h * 128 / longer};
    KwBitmap copy;
    if (!copy.Load(image, size, BITMAP_ARGB32) || !copy.pixels) return 0;
    return copy.WalkPixels(analyzer);
}

// Offers each pixel to the processor and stores the result if it returns true and a component
// really changed. Returns the number of pixels written. In image-context mode the call switches
// the bitmap to pixel mode even if nothing changes.
int KwBitmap::ProcessEachPixel(const PixelProcessor& processor)
{
    if (!IsValid()) return 0;
    _KwMemPool pool;
    if (!pixels) {
        // Leaves image-context mode: the content becomes 32-bit pixels.
        const KwImage image = GetUIImage(scale);
        (void)Load(image, {float(width) / scale, float(height) / scale}, BITMAP_ARGB32); // checked below
        // Load frees the old content before it builds the new one, so after a failure here the
        // bitmap no longer holds its picture.
        if (!pixels) return 0;
    }
    const int size = GetBytesPerPixel();
    int written = 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = pixels + ptrdiff_t(y) * bytesPerRow;
        for (int x = 0; x < width; ++x, p += size) {
            int r, g, b, a;
            ReadPixel(p, r, g, b, a);
            // The processor works on copies, so the values read stay available for the comparison
            // that skips unchanged pixels. A visit without changes therefore never detaches the
            // memory.
            int nr = r, ng = g, nb = b, na = a;
            if (!processor(x, y, nr, ng, nb, na)) continue;
            if (nr == r && ng == g && nb == b && na == a) continue;
            if (written == 0) {
                // The first change: the memory becomes the bitmap's alone (it may move).
                DetachPixels();
                p = pixels + ptrdiff_t(y) * bytesPerRow + ptrdiff_t(x) * size;
            }
            WritePixel(p, nr, ng, nb, na);
            ++written;
        }
    }
    // The cached image would still show the pixels from before the changes.
    if (written > 0) cachedImage = KwImage();
    return written;
}

// ---- Tests

bool KwBitmap::IsEmpty() const
{
    if (!IsValid()) return true;
    if (pixels) {
        // Only the bytes that belong to pixels are tested; padding at the end of a row may hold
        // anything. An opaque black ARGB32 pixel has alpha bytes of 255 and so counts as content.
        const size_t rowBytes = size_t(width) * size_t(GetBytesPerPixel());
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = pixels + ptrdiff_t(y) * bytesPerRow;
            for (size_t i = 0; i < rowBytes; ++i)
                if (row[i]) return false;
        }
        return true;
    }
    // Without pixel memory the visitor runs over a full-size copy, since a reduced one could blend
    // a tiny mark away. The first pixel with content ends the walk.
    bool empty = true;
    AnalyzeEachPixel(
        [&](int, int, int r, int, int, int a) {
            if (r == 0 && a == 0) return false;
            empty = false;
            return true;
        },
        true);
    return empty;
}

// Compares the stored values of each pixel with those of the first pixel whose alpha is at least
// 32, and stops at the first one that does not fit. If no pixel is that visible, the answer is
// true with MONOCHROME_ONE_COLOR.
bool KwBitmap::IsMonochrome(MonochromnessType* type, bool full) const
{
    int result = MONOCHROME_ONE_COLOR;
    bool haveReference = false;
    int rr = 0, rg = 0, rb = 0;
    AnalyzeEachPixel(
        [&](int, int, int r, int g, int b, int a) {
            if (a < 32) return false;
            if (!haveReference) {
                haveReference = true;
                rr = r, rg = g, rb = b;
                if (r == g && g == b)
                    result = r == 255 ? MONOCHROME_WHITE : r == 0 ? MONOCHROME_BLACK : MONOCHROME_GRAY;
                return false;
            }
            if (r == rr && g == rg && b == rb) return false;
            const int dR = std::abs(r - rr), dG = std::abs(g - rg), dB = std::abs(b - rb);
            // From a black or white reference, the first differing pixel moves the result to black
            // and white. It then has to be the exact opposite (255 away in each channel) or within
            // 47 of the reference. Against black, 40,40,40 passes and 128,128,128 ends the walk.
            if (result == MONOCHROME_BLACK || result == MONOCHROME_WHITE) result = MONOCHROME_BLACK_AND_WHITE;
            if (result == MONOCHROME_GRAY) {
                // A gray reference accepts a pixel at any distance as long as the three
                // differences are equal: 150,150,150 fits 100,100,100. After the first unequal
                // one, the looser one-colour rule holds for the rest of the walk.
                if (dR == dG && dG == dB) return false;
                result = MONOCHROME_ONE_COLOR;
            }
            if (result == MONOCHROME_BLACK_AND_WHITE && dR == 255 && dG == 255 && dB == 255) return false;
            if (dR <= 47 && dG <= 47 && dB <= 47) return false;
            result = MONOCHROME_NONE;
            return true;
        },
        full);
    if (type) *type = MonochromnessType(result);
    return result != MONOCHROME_NONE;
}

// Returns true if a visited pixel has an alpha below 255. The counts gathered in one walk also
// sort the picture into a type, and backdrop receives white unless an opaque picture is mainly
// dark.
bool KwBitmap::IsTransparent(TransparencyType* type, bool full, QColor* backdrop) const
{
    if (backdrop) *backdrop = KwApp_GetWhiteColor();
    if (!IsValid()) {
        if (type) *type = TRANSPARENCY_NONE;
        return false;
    }
    int64_t visited = 0, clear = 0, opaque = 0, light = 0, dark = 0;
    bool uniform = true;
    int rr = 0, rg = 0, rb = 0;
    AnalyzeEachPixel(
        [&](int, int, int r, int g, int b, int a) {
            if (visited == 0) {
                rr = r, rg = g, rb = b;
            } else if (uniform && (r != rr || g != rg || b != rb)) {
                uniform = false;
            }
            ++visited;
            if (a == 0) ++clear;
            if (a == 255) {
                ++opaque;
                if (r >= 246 && g >= 246 && b >= 246) ++light;
                if (r < 10 && g < 10 && b < 10) ++dark;
            }
            // Without a type to fill in, one pixel that is not opaque settles the answer. The
            // counts are then incomplete, but the code below only needs opaque to differ from
            // visited.
            return !type && a != 255;
        },
        full);
    const float threshold = 0.33f * float(visited);
    if (visited == 0) {
        if (type) *type = TRANSPARENCY_NONE;
        return false;
    }
    if (opaque == visited) {
        // Of 100 opaque pixels, more than 33 must be near white, or more than 33 near black, for a
        // backdrop. Uniform is tested first, so a plain white picture is reported as uniform.
        const int64_t larger = std::max(light, dark);
        if (type)
            *type = uniform                     ? TRANSPARENCY_UNIFORM
                    : float(larger) > threshold ? TRANSPARENCY_BACKDROP
                                                : TRANSPARENCY_OPAQUE;
        if (backdrop && dark > light && float(larger) > threshold) *backdrop = KwApp_GetBlackColor();
        return false;
    }
    if (type)
        *type = clear == visited            ? TRANSPARENCY_CLEAR
                : float(opaque) < threshold ? TRANSPARENCY_MOSTLY_CLEAR
                                            : TRANSPARENCY_MOSTLY_OPAQUE;
    return true;
}

// Returns the arithmetic mean of the stored components, not a median. Alpha is averaged like the
// colours. An invalid bitmap gives an invalid colour.
QColor KwBitmap::GetMedianColor(bool full) const
{
    if (!IsValid()) return QColor();
    // Large bitmaps are averaged from a reduced copy that keeps the proportions: 1000 x 500 pixels
    // become 128 x 64. The inner call passes true, so it cannot reduce again.
    if (!full && std::max(width, height) > 256) {
        KwBitmap small;
        const KwImage image = const_cast<KwBitmap*>(this)->GetUIImage(scale);
        (void)small.Load(image, {128, 128}, // checked below
                         BITMAP_ARGB32 | BITMAP_SCALE_1 | BITMAP_HIGH_QUALITY | BITMAP_FIT_SHRINK);
        if (!small.IsValid()) return QColor();
        return small.GetMedianColor(true);
    }
    int64_t sums[4] = {0, 0, 0, 0};
    int64_t count = 0;
    AnalyzeEachPixel(
        [&](int, int, int r, int g, int b, int a) {
            sums[0] += r, sums[1] += g, sums[2] += b, sums[3] += a;
            ++count;
            return false;
        },
        true);
    if (count == 0) return QColor();
    auto mean = [&](int i) { return float(double(sums[i]) / 255.0 / double(count)); };
    return KwApp_MakeColor(mean(0), mean(1), mean(2), mean(3));
}

// ---- Derived images

bool KwBitmap::AreImagesIdentical(const KwImage& a, const KwImage& b, bool quick)
{
    // Two null images count as identical, a null and a real one do not. Images with equal pixels
    // but different scales differ as well.
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    const KwGSize sizeA = a.GetSize(), sizeB = b.GetSize();
    if (sizeA.w != sizeB.w || sizeA.h != sizeB.h || a.GetScale() != b.GetScale()) return false;
    _KwMemPool pool;
    KwBitmap first, second;
    if (!first.Load(a, {0, 0}, BITMAP_ARGB32) || !second.Load(b, {0, 0}, BITMAP_ARGB32)) return false;
    if (!first.IsValid() || !second.IsValid() || first.width != second.width || first.height != second.height)
        return false;
    // The quick form compares just the first byte of each row, so a true answer from it is only a
    // hint. The full form compares four bytes per pixel and leaves out row padding.
    const size_t compared = quick ? 1 : size_t(first.width) * 4;
    for (int y = 0; y < first.height; ++y) {
        const ptrdiff_t offset = ptrdiff_t(y) * first.bytesPerRow;
        if (std::memcmp(first.pixels + offset, second.pixels + offset, compared) != 0) return false;
    }
    return true;
}

// Turns the picture gray, or into shades of tone if tone is a valid colour. Works on its own copy
// at the image's scale; a failed load gives a null image.
KwImage KwBitmap::NewMonochromeImage(const KwImage& image, const QColor& tone)
{
    _KwMemPool pool;
    KwBitmap bitmap;
    if (!bitmap.Load(image, {0, 0}, BITMAP_ARGB32)) return KwImage();
    if (!tone.isValid()) {
        bitmap.ProcessEachPixel([](int, int, int& r, int& g, int& b, int& a) {
            if (a <= 0) return false;
            // The mean of three premultiplied values cannot exceed the alpha, so no clamp is
            // needed: 90,60,30 becomes 60,60,60.
            r = g = b = (r + g + b) / 3;
            return true;
        });
    } else {
        bitmap.ProcessEachPixel([&](int, int, int& r, int& g, int& b, int& a) {
            if (a <= 0) return false;
            // The stored values as components from 0 to 1 (read on the 0..255 scale by the colour maker,
            // dark values up to 1 would be taken as whole components).
            const QColor colour = KwApp_MakeColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
            const QColor toned = KwApp_MakeMonochromeColor(colour, tone);
            int32_t nr, ng, nb;
            KwApp_GetColorRGB(toned, &nr, &ng, &nb, static_cast<int32_t*>(nullptr));
            // Stored values are premultiplied: no colour value above the alpha.
            r = std::min<int>(nr, a);
            g = std::min<int>(ng, a);
            b = std::min<int>(nb, a);
            return true;
        });
    }
    return bitmap.GetUIImage(bitmap.scale);
}

// Makes pixels near the given colour (white if it is invalid) transparent. The work is done at
// scale 1, and the result gets the source's scale again so its size in points stays. If loading
// fails, the source image is returned.
KwImage KwBitmap::MakeImageTransparent(const KwImage& image, const QColor& colour)
{
    _KwMemPool pool;
    KwBitmap bitmap;
    if (!bitmap.Load(image, {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1) || !bitmap.IsValid()) return image;
    const QColor key = colour.isValid() ? colour : KwApp_MakeWhiteColor(1);
    int32_t R0, G0, B0, A0;
    KwApp_GetColorRGB(key, &R0, &G0, &B0, &A0);
    bitmap.ProcessEachPixel([&](int, int, int& r, int& g, int& b, int& a) {
        const int dR = std::abs(r - R0), dG = std::abs(g - G0), dB = std::abs(b - B0);
        if (dR >= 25 || dG >= 25 || dB >= 25 || std::abs(a - A0) > 24) return false;
        // An exact match disappears; near ones fade in with distance. Against opaque white,
        // 245,243,240 differs by 10, 12 and 15, so alpha becomes 20 and red (245 * 20 + 127) / 255
        // = 19. Since differences stay below 25, the new alpha is at most 48.
        const int alpha = (dR == 0 && dG == 0 && dB == 0) ? 0 : 2 * std::min({dR, dG, dB});
        // The stored colour keeps its hue at the new alpha: premultiplied values scale with it.
        if (a > 0) {
            r = (r * alpha + a / 2) / a;
            g = (g * alpha + a / 2) / a;
            b = (b * alpha + a / 2) / a;
        }
        a = alpha;
        return true;
    });
    return bitmap.GetUIImage(image.GetScale());
}

// Cuts the picture down to the box around its visible pixels. minSize is compared with pixel
// counts, so it is in pixels. A picture with nothing visible comes back uncropped.
KwImage KwBitmap::NewAutoCroppedImage(const KwImage& image, KwGSize minSize)
{
    _KwMemPool pool;
    KwBitmap bitmap;
    (void)bitmap.Load(image, {0, 0}, BITMAP_ARGB32); // an empty bitmap is answered below
    const float sourceScale = image.GetScale();
    if (bitmap.width <= 0 || bitmap.height <= 0) return bitmap.GetUIImage(sourceScale);

    // Bounds of the visible pixels.
    int minX = bitmap.width, minY = bitmap.height, maxX = -1, maxY = -1;
    const uint32_t format = bitmap.flags;
    bitmap.AnalyzeEachPixel(
        [&](int x, int y, int, int, int, int a) {
            bool visible = a != 0;
            if (format & BITMAP_RGBX32) visible = true;
            if (format & BITMAP_GRAY8) visible = false;
            if (visible) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
            return false;
        },
        true);
    if (maxX < 0) return bitmap.GetUIImage(sourceScale);

    const int cropW = int(std::max(float(maxX - minX + 1), minSize.w));
    const int cropH = int(std::max(float(maxY - minY + 1), minSize.h));
    const QImage whole = bitmap.GetCGImage();
    // The crop grows right and down from the first visible column and row, and is then cut at the
    // edge. With visible columns 10 to 19, a minimum of 16 and an image 20 wide, the piece is 10
    // wide and is later centred 3 pixels in.
    const QRect crop = QRect(minX, minY, cropW, cropH).intersected(whole.rect());
    if (crop.isEmpty()) return bitmap.GetUIImage(sourceScale);
    // QImage::copy makes an independent image, so piece stays usable when Load or Init below
    // replaces the bitmap's memory.
    const QImage piece = whole.copy(crop);
    if (piece.isNull()) return bitmap.GetUIImage(sourceScale);
    if (piece.width() == cropW && piece.height() == cropH) {
        if (!bitmap.Load(KwImage(piece, sourceScale), {0, 0}, BITMAP_ARGB32)) return image;
        return bitmap.GetUIImage(sourceScale);
    }
    // Clipped by the image's edge: the piece centred in a transparent buffer of the crop size.
    const uint32_t formatFlags = format & (BITMAP_ARGB32 | BITMAP_RGBX32 | BITMAP_RGB16 | BITMAP_GRAY8);
    if (!bitmap.Init({float(cropW), float(cropH)}, formatFlags | BITMAP_SCALE_1)) return KwImage();
    QPainter* painter = bitmap.BecomeRenderTarget(true);
    if (painter) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QPointF((cropW - piece.width()) * 0.5, (cropH - piece.height()) * 0.5), piece);
        bitmap.ResignRenderTarget();
    }
    return bitmap.GetUIImage(sourceScale);
}

// Draws the image and then lets the adorner paint over it in the same coordinates, with the
// rectangle the image fills. If no context or no result can be had, the caller gets the source
// image.
KwImage KwBitmap::NewAdornedImage(const KwImage& image, const ImageAdorner& adorner)
{
    if (image.IsNull()) return image;
    const KwGSize size = image.GetSize();
    KwGRect rect{0, 0, size.w, size.h};
    rect.PixelAlign(0);
    if (!KwGfx_BeginImageContext({rect.w, rect.h}, false, 0)) return image;
    QPainter* painter = KwGfx_GetCurrentContext();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setRenderHint(QPainter::Antialiasing, true);
    image.Draw(painter, QRectF(rect.x, rect.y, rect.w, rect.h));
    if (adorner) adorner(painter, rect);
    // The result has to be taken while the context is still open, and the end call must follow
    // each successful begin.
    KwImage result = KwGfx_GetImageFromCurrentImageContext();
    KwGfx_EndImageContext();
    return result.IsNull() ? image : result;
}
