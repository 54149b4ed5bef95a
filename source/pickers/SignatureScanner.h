#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

// The ink scanner of the signature editor: turns a photo of a signature on paper into a picture in which
// the ink is opaque and everything else transparent, cropped to the ink. Pure pixel work on the caller's
// images; safe on any thread.
class SignatureScanner
{
public:
    // The longest side a scanned photo keeps (a larger photo is shrunk to fit 1500 x 1500).
    static constexpr int kMaxPhotoSide = 1500;
    // The smallest crop on each side.
    static constexpr int kMinCrop = 16;
    // Above this many pixels a photo whose format cannot be read at a reduced size is refused: reading it
    // whole would take several hundred megabytes for a picture that is shrunk to 1500 pixels anyway.
    static constexpr qint64 kMaxFullDecodePixels = 6400LL * 6400LL;

    struct Result
    {
        QImage picture;         // 32-bit premultiplied; null when the photo had no pixels to scan
        bool scanEmpty = false; // the ink found spans less than 3 pixels each way
        bool scanned = false;   // the photo could be searched (false: no picture at all)
    };

    // A photo prepared for scanning: upright, at most kMaxPhotoSide on its longer side; or why not.
    struct Photo
    {
        QImage image;
        QString problem; // a sentence for the user; empty with an image
    };

    // Whether a pixel is ink at the contrast c: not fully transparent and (R + G + B) x 0.001 <= c.
    static bool IsInk(quint32 pixel, float contrast)
    {
        if ((pixel >> 24) == 0) return false;
        const float sum = float(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF));
        return sum * 0.001f <= contrast;
    }

    // Scans the photo at the contrast (0..1). The margin of 5 % of the photo's width is left out on every
    // side. The crop is the bounding box of the ink, at least 16 x 16 pixels (a narrower box grows about
    // its centre, kept inside the photo); a photo without ink gives its top-left 16 x 16 corner.
    static Result Scan(const QImage& photo, float contrast);

    // Reads the photo file for scanning, with the imaging library's bounded decoder: upright and shrunk
    // to fit 1500 x 1500 (a JPEG or HEIF photo is decoded at a reduced size). Not a picture, damaged, or
    // too large to read: a null image and the reason.
    static Photo LoadPhoto(const QString& path);
};
