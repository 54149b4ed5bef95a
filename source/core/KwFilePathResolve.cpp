// Resolution on disk: what exists, case-insensitive look-ups in a folder, the read and write forms of a
// path, joining and URLs.
#include "KwFilePath.h"

#include "KwFile.h"
#include "KwFilePathInternal.h"
#include "KwStatus.h"

#include <QtCore/QMutex>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstring>
#include <vector>

using namespace KwFilePathInternal;

namespace {

bool Stat(const QString& path, struct stat* info)
{
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    return !path.isEmpty() && ::stat(path.toUtf8().constData(), info) == 0;
}

bool HasAsciiOnly(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7F) return false;
    return true;
}

bool NamesMatch(const QString& a, const QString& b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0) return true;
    // Between two ASCII names the comparison above is final; only names with other characters go
    // on to IsEqualNoCase.
    if (HasAsciiOnly(a) && HasAsciiOnly(b)) return false;
    return KwStr(a).IsEqualNoCase(KwStr(b));
}

// The one-folder listing cache of LocateFileInDir.
struct FolderListingCache
{
    QMutex lock; // "[KWFILE-BROWSE-DIR]"
    QString folder;
    // Modification time of the folder when it was listed.
    struct timespec modified = {0, 0};
    // Tells a folder that was read and is empty from one that could not be opened.
    bool listed = false;
    std::vector<QString> names;
};

FolderListingCache& ListingCache()
{
    static FolderListingCache cache;
    return cache;
}

