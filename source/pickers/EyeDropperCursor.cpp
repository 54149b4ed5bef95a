/*
 * Switches the application's override cursor to the eyedropper and back, with one flag keeping
 * pushes and restores paired however often either is called.
 */
#include "EyeDropperCursor.h"

#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtGui/QPixmap>

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

namespace {

bool pushed = false;

QCursor MakeCursor()
{
    const QPixmap image(
        QDir(PlatformBundle::ResourcesPath()).filePath(QStringLiteral("ColorEyeDropper.png")));
    if (image.isNull()) return QCursor(Qt::CrossCursor);
    return QCursor(image, 2, 28);
}

} // namespace

namespace EyeDropperCursor {

void Push()
{
    if (pushed) return;
    // Built on the first push, because a QPixmap needs the GUI application to exist.
    static const QCursor cursor = MakeCursor();
    QGuiApplication::setOverrideCursor(cursor);
    pushed = true;
}

void Pop()
{
    if (!pushed) return;
    QGuiApplication::restoreOverrideCursor();
    pushed = false;
}

bool IsPushed()
{
    return pushed;
}

} // namespace EyeDropperCursor
