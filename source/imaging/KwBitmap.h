#pragma once

#include "KwGfxContext.h"
#include "KwImage.h"
#include "KwPropDict.h"
#include "core/KwDefs.h"
#include "core/KwFilePath.h"
#include "core/KwGeometry.h"
#include "core/KwStr.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>

class KwStatus;

class QPainter;

// The flag word of KwBitmap: single-bit options given to creating, loading and fitting operations.
// 0, 0xFFFFFFFF and the unset value 0x0DFA0000 select each operation's defaults.
inline constexpr uint32_t BITMAP_IMAGE_CONTEXT = 0x2;   // image-context mode: the content is a KwImage
inline constexpr uint32_t BITMAP_ARGB32 = 0x4;          // 32-bit, premultiplied alpha (the default format)
inline constexpr uint32_t BITMAP_RGBX32 = 0x8;          // 32-bit without alpha
inline constexpr uint32_t BITMAP_RGB16 = 0x10;          // 16-bit, 5 bits per component
inline constexpr uint32_t BITMAP_GRAY8 = 0x20;          // 8-bit grey
inline constexpr uint32_t BITMAP_SCALE_1 = 0x40;        // scale 1
inline constexpr uint32_t BITMAP_NO_PIXEL_ALIGN = 0x80; // keep the size as asked, not snapped to pixels
inline constexpr uint32_t BITMAP_UNPADDED_ROWS = 0x100; // rows not padded to 8 bytes
inline constexpr uint32_t BITMAP_NO_CLEAR = 0x200;      // Init leaves the content as it is
inline constexpr uint32_t BITMAP_WHITE_BACKGROUND = 0x1000; // image-context mode: white, opaque
inline constexpr uint32_t BITMAP_LOW_QUALITY = 0x2000;      // low drawing quality, no antialiasing
inline constexpr uint32_t BITMAP_HIGH_QUALITY = 0x4000;     // high drawing quality
inline constexpr uint32_t BITMAP_FIT_SHRINK = 0x8000;       // shrink to fit, never enlarge; size follows
inline constexpr uint32_t BITMAP_FIT = 0x10000;             // aspect fit, centred
inline constexpr uint32_t BITMAP_FIT_FILL = 0x20000;        // aspect fill, centred, overflow cut
inline constexpr uint32_t BITMAP_FIT_CENTER = 0x40000;      // own size, centred
inline constexpr uint32_t BITMAP_FIT_ZOOM = 0x80000;        // a blend of fit and fill chosen by the zoom
inline constexpr uint32_t BITMAP_SCREEN_SCALE = 0x100000;   // scale = gScreenScale
inline constexpr uint32_t BITMAP_FORMAT_MASK = 0x3E;        // the mode and format bits 0x2 to 0x20
inline constexpr uint32_t BITMAP_FIT_MASK = 0xF8000;        // the fit-mode bits

// The largest image the loaders decode: 128 megapixels (a 100-megapixel photo loads), at most 65535
// pixels on a side. Larger images are refused with a log line.
inline constexpr int64_t KW_IMAGE_MAX_PIXELS = 128LL * 1024 * 1024;
inline constexpr int KW_IMAGE_MAX_SIDE = 65535;

// The pixel buffer of every still image. Two modes, chosen by the flags given to Init or Load:
// - pixel mode (the default): the bitmap owns its pixel memory and a drawing context over it
//   (QImage over the memory + QPainter); pixel operations work on the memory directly.
//   BITMAP_ARGB32 is QImage::Format_ARGB32_Premultiplied (bytes blue, green, red, alpha),
//   BITMAP_RGBX32 Format_RGB32 (blue, green, red, 0xFF), BITMAP_RGB16 Format_RGB555 (bits 10-14 red,
//   5-9 green, 0-4 blue), BITMAP_GRAY8 Format_Grayscale8.
// - image-context mode (BITMAP_IMAGE_CONTEXT): no pixel memory; the content is the KwImage in
//   cachedImage; while the bitmap is a render target, drawing goes into an image context.
// Drawing uses points with the origin at the top-left; scale is pixels per point.
//
// A bitmap whose fields are all zero is empty; Init or Load makes it ready. One holder owns it and uses
// it on one thread at a time; it is not copied.
class KwBitmap
{
public:
    uint32_t flags = 0;
    QColor backgroundColor;      // used by Clear when it is given none; invalid: clear to transparent
    int32_t width = 0;           // pixels
    int32_t height = 0;          // pixels
    float scale = 0;             // pixels per point
    uint8_t* pixels = nullptr;   // the top pixel row; null in image-context mode
    void* pixelMemory = nullptr; // the allocation holding the rows
    int32_t bytesPerRow = 0;
    KwGfxContext* context =
        nullptr;         // pixel mode: owned; image-context mode: the image context while a render target
    KwImage cachedImage; // pixel mode: a snapshot made on demand; image-context mode: the content
    bool isRenderTarget = false;
    bool isFreeing = false;

