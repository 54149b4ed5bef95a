#pragma once

#include "KwImage.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>

// Decoding of image files: JPEG, PNG, GIF, TIFF, WebP, BMP and the other formats of Qt's image plugins
// through QImageReader (the format decided by the content, never by the name), HEIC and HEIF through
// libheif. Decoded images keep the file's orientation as their orientation (HEIF images come out upright:
// their transformations are applied by libheif). Images of more than KW_IMAGE_MAX_PIXELS pixels or
// KW_IMAGE_MAX_SIDE pixels on a side are refused with a log line; corrupt and truncated files decode to
// nothing. Safe on any thread.
class KwImageDecoder
{
public:
    // Decodes the bytes (which stay valid during the call) into an image at scale. maxPixelSize above 0
    // asks for a thumbnail: the longer side at most that many pixels, decoded at reduced size where the
    // decoder can. name only labels log lines.
    static KwImage Decode(const uint8_t* bytes, size_t size, float scale, int maxPixelSize = 0,
                          const char* name = nullptr);
    // The same from a file, read into memory first. Null for a missing, unreadable or undecodable file.
    static KwImage DecodeFile(const QString& path, float scale, int maxPixelSize = 0);

    // True when the bytes begin a HEIF file (HEIC, HEIF, AVIF) that libheif can read.
    static bool IsHeif(const uint8_t* bytes, size_t size);
    // True when JPEG bytes hold every scan up to the end-of-image marker (a truncated file does not).
    static bool IsCompleteJpeg(const uint8_t* bytes, size_t size);
    // True when BMP bytes hold all the rows their header announces.
    static bool IsCompleteBmp(const uint8_t* bytes, size_t size);
    // True when an image of width x height pixels may be decoded.
    static bool IsWithinLimits(int64_t width, int64_t height);

    // The orientation of an image (KwImage::Orientation) for an EXIF orientation value (1 to 8); up for
    // any other value.
    static int OrientationFromExif(int exifOrientation);
};
