#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

// Writes GIF files with giflib. The colours are the image's own palette (KwColorPalette: its main
// colours, at most 255), and the pixels are mapped onto it with Floyd-Steinberg error diffusion; pixels
// with alpha below one half become the transparent index when the image has any. GIF holds no EXIF.
class KwGifEncoder
{
public:
    // The GIF bytes of the pixels; false with a reason when giflib fails or the image is empty or
    // larger than 65535 pixels on a side.
    [[nodiscard]] static bool Encode(const QImage& pixels, QByteArray* bytes, QString* error);
};