    KwBitmap() = default;
    ~KwBitmap() { Destruct(); }
    KwBitmap(const KwBitmap&) = delete;
    KwBitmap& operator=(const KwBitmap&) = delete;

    // Valid: scale at least 1 and not the unset value, width and height positive.
    bool IsValid() const { return scale >= 1 && scale != float(KW_UNSET) && width > 0 && height > 0; }

    // ---- Life cycle and drawing

    // Makes an empty bitmap of size points. False (and the bitmap empty) when the memory or the context
    // cannot be made, or in image-context mode when no image context is current.
    [[nodiscard]] bool Init(KwGSize size, uint32_t flags);
    // Fills the whole bitmap with the colour (normal blending), or backgroundColor when none is given;
    // with no colour at all the pixels become 0 (transparent).
    void Clear(const QColor& colour = QColor());
    // Makes the bitmap the current drawing context of the calling thread and answers its painter.
    QPainter* BecomeRenderTarget(bool highQuality);
    // Ends that (on the same thread) and answers the refreshed image.
    KwImage ResignRenderTarget();
    // The content as an image at the scale (the unset value or -1: the bitmap's). Null without content.
    KwImage GetUIImage(float scale = float(KW_UNSET));
    // The content's pixels, owned by cachedImage. Null without content.
    QImage GetCGImage();
    // Draws the content into the painter (null: the current context) in rect (points of that painter;
    // width and height both -1: the bitmap's own size) with the alpha (-1 or the unset value: 1).
    void Draw(QPainter* painter, KwGRect rect, float alpha = 1.0f);
    // Releases the content; keeps backgroundColor.
    void Free();
    // Free and releases backgroundColor.
    void Destruct();

    // The QImage format of a format flag word (pixel mode); Format_Invalid in image-context mode.
    static QImage::Format GetQImageFormat(uint32_t flags);
    // Bytes per pixel of the bitmap's format (4, 2 or 1); 4 when no format is known.
    int GetBytesPerPixel() const;

    // Pixel mode: makes the pixel memory the bitmap's alone before the bitmap writes into it, and drops
    // the snapshot. Snapshots (GetUIImage, ResignRenderTarget) share the memory, copy on write: while an
    // image taken from the bitmap is still held elsewhere, the bitmap moves to a copy of its pixels
    // here, and the holder keeps the pixels it took. Every operation that changes pixels calls it;
    // code that writes through GetPixelPtr calls it first.
    void DetachPixels();

    // Address of pixel (x, y); the address of a dummy word when the bitmap has no pixels. The coordinates
    // are not tested: callers keep 0 <= x < width and 0 <= y < height.
    uint8_t* GetPixelPtr(int x, int y) const
    {
        if (!pixels) return reinterpret_cast<uint8_t*>(&dummyPixel);
        return pixels + ptrdiff_t(y) * bytesPerRow + ptrdiff_t(x) * GetBytesPerPixel();
    }

    // ---- Loading, orientation and fitting

    // Makes the bitmap from the image fitted into size (points) by the flags' fit mode.
    [[nodiscard]] bool Load(const KwImage& image, KwGSize size, uint32_t flags, KwGPoint offset = {0, 0},
                            float zoom = 0);
    // The same from an image file.
    [[nodiscard]] bool Load(KwFilePath path, KwGSize size, uint32_t flags);
    // The same from the bytes of an image file, so that a caller reads a file once for its pixels and
    // its metadata (KwImageMetadata::LoadEncoded). In pixel mode an image that fills the bitmap one to
    // one is decoded straight into the bitmap's memory. name only labels log lines.
    [[nodiscard]] bool LoadEncoded(const QByteArray& bytes, KwGSize size, uint32_t flags,
                                   const QString& name = QString());

    // Reads an image file into an upright image (scale 1 with BITMAP_SCALE_1, else the screen scale).
    static KwImage LoadImage(KwFilePath path, uint32_t flags);
    // The same as a thumbnail whose longer side is at most the longer side of size (points) at that
    // scale; size (0, 0) reads the whole image.
    static KwImage LoadImage(KwFilePath path, KwGSize size, uint32_t flags);
    // A picture of the application's resources by name, with its "@1x", "@2x", "@3x" variants, at the
    // screen scale.
    static KwImage LoadBundledImage(const KwStr& name);
    // The image redrawn upright; orientation -1: the image's own; scale: the unset value or -1 the
    // image's, not positive the screen scale.
    static KwImage OrientImage(const KwImage& image, int orientation = -1, float scale = float(KW_UNSET));
    // Where an image of imageSize is drawn inside size under the fit mode of flags; BITMAP_FIT_SHRINK
    // replaces size by the drawn size.
    static KwGRect FitImage(KwGSize imageSize, KwGSize& size, uint32_t flags, KwGPoint offset = {0, 0},
                            float zoom = 0);
    // A new image of size points with the image fitted into it; the image itself when nothing changes.
    static KwImage NewFitImage(const KwImage& image, KwGSize size, uint32_t flags = uint32_t(KW_UNSET_INT),
                               KwGPoint offset = {0, 0}, float zoom = 0);

