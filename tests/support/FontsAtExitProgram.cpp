// A process whose application object is a static, as a benchmark's is, with the font catalogue made and
// the application's custom fonts registered: it must exit cleanly. The catalogue is released by the
// application object's post routine, which then runs among the statics at exit, when Qt's font cache
// may already be gone (imaging_fonts_released_at_exit).
#include "imaging/KwSystemFonts.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    static QGuiApplication app(argc, argv);
    static QTemporaryDir folder;
    if (!folder.isValid()) return 2;
    gSystemFonts.Init(0, (folder.path() + QStringLiteral("/Fonts/")).toUtf8().constData());
    // The custom fonts are registered: the release at exit has them to drop.
    if (!gSystemFonts.IsInitialised() || gSystemFonts.GetRegisteredFontCount() == 0) return 3;
    std::printf("font catalogue ready: %d families, %d custom fonts\n", gSystemFonts.GetFamilyCount(),
                gSystemFonts.GetRegisteredFontCount());
    return 0;
}
