#pragma once

#include "KwImage.h"
#include "KwPropDict.h"

#include "core/KwFilePath.h"
#include "core/KwFileType.h"
#include "core/KwStr.h"

#include <functional>

class KwBitmap;
class KwStatus;

// For an image whose rows become ready while it is encoded (a decode and a drawing still under way): asked
// with a row the encoder is about to read, it makes that row ready (it may wait) and answers how many rows
// from the top are ready now (more than the row), or -1 when they never will be: nothing is then written.
using KwImageRowsReady = std::function<int(int row)>;

// Image types are the type identifiers of the file type table (core/KwFileType.h: kUTTypeJPEG,
// AVFileTypeHEIC, AVFileTypeDNG, kUTTypeRawImage ...).
// WebP by the identifier of its makers; the table's "public.webp" is accepted too.
inline constexpr char kKwTypeWebP[] = "org.webmproject.webp";

// Encoder options among the properties handed to the encoder (top-level keys).
// The lossy quality, 0 (smallest) to 1 (best).
extern const char kCGImageDestinationLossyCompressionQuality[];
// True: pixels in another colour space are converted to sRGB; false: they keep theirs (embedded).
extern const char kCGImageDestinationOptimizeColorForSharing[];
// The colour (a QColor) that transparent pixels are composed over in types without alpha.
extern const char kCGImageDestinationBackgroundColor[];
// JPEG: the luma's sampling factors (a QSize: 2 x 2 is 4:2:0, 2 x 1 is 4:2:2, 1 x 1 is 4:4:4; chroma is
// always 1 x 1), so that an export keeps its source's subsampling; libjpeg's default (4:2:0) without.
extern const char kKwJpegLumaSampling[];
// JPEG: true makes libjpeg optimise the Huffman tables (a smaller file, a slower encode); off by default.
extern const char kKwJpegOptimizeCoding[];
// JPEG: true writes a progressive scan (with optimised tables, usually the smallest file; the decoded
// pixels are those of a baseline file at the same quality); off by default.
extern const char kKwJpegProgressive[];

// Writes images into image files: every file the system makes from pixels goes through SaveImage.
//
// Types: JPEG (libjpeg), PNG, TIFF, WebP and BMP (Qt's image writers), HEIC (libheif with its HEVC
// encoder), GIF (giflib, KwGifEncoder). A type without an encoder here (DNG, camera raw, Photoshop, any
// image, unknown ones)
// is written as JPEG, and so is a HEIC that cannot be encoded; PDF is always written as JPEG. The
// caller's metadata dictionary (KwImageMetadata's properties) is put into the encoded bytes in
// memory; the file is then written by the safe save (KwFileSave): a file that cannot be encoded or
// written leaves the previous file at the path whole.
class KwImageEncoder
{
public:
    // The lossy quality of a save that asks for none (compression -1 or the unset value).
    static constexpr float kDefaultQuality = 0.954f;

    // Encodes the image (its stored pixels; only an orientation entry in the metadata tags them) into
    // the file. compression: 0 best quality, 1 smallest file; -1 and the unset value give the default
    // quality. An empty type chooses JPEG for an opaque image, PNG otherwise. The status (may be null)
    // gets a unit of work "save image", left open when the caller had one open, and a failure message
    // on error. writtenType, when given, receives the type actually written (JPEG after a fallback),
    // so that the caller can correct the file's extension. The result says whether the file was
    // written.
    // rowsReady, when given, is asked before rows are read: a JPEG is encoded as its rows become ready,
    // other types once every row is.
    [[nodiscard]] static bool SaveImage(const KwImage& image, KwFilePath path, float compression, KwStr type,
                                        const KwPropDict* metadata, KwStatus* status,
                                        KwStr* writtenType = nullptr, const KwImageRowsReady& rowsReady = {});
    // The bitmap's image at its own scale, with a chosen type, no metadata and no status. False
    // without an image.
    [[nodiscard]] static bool Save(KwBitmap& bitmap, KwFilePath path, float compression);
    // True when no pixel has alpha below 255 (also for a null image). full does not change the
    // answer: the image is always examined at its own size.
    static bool IsOpaque(const KwImage& image, bool full);
    static bool IsOpaque(KwBitmap& bitmap, bool full);

    // The lossy quality written for a compression amount: 1 - the amount clamped to 0..1; -1 and the
    // unset value (no amount asked for) give kDefaultQuality.
    static float GetQuality(float compression);

    // Encodes into bytes without writing a file; false when the type has no encoder here or
    // encoding failed. properties as SaveImage builds them (options and metadata).
    [[nodiscard]] static bool Encode(const QImage& pixels, const KwStr& type, const KwPropDict& properties,
                                     QByteArray* bytes, QString* error,
                                     const KwImageRowsReady& rowsReady = {});
};
