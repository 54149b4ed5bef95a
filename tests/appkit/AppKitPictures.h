#pragma once

// Where the framework's tests keep the pictures they take for a person to look at: TESSARO_APPKIT_PNG_DIR
// when set, else the test program's private temporary folder (gone when it ends); never the working folder.

#include <QtCore/QDir>
#include <QtGui/QImage>

inline void KeepAppKitPicture(const QImage& image, const QString& name)
{
    QString dir = qEnvironmentVariable("TESSARO_APPKIT_PNG_DIR");
    if (dir.isEmpty()) dir = qEnvironmentVariable("TESSARO_TEST_HOME");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
