#pragma once

#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>

// JPEG decoding straight through libjpeg-turbo into 32-bit pixels (QImage::Format_RGB32, which is also
// a valid opaque Format_ARGB32_Premultiplied), with reduced-size decoding by DCT scaling for thumbnails
// and the EXIF orientation read from the APP1 segment. A file that ends before its last scan is refused
// (libjpeg would fill the missing rows with grey). Safe on any thread.
class KwJpegReader
{
public:
    struct Header
    {
        int width = 0;
        int height = 0;
        int exifOrientation = 0; // 1 to 8, 0 when the file has none
        bool isCmyk = false;     // CMYK or YCCK: not decoded here
    };

    // Reads the header (and EXIF orientation). False for bytes that are no JPEG file.
    static bool ReadHeader(const uint8_t* bytes, size_t size, Header* header);

    // Decodes the image. minLongerSide above 0 lets the decoder scale down by 1/2, 1/4 or 1/8 while the
    // longer side stays at least that many pixels. Null on any failure, a truncated file included.
    static QImage Decode(const uint8_t* bytes, size_t size, int minLongerSide = 0);

    // The EXIF orientation (1 to 8) of an EXIF block ("Exif\0\0" followed by a TIFF structure); 0 when
    // it has none or the block is malformed.
    static int ParseExifOrientation(const uint8_t* exif, size_t size);
};
