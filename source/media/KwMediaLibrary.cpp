/*
 * Treats one folder tree as a photo library and translates between files and ids relative to its
 * root. The root text is guarded by a mutex, and each lookup first resolves it to canonical form,
 * so a root that does not exist gives empty results. Ids from callers pass a syntax check and then
 * a canonical prefix test before a path is returned. Fetching walks the folder, keeps files by
 * extension and builds ids from the same canonical root, so they fit the lookups.
 */
#include "KwMediaLibrary.h"

#include "core/KwFileAttr.h"
#include "core/KwFileType.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex gRootLock;
QString gRoot; // guarded by gRootLock; empty: the default

QString DefaultRoot()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures;
}

// The canonical form of the root, for containment tests; empty when it does not exist.
QString CanonicalRoot()
{
    // The result is empty for a root that does not exist. The trailing slash makes prefix tests
    // stop at a folder boundary: "/u/Pictures/" does not match "/u/Pictures2/a.jpg".
    const QString canonical = QFileInfo(KwMediaLibrary::GetRootPath().GetQString()).canonicalFilePath();
    return canonical.isEmpty() ? QString() : KwPathWithTrailingSlash(canonical);
}

// True for an id that is a relative path without empty, "." or ".." components.
bool IsRelativeId(const QString& text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')) || text.contains(QChar(0))) return false;
    // Splitting keeps empty parts, so "a//b.jpg" and "a/" are refused as well as "a/../b.jpg".
    for (const QString& part : text.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

constexpr int kMaxVisitedEntries = 200000;

} // namespace

KwFilePath KwMediaLibrary::GetRootPath()
{
    std::lock_guard guard(gRootLock);
    return KwFilePath(KwPathWithTrailingSlash(gRoot.isEmpty() ? DefaultRoot() : gRoot));
}

void KwMediaLibrary::SetRootPath(const KwFilePath& root)
{
    std::lock_guard guard(gRootLock);
    gRoot = root.GetQString();
}

KwFilePath KwMediaLibrary::GetItemPath(const KwStr& id)
{
    const QString text = id.GetQString();
    if (!IsRelativeId(text)) return KwFilePath();
    const QString root = CanonicalRoot();
    if (root.isEmpty()) return KwFilePath();
    const QFileInfo info(root + text);
    // A symbolic link inside the library may not lead out of it.
    const QString canonical = info.canonicalFilePath();
    // The canonical path serves only for the test; the returned path keeps the name by which the
    // library knows the item, even when that is a link.
    if (canonical.isEmpty() || !canonical.startsWith(root) || !info.isFile()) return KwFilePath();
    return KwFilePath(root + text);
}

KwStr KwMediaLibrary::GetItemId(const KwFilePath& path)
{
    const QString root = CanonicalRoot();
    if (root.isEmpty() || path.IsPathEmpty()) return KwStr();
    const QFileInfo info(path.GetQString());
    // Only the folder is resolved, not the file itself, so a link in the library gets an id from
    // its own name and not from its target.
    const QString folder = info.absoluteDir().canonicalPath();
    if (folder.isEmpty()) return KwStr();
    const QString file = KwPathWithTrailingSlash(folder) + info.fileName();
    if (!file.startsWith(root) || file.size() == root.size()) return KwStr();
    const KwStr id(file.mid(root.size()));
    // The round trip gives an id only to what GetItemPath accepts, so folders and links that lead
    // out yield an empty one.
    return GetItemPath(id).IsPathEmpty() ? KwStr() : id;
}

int64_t KwMediaLibrary::GetMediaTypeOfName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a name such as ".jpg" (0), which is a hidden file without an
    // extension.
    if (dot <= 0) return 0;
    const KwStr type = KwFileTypeOfExt(KwStr(fileName.mid(dot + 1)));
    if (type.IsEmpty()) return 0;
    if (KwFileTypeMatch(type, KwStr(kUTTypeImage))) return 1;
    if (KwFileTypeMatch(type, KwStr(kUTTypeMovie))) return 2;
    return 0;
}

KwFilePath KwMediaLibrary::GetAlbumPath(const KwStr& album)
{
    const QString text = album.GetQString();
    const QString root = CanonicalRoot();
    if (root.isEmpty() || !IsRelativeId(text)) return KwFilePath();
    const QFileInfo info(root + text);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !KwPathWithTrailingSlash(canonical).startsWith(root) || !info.isDir())
        return KwFilePath();
    return KwFilePath(KwPathWithTrailingSlash(root + text));
}

std::vector<KwStr> KwMediaLibrary::FetchItems(const KwStr& album, const ItemFilter& filter, int maxCount)
{
    const QString root = CanonicalRoot();
    if (root.isEmpty()) return {};
    QString folder = root;
    if (!album.IsEmpty()) {
        folder = GetAlbumPath(album).GetQString();
        if (folder.isEmpty()) return {};
    }
    struct Item
    {
        double date;
        QString id;
    };
    std::vector<Item> items;
    // Albums list their own files; the whole library walks every folder below the root.
    QDirIterator walk(folder, QDir::Files | QDir::NoDotAndDotDot,
                      album.IsEmpty() ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    // Counts files before any filtering, so the limit bounds the work of the walk and not the
    // number of results.
    for (int visited = 0; walk.hasNext() && visited < kMaxVisitedEntries; ++visited) {
        const QString path = walk.next();
        const QFileInfo info = walk.fileInfo();
        if (!info.isFile()) continue;
        const int64_t mediaType = GetMediaTypeOfName(info.fileName());
        if (mediaType == 0 || (filter && !filter(mediaType, 0))) continue;
        const QString id = path.mid(root.size());
        if (!path.startsWith(root) || !IsRelativeId(id)) continue;
        double date = KwFileGetDate(KwFilePath(path), 'C');
        // A date of 0 counts as missing.
        if (date == 0) date = KwFileGetDate(KwFilePath(path), 'M');
        items.push_back({date, id});
    }
    // Equal dates fall back to the id, so repeated fetches list such items in the same order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.date != b.date ? a.date > b.date : a.id < b.id;
    });
    // Cut only after sorting; cutting earlier would keep whichever files the walk met first
    // instead of the newest.
    if (maxCount > 0 && items.size() > size_t(maxCount)) items.resize(size_t(maxCount));
    std::vector<KwStr> ids;
    ids.reserve(items.size());
    for (const Item& item : items) ids.emplace_back(item.id);
    return ids;
}

bool KwMediaLibrary::IsWritable()
{
    const QByteArray root = QFile::encodeName(GetRootPath().GetQString());
    // All three rights are needed: reading lists the folder, writing adds and removes files, and
    // execute permission lets the process enter it.
    return QFileInfo(QString::fromUtf8(root)).isDir() && ::access(root.constData(), R_OK | W_OK | X_OK) == 0;
}