    // ---- Flips, rotation and tint

    void FlipUpsideDown();
    void FlipHorisontal();
    // Turns the content by a quarter counter-clockwise; width and height exchange.
    void RotateRight();
    // Replaces the content by its tinted image; the bitmap becomes image-context mode.
    void Tint(const QColor& colour, float strength);
    // A tinted copy of the image: the image overlaid on the colour (its alpha replaced by strength; -1 or
    // the unset value: 1), kept where the image has alpha. No colour: the image as a template image.
    static KwImage NewTintedImage(const KwImage& image, const QColor& colour, float strength);

    // ---- Pixel analysis and derived images

    enum TransparencyType : int
    {
        TRANSPARENCY_NONE = 0,    // nothing analysed
        TRANSPARENCY_CLEAR = 1,   // every pixel has alpha 0
        TRANSPARENCY_UNIFORM = 2, // opaque, one colour
        TRANSPARENCY_MOSTLY_OPAQUE = 3,
        TRANSPARENCY_MOSTLY_CLEAR = 4,
        TRANSPARENCY_OPAQUE = 5,   // opaque, no solid light or dark backdrop
        TRANSPARENCY_BACKDROP = 6, // opaque with a solid light or dark backdrop
    };
    enum MonochromnessType : int
    {
        MONOCHROME_NONE = 0,
        MONOCHROME_ONE_COLOR = 1,
        MONOCHROME_GRAY = 2,
        MONOCHROME_BLACK = 3,
        MONOCHROME_WHITE = 4,
        MONOCHROME_BLACK_AND_WHITE = 5,
    };

    // (column, row, red, green, blue, alpha) of a pixel as stored; true stops the walk.
    using PixelAnalyzer = std::function<bool(int x, int y, int r, int g, int b, int a)>;
    // (column, row, red, green, blue, alpha); true when the values may have changed.
    using PixelProcessor = std::function<bool(int x, int y, int& r, int& g, int& b, int& a)>;
    // (painter, image rectangle in points).
    using ImageAdorner = std::function<void(QPainter* painter, const KwGRect& rect)>;

    // Visits the pixels row by row until the callback answers true; answers the number visited
    // (counting the stopping one). Image-context mode visits a copy, at most 128 points on the longer
    // side unless full.
    int AnalyzeEachPixel(const PixelAnalyzer& analyzer, bool full) const;
    // Visits every pixel and writes back the changed ones; answers the number written. Image-context
    // mode is first converted into a BITMAP_ARGB32 pixel buffer.
    int ProcessEachPixel(const PixelProcessor& processor);
    bool IsEmpty() const;
    bool IsMonochrome(MonochromnessType* type, bool full) const;
    bool IsTransparent(TransparencyType* type, bool full, QColor* backdrop) const;
    // The mean colour of the stored values; invalid for an invalid bitmap.
    QColor GetMedianColor(bool full) const;

    static bool AreImagesIdentical(const KwImage& a, const KwImage& b, bool quick);
    static KwImage NewMonochromeImage(const KwImage& image, const QColor& tone = QColor());
    static KwImage MakeImageTransparent(const KwImage& image, const QColor& colour = QColor());
    static KwImage NewAutoCroppedImage(const KwImage& image, KwGSize minSize);
    static KwImage NewAdornedImage(const KwImage& image, const ImageAdorner& adorner);

    // Encoding into files; the work is done by KwImageEncoder (KwImageEncoder.h), which says more.
    [[nodiscard]] static bool SaveImage(const KwImage& image, KwFilePath path, float compression, KwStr type,
                                        const KwPropDict* metadata, KwStatus* status,
                                        KwStr* writtenType = nullptr);
    [[nodiscard]] bool Save(KwFilePath path, float compression);
    static bool IsOpaque(const KwImage& image, bool full);
    bool IsOpaque(bool full);

private:
    static inline thread_local uint32_t dummyPixel = 0;

    // Pixel mode: the image that owns the pixel memory (released with its last reference); snapshots
    // are copies of it, sharing the memory.
    QImage sharedPixels;
    // Makes sharedPixels and the drawing context over memory of the given size and format.
    [[nodiscard]] bool AdoptPixelMemory(void* memory, QImage::Format format);
    // The pixels as an image: the shared memory, or a copy while the bitmap is a render target.
    QImage Snapshot() const;

    // Ends a render target without making the snapshot (the next request makes it).
    void EndRenderTarget(bool makeSnapshot);
    // The stored values of pixel (x, y) and their write-back, by the format.
    void ReadPixel(const uint8_t* p, int& r, int& g, int& b, int& a) const;
    void WritePixel(uint8_t* p, int r, int g, int b, int a) const;
    int WalkPixels(const PixelAnalyzer& analyzer) const;
    friend class KwBitmapLoader;
};
