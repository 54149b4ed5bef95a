#pragma once

#include "support/ProgramLibraryInstall.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

// Writes a plain photo of the colour (40 x 30 unless a size is given), in the format the path's extension
// names; a failure fails the test.
inline void WritePhoto(const QString& path, QColor colour, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}