bool Later(const struct timespec& a, const struct timespec& b)
{
    // Strict, so equal times keep the cached listing; nanoseconds decide only within the same
    // second.
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

bool KwFilePathInternal::ExistsOnDisk(const QString& path, bool* isFolder)
{
    struct stat info;
    const bool exists = Stat(path, &info);
    // info is filled only when stat succeeds, so exists must be tested first.
    if (isFolder) *isFolder = exists && S_ISDIR(info.st_mode);
    return exists;
}

bool KwFilePathInternal::IsFolderOnDisk(const QString& path)
{
    bool folder = false;
    return ExistsOnDisk(path, &folder) && folder;
}

bool KwFilePath::IsDirPath() const
{
    if (!AintPathEmpty()) return false;
    const QString text = GetQString();
    return text.endsWith(QLatin1Char('/')) || IsFolderOnDisk(text);
}

bool KwFilePath::IsRealPath(bool* isFolder) const
{
    if (isFolder) *isFolder = false;
    return ExistsOnDisk(GetQString(), isFolder);
}

bool KwFilePath::IsRealDirPath() const
{
    return IsFolderOnDisk(GetQString());
}

bool KwFilePath::IsRealFilePath() const
{
    bool folder = false;
    return ExistsOnDisk(GetQString(), &folder) && !folder;
}

// Resolution.

QString KwFilePath::GetFinalPath() const
{
    // Tries the exact path, then the same folder ignoring case; only a bare name goes on to the
    // bundle resources and Documents.
    const QString text = GetQString();
    if (text.isEmpty()) return text;
    const QString clean = CleanForm(text);

    bool folder = false;
    if (ExistsOnDisk(clean, &folder)) return folder ? WithSlash(clean) : clean;

    const QString dirs = FolderPart(clean);
    if (!dirs.isEmpty()) {
        if (::access(clean.toUtf8().constData(), R_OK) == 0) return clean;
        const QString found = LocateFileInDir(LastComponent(clean), dirs);
        // A missing file keeps its cleaned path, so callers get a usable text rather than null.
        return found.isNull() ? clean : found;
    }

    const QString candidate = AppendComponent(AppFolderText(), clean);
    if (ExistsOnDisk(candidate)) return candidate;
    const QString found = LocateFileInDir(LastComponent(candidate), FolderPart(candidate));
    if (!found.isNull()) return found;
    // GetDocsPath creates Documents when missing, so even a look-up can make that folder. Its own
    // resolution has a folder part and returns further up, which prevents endless recursion.
    return AppendComponent(GetDocsPath().GetQString(), clean);
}

const KwFilePath& KwFilePath::EnsurePath()
{
    const QString text = GetQString();
    const QString resolved = GetFinalPath();
    if (resolved != text) Set(resolved);
    return *this;
}

const KwFilePath& KwFilePath::EnsureDirPath(bool withSlash)
{
    QString text = GetQString();
    if (withSlash && !text.endsWith(QLatin1Char('/')))
        Set(text + QLatin1Char('/'));
    else if (!withSlash && text.size() > 1 && text.endsWith(QLatin1Char('/')))
        Set(text.left(text.size() - 1));
    return EnsurePath();
}

QString KwFilePath::EnsureDirPath() const
{
    // Empty but not null, since a null QString stands for "none".
    if (IsEmpty()) return QString(QLatin1String(""));
    return WithSlash(GetFinalPath());
}

QString KwFilePath::EnsureRealDirPath() const
{
    if (IsPathEmpty() || !IsValidPath(false)) return QString();
    // Resolving first reuses a folder that differs only in case: "/data/photos" finds an existing
    // "/data/Photos" instead of creating a second one.
    const QString folder = EnsureDirPath();
    if (IsFolderOnDisk(folder)) return folder;
    if (KwFileMakeFolders(folder) != 0) return QString();
    // Folders made in the temporary folder would be hidden and kept out of backups here: Linux has
    // neither notion (KwFileBeInvisible, KwFileBeAutoBackupped).
    return folder;
}

QString KwFilePath::LocateFileInDir(const QString& name, const QString& folder)
{
    FolderListingCache& cache = ListingCache();
    // Held through the disk calls as well, since the search below reads the shared names.
    QMutexLocker lock(&cache.lock);

    // The folder must end in "/" because the name is joined directly. An exact hit returns without
    // touching the cache.
    const QString exact = folder + name;
    if (ExistsOnDisk(exact)) return exact;
    struct stat info;
    if (!Stat(folder, &info) || !S_ISDIR(info.st_mode)) return QString();

    // Adding, removing or renaming an entry updates the folder's modification time, which makes
    // the listing stale.
    if (cache.folder != folder || Later(info.st_mtim, cache.modified)) {
        cache.folder = folder;
        // Taken before the entries are read, so a change during the reading shows as a later time
        // on the next call.
        cache.modified = info.st_mtim;
        cache.names.clear();
        cache.listed = false;
        if (DIR* dir = ::opendir(folder.toUtf8().constData())) {
            while (const struct dirent* entry = ::readdir(dir)) {
                const char* n = entry->d_name;
                if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
                cache.names.push_back(QString::fromUtf8(n));
            }
            ::closedir(dir);
            cache.listed = true;
        }
    }
    if (!cache.listed) return QString();
    // Entries keep readdir order, which is unspecified: with "A.txt" and "a.TXT" present, either
    // may answer for "a.txt".
    for (const QString& entry : cache.names)
        if (NamesMatch(entry, name)) return folder + entry;
    return QString();
}

// Joining and URLs.

KwFilePath KwFilePath::GetPathTo(const KwStr& name) const
{
    if (name.IsEmpty()) return *this;
    // Resolved on a copy. EnsurePath ends an existing folder in "/", which makes the folder part
    // the whole path: for "c", the folder "/a/b" gives "/a/b/c", while the file "/a/b" gives
    // "/a/c".
    KwFilePath resolved(*this);
    resolved.EnsurePath();
    const QString tail = name.GetQString();
    QString result = AppendComponent(resolved.GetPathNSDirs(), tail);
    if (tail.endsWith(QLatin1Char('/')) && !result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
    return KwFilePath(result);
}

QUrl KwFilePath::GetPathUrl(KwStatus* status) const
{
    KwStatus local;
    KwStatus* s = status ? status : &local;
    // An earlier failure of the caller's must survive, so it is neither cleared here nor
    // overwritten below.
    const bool keep = s->IsFailure();
    if (!keep) s->Clear();

    if (IsPathEmpty()) {
        static const QUrl empty(QStringLiteral("file:"));
        return empty;
    }
    const QString text = GetQString();
    QUrl url;
    if (IsLocalPath()) {
        // A text that is already a file URL is taken as it stands, without look-up on disk.
        if (QUrl(text).scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            url = QUrl(text);
        } else {
            KwFilePath resolved(*this);
            resolved.EnsurePath();
            QString path = resolved.GetQString();
            // Asks the original path, whose own trailing slash marks a folder even when nothing
            // exists there.
            if (IsDirPath()) path = WithSlash(path);
            url = QUrl::fromLocalFile(path);
        }
    } else {
        url = QUrl(text);
        // A text that does not parse as a URL is treated as a plain file path.
        if (!url.isValid() || url.isEmpty()) url = QUrl::fromLocalFile(text);
    }
    if (url.isValid() && !url.isEmpty()) return url;

    if (!keep) {
        s->SetRelatedNSObj(QString::fromLatin1(KW_KEY_FILE_PATH), text);
        s->EndWorkFailure(KW_ERR_IO);
    }
    return QUrl();
}

// Unlike GetFinalPath, this does no case-insensitive or bundle look-up, so writing "a.txt" never
// lands on an existing "A.txt" found by such a search. A bare name goes to Documents, and an empty
// path comes back unchanged.
QString KwFileWritePath(const KwFilePath& path)
{
    const QString text = path.GetQString();
    if (IsEmptyPathText(text)) return text;
    const QString clean = CleanForm(text);
    if (IsFolderOnDisk(clean)) return WithSlash(clean);
    if (FolderPart(clean).isEmpty()) return AppendComponent(KwFilePath::GetDocsPath().GetQString(), clean);
    return clean;
}
