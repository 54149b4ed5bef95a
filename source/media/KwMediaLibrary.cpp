#include "KwMediaLibrary.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <mutex>

namespace {

std::mutex gRootLock;
QString gRoot; // guarded by gRootLock; empty: the default

QString DefaultRoot()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures;
}

QString WithSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

// The canonical form of the root, for containment tests; empty when it does not exist.
QString CanonicalRoot()
{
    const QString canonical = QFileInfo(KwMediaLibrary::GetRootPath().GetQString()).canonicalFilePath();
    return canonical.isEmpty() ? QString() : WithSlash(canonical);
}

} // namespace

KwFilePath KwMediaLibrary::GetRootPath()
{
    std::lock_guard guard(gRootLock);
    return KwFilePath(WithSlash(gRoot.isEmpty() ? DefaultRoot() : gRoot));
}

void KwMediaLibrary::SetRootPath(const KwFilePath& root)
{
    std::lock_guard guard(gRootLock);
    gRoot = root.GetQString();
}

KwFilePath KwMediaLibrary::GetItemPath(const KwStr& id)
{
    const QString text = id.GetQString();
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')) || text.contains(QChar(0))) return KwFilePath();
    for (const QString& part : text.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return KwFilePath();
    const QString root = CanonicalRoot();
    if (root.isEmpty()) return KwFilePath();
    const QFileInfo info(root + text);
    // A symbolic link inside the library may not lead out of it.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(root) || !info.isFile()) return KwFilePath();
    return KwFilePath(root + text);
}

KwStr KwMediaLibrary::GetItemId(const KwFilePath& path)
{
    const QString root = CanonicalRoot();
    if (root.isEmpty() || path.IsPathEmpty()) return KwStr();
    const QFileInfo info(path.GetQString());
    const QString folder = info.absoluteDir().canonicalPath();
    if (folder.isEmpty()) return KwStr();
    const QString file = WithSlash(folder) + info.fileName();
    if (!file.startsWith(root) || file.size() == root.size()) return KwStr();
    const KwStr id(file.mid(root.size()));
    return GetItemPath(id).IsPathEmpty() ? KwStr() : id;
}
