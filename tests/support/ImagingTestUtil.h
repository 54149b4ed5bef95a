#pragma once

#include "core/KwGeometry.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImage.h"
#include "support/InterfaceGlobals.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include <cstdlib>
#include <cstring>

// Shared helpers of the imaging tests.

// DejaVu Sans at the size in points.
inline QFont DejaVuFont(float size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size);
    return font;
}

// Sets the screen scale for one test and restores it.
class ScreenScaleScope
{
public:
    explicit ScreenScaleScope(float value) { globals_.SetScreenScale(value); }

private:
    InterfaceGlobals globals_;
};

// The 32-bit word of the pixel at (x, y) of a 32-bit bitmap.
inline uint32_t PixelWord(const KwBitmap& bitmap, int x, int y)
{
    uint32_t word;
    std::memcpy(&word, bitmap.GetPixelPtr(x, y), 4);
    return word;
}

// Whether two pixels differ by at most the tolerance in each of red, green and blue.
inline bool NearRgb(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A colour that names its pixel: red from the column, green from the row.
inline QRgb MarkerColor(int x, int y)
{
    return qRgb(10 + 30 * x, 10 + 30 * y, 200);
}

// An opaque image of width x height pixels whose every pixel has its own MarkerColor.
inline QImage MarkerImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, MarkerColor(x, y));
    return image;
}

// An image of one colour.
inline QImage SolidImage(int width, int height, QColor colour,
                         QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// The image encoded by Qt's writer of the format ("jpeg", "png" ...); empty when it cannot be.
inline QByteArray EncodeImage(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// JPEG bytes with an EXIF orientation tag (APP1 segment right after the start marker).
inline QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const char ifd[] = {1,    0,                                                  // one entry
                        0x12, 0x01, 3, 0, 1, 0, 0, 0, char(orientation), 0, 0, 0, // Orientation, SHORT, 1
                        0,    0,    0, 0};                                        // no next IFD
    tiff.append(ifd, sizeof(ifd));
    QByteArray app1("Exif\0\0", 6);
    app1 += tiff;
    const int length = app1.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    segment += app1;
    return jpeg.left(2) + segment + jpeg.mid(2);
}
