#pragma once

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

// Writes a plain 40 x 30 photo of the colour, in the format the path's extension names; a failure fails
// the test.
inline void WritePhoto(const QString& path, QColor colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}
