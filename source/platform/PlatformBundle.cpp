/*
 * Finds the resources folder by trying sources in a fixed order, and supplies the application's
 * names and version. The override set by SetResourcesPath comes before all others; nothing is
 * cached, so each call searches again.
 */
#include "PlatformBundle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>

namespace {
QMutex gLock;
QString gOverride;
} // namespace

namespace PlatformBundle {

QString ResourcesPath()
{
    {
        // The lock covers only the shared override and is released before the environment and disk
        // are read.
        QMutexLocker lock(&gLock);
        if (!gOverride.isEmpty()) return gOverride;
    }
    const QByteArray env = qgetenv("TESSARO_RESOURCES");
    if (!env.isEmpty()) return QDir::cleanPath(QString::fromLocal8Bit(env));
    // applicationDirPath needs an application object; without one the build's folder is used.
    if (QCoreApplication::instance()) {
        const QDir bin(QCoreApplication::applicationDirPath());
        const QString installed = QDir::cleanPath(bin.filePath(QStringLiteral("../share/tessaro")));
        if (bin.dirName() == QLatin1String("bin") && QFileInfo(installed).isDir()) return installed;
    }
    return QDir::cleanPath(QString::fromUtf8(TESSARO_RESOURCES_DIR));
}

void SetResourcesPath(const QString& path)
{
    QMutexLocker lock(&gLock);
    gOverride = path;
}

QString DisplayName()
{
    return QStringLiteral("Tessaro+");
}
QString ExecutableName()
{
    return QStringLiteral("tessaro");
}
QString Version()
{
    return QStringLiteral(TESSARO_VERSION);
}

} // namespace PlatformBundle
