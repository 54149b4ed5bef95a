#pragma once

#include <QtCore/QRect>
#include <QtGui/QImage>

// The box of pixels whose alpha is at least 128, in pixels; empty when no pixel is that opaque.
inline QRect InkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128) box |= QRect(x, y, 1, 1);
    return box;
}
