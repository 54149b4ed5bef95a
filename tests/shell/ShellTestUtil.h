#pragma once

#include "appkit/KwAppKitInstall.h"
#include "canvas/KwCanvasInstall.h"
#include "core/KwCoreInstall.h"
#include "imaging/KwImagingInstall.h"
#include "media/KwMediaInstall.h"
#include "shell/KwShellInstall.h"
#include "widgets/KwWidgetsInstall.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

// The libraries' installs in layer order, as the program makes them before its delegate starts up
// (source/app/AppInstall.cpp), for tests that start the shell the way the program does.
inline void InstallLibrariesAsTheProgramDoes()
{
    KwCore_Install();
    KwImaging_Install();
    KwAppKit_Install();
    KwCanvas_Install();
    KwWidgets_Install();
    KwMedia_Install();
    KwShell_Install();
}

// Writes a plain photo of the colour (40 x 30 unless a size is given), in the format the path's extension
// names; a failure fails the test.
inline void WritePhoto(const QString& path, QColor colour, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}
