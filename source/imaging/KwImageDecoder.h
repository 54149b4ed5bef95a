#pragma once

#include "KwImage.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

// Why a decode gave nothing.
enum class KwDecodeFailure : int
{
    None = 0,
    Unreadable, // no regular file, or it could not be read whole
    NotAnImage, // no format the decoders know
    Damaged,    // truncated, corrupt, or too small for the picture it claims
    TooLarge,   // above the decoders' limits, or asking for more memory than a real photo of its size
    NoMemory,   // the memory for the picture could not be had
};

// Decoding of image files: JPEG, PNG, GIF, TIFF, WebP, BMP and the other formats of Qt's image plugins
// through QImageReader (the format decided by the content, never by the name), HEIC and HEIF through
// libheif. Decoded images keep the file's orientation as their orientation, except HEIF images, which
// come out upright (libheif applies their rotation and mirroring; their metadata says so too, see
// KwExivReadProperties). Images of more than KW_IMAGE_MAX_PIXELS pixels or KW_IMAGE_MAX_SIDE pixels on
// a side are refused with a log line; corrupt and truncated files decode to nothing. Files are read only
// when they are regular files (a named pipe or a device is refused without blocking). Safe on any
// thread.
class KwImageDecoder
{
public:
    // What the header of an image says: the stored size, the orientation it is shown with (KwImage's
    // numbering) and whether it has alpha.
    struct Info
    {
        int width = 0;
        int height = 0;
        int orientation = KwImage::Up;
        bool hasAlpha = false;
    };

    // Reads a regular file whole into bytes. A named pipe, a device, a folder or a missing file is
    // refused at once (the file is opened without blocking and examined before a byte is read), and
    // so is a file that cannot be read to its end or holds more than 2 GiB.
    [[nodiscard]] static bool ReadFile(const QString& path, QByteArray* bytes);

    // Decodes the bytes (which stay valid during the call) into an image at scale. maxPixelSize above 0
    // asks for a thumbnail: the longer side at most that many pixels, decoded at reduced size where the
    // decoder can (DCT scaling for JPEG; for HEIF the file's own thumbnail when it is large enough, else
    // a reduced copy made by libheif). name only labels log lines; failure, when given, says why the
    // result is null.
    static KwImage Decode(const uint8_t* bytes, size_t size, float scale, int maxPixelSize = 0,
                          const char* name = nullptr, KwDecodeFailure* failure = nullptr);
    // The same from a file read with ReadFile.
    static KwImage DecodeFile(const QString& path, float scale, int maxPixelSize = 0,
                              KwDecodeFailure* failure = nullptr);

    // Reads only the header. False for bytes that no decoder takes or that exceed the limits; failure,
    // when given, says which (TooLarge for a picture above the limits).
    [[nodiscard]] static bool ReadInfo(const uint8_t* bytes, size_t size, Info* info,
                                       KwDecodeFailure* failure = nullptr);
    // Decodes the whole image, as stored (its orientation not applied), straight into target's rows:
    // target has the size ReadInfo gives and the format Format_ARGB32_Premultiplied, or Format_RGB32 for
    // an image without alpha. No picture-sized memory is taken beside target where the decoder can
    // write into it (JPEG, and Qt's readers of 32-bit pixels: PNG, BMP, TIFF). False on any failure;
    // target's content is then undefined.
    [[nodiscard]] static bool DecodeInto(const uint8_t* bytes, size_t size, QImage* target,
                                         const char* name = nullptr, KwDecodeFailure* failure = nullptr);

    // True when the bytes begin a HEIF file (HEIC, HEIF, AVIF) that libheif can read.
    static bool IsHeif(const uint8_t* bytes, size_t size);
    // True when JPEG bytes hold every scan up to the end-of-image marker (a truncated file does not).
    static bool IsCompleteJpeg(const uint8_t* bytes, size_t size);
    // True when PNG bytes hold every chunk they announce, up to the end chunk (none claims more bytes
    // than the file has left).
    static bool IsCompletePng(const uint8_t* bytes, size_t size);
    // True when BMP bytes hold all the rows their header announces.
    static bool IsCompleteBmp(const uint8_t* bytes, size_t size);
    // True when an image of width x height pixels may be decoded.
    static bool IsWithinLimits(int64_t width, int64_t height);

    // The orientation of an image (KwImage::Orientation) for an EXIF orientation value (1 to 8); up for
    // any other value.
    static int OrientationFromExif(int exifOrientation);
};
