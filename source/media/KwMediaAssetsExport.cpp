// Saving to the photo library: a finished photo or video becomes a new item of the folder library, in
// the album (a sub-folder) named by the export settings.
#include "KwMediaAssets.h"
#include "KwMediaAssetsInternal.h"
#include "KwMediaLibrary.h"

#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "core/KwPrint.h"
#include "core/KwRandom.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One save at a time: a second one waits for the first.
std::mutex gSaveLock;

// The smallest modification date taken as a date (seconds since the reference date).
constexpr double kDateEpsilon = 1.1920928955078125e-07;
// Names tried for one saved file: NAME.EXT, NAME-2.EXT ...
constexpr int kMaxNameTries = 100000;

// Puts the file at the target unless something is there already: 0, EEXIST, or another errno.
int PlaceWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the no-replace rename: a hard link fails the same way on an existing name.
    if (::link(from.constData(), to.constData()) != 0) return errno;
    ::unlink(from.constData());
    return 0;
}

// The name tried at attempt n: NAME.EXT, then NAME-2.EXT, NAME-3.EXT ...
QString CandidateName(const QString& name, int n)
{
    if (n == 1) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    return QStringLiteral("%1-%2%3").arg(base).arg(n).arg(ext);
}

// Copies the file into the folder under a name that no file there has yet, with the date as its
// modification date; the new file's path, or empty with the failure in the status.
QString CopyAsNewFile(const KwFilePath& source, const QString& folder, double date, KwStatus* status)
{
    const QString name = KwMedia_SafeFolderName(QFileInfo(source.GetQString()).fileName(), 8);
    if (name.isEmpty()) {
        status->EndWorkFailure(KW_ERR_BAD_PATH);
        return QString();
    }
    // The copy is made under a hidden temporary name and then put in place, never over another file.
    const QString tempPath =
        folder + QStringLiteral(".tessaro-%1.saving").arg(KwRandom(), 8, 16, QLatin1Char('0'));
    if (!KwFileCopy(source, KwFilePath(tempPath), status)) {
        QFile::remove(tempPath);
        return QString();
    }
    if (!KwFileSetDate(KwFilePath(tempPath), date, 'M', status)) {
        QFile::remove(tempPath);
        return QString();
    }
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const QString target = folder + CandidateName(name, n);
        const int error = PlaceWithoutReplacing(QFile::encodeName(tempPath), QFile::encodeName(target));
        if (error == 0) return target;
        if (error != EEXIST) {
            QFile::remove(tempPath);
            status->SetRelatedFile(KwFilePath(target));
            status->EndWorkFailure(error);
            return QString();
        }
    }
    QFile::remove(tempPath);
    status->EndWorkFailure(EEXIST);
    return QString();
}

// The album's folder in the library, created when missing; empty when there is none to use (a console
// line tells why).
QString FindOrCreateAlbum(const KwStr& albumName, const QString& fileName, KwStatus* status)
{
    const QString folderName = KwMedia_SafeFolderName(albumName.GetQString());
    if (folderName.isEmpty()) {
        KwPrint("[Ts+ Batch] album creation failed for %@ (%@); saving to All Photos", fileName,
                QStringLiteral("no usable folder name"));
        return QString();
    }
    const KwStr id(folderName);
    QString album = KwMediaLibrary::GetAlbumPath(id).GetQString();
    KwPrint("[Ts+ Batch] album lookup %@: matches=%lu attempt=%d", albumName, album.isEmpty() ? 0UL : 1UL, 0);
    if (!album.isEmpty()) return album;

    status->BeginToWork(KwStr("Create a Photo Library album '%@'", albumName));
    const QString path = KwMediaLibrary::GetRootPath().GetQString() + folderName;
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        KwPrint("[Ts+ Batch] album creation failed for %@ (%@); saving to All Photos", fileName,
                QString::fromLocal8Bit(strerror(error)));
        status->BeginToWork(KwStr());
        return QString();
    }
    album = KwMediaLibrary::GetAlbumPath(id).GetQString();
    KwPrint("[Ts+ Batch] album lookup %@: matches=%lu attempt=%d", albumName, album.isEmpty() ? 0UL : 1UL, 1);
    if (album.isEmpty())
        KwPrint("[Ts+ Batch] album still not visible after creation; saving %@ to All Photos", fileName);
    return album;
}

} // namespace

bool KwMediaAssets::SaveAssetToLibrary(const KwFilePath& path, const KwStr& fileType, const KwStr& albumName,
                                       KwStatus* ioStatus)
{
    QElapsedTimer clock;
    clock.start();
    std::lock_guard serial(gSaveLock);

    KwStatus local;
    KwStatus* status = ioStatus ? ioStatus : &local;
    status->SetRelatedFile(path);
    status->BeginToWork(KwStr(KwLocalize("MEDIA-ASSETS > SAVE-TO-LIBRARY")));
    if (!IsRegularFile(path)) {
        status->EndWorkFailure(KW_ERR_BAD_PATH);
        return false;
    }
    const QString fileName = QFileInfo(path.GetQString()).fileName();
    const KwStr type = KwFileGetType(path, nullptr, status);
    if (type.IsEmpty() || status->IsFailure()) {
        if (!status->IsFailure()) status->EndWorkFailure(KW_ERR_MALFORMED);
        return false;
    }
    if (!fileType.IsEmpty() && !KwFileMatchMIMEType(type, fileType)) {
        status->EndWorkFailure(KW_ERR_MALFORMED);
        return false;
    }
    // The library holds photos and videos only.
    const bool isVideo = KwFileMatchMIMEType(type, KwStr(kUTTypeMovie));
    if (!isVideo && !KwFileMatchMIMEType(type, KwStr(kUTTypeImage))) {
        status->EndWorkFailure(KW_ERR_MALFORMED);
        return false;
    }

    // A missing Pictures folder is made; an existing one that the process may not write is refused.
    const QString root = KwMediaLibrary::GetRootPath().GetQString();
    if (!QFileInfo::exists(root)) (void)KwFileMakeFolders(root);
    const bool fullAccess = KwMediaLibrary::IsWritable();
    QString album;
    if (!albumName.IsEmpty()) {
        if (!fullAccess)
            KwPrint("[Ts+ Batch] album unavailable with limited Photos access; saving %@ to All Photos",
                    fileName);
        else
            album = FindOrCreateAlbum(albumName, fileName, status);
    }

    double date = KwFileGetDate(path, 'M');
    if (date == 0 || std::fabs(date) <= kDateEpsilon) date = KwGetReferenceTime();

    status->BeginToWork(KwStr(KwLocalize(albumName.IsEmpty() ? "MEDIA-ASSETS > SAVE-TO-LIBRARY-1"
                                                             : "MEDIA-ASSETS > SAVE-TO-LIBRARY-2")));
    KwStatus copyStatus;
    QString saved = CopyAsNewFile(path, album.isEmpty() ? root : album, date, &copyStatus);
    if (saved.isEmpty() && !album.isEmpty()) {
        // An album that cannot take the file (a folder the process may not write) never fails the save:
        // the item goes into the library's root.
        KwPrint("[Ts+ Batch] album creation failed for %@ (%@); saving to All Photos", fileName,
                copyStatus.GetMessage());
        album.clear();
        copyStatus = KwStatus();
        saved = CopyAsNewFile(path, root, date, &copyStatus);
    }
    if (saved.isEmpty()) {
        KwPrint("[Ts+ Batch] Photos save %@ failed after %.0f ms: %@", fileName, double(clock.elapsed()),
                copyStatus.GetMessage());
        // The step stays this one (adding to the library); the code and the file that failed are the copy's,
        // so a full disk names the library's folder.
        if (!copyStatus.GetRelatedFile().isEmpty())
            status->SetRelatedFile(KwFilePath(copyStatus.GetRelatedFile()));
        if (const KwError* error = copyStatus.GetError(); error && error->code != 0)
            status->EndWorkFailure(error->code, error->domain);
        else
            status->EndWorkFailure(KW_ERR_FAILED);
        return false;
    }
    status->EndWorkSuccess();
    KwPrint("[Ts+ Batch] Photos save %@: %.0f ms, album=%@", fileName, double(clock.elapsed()),
            QString::fromLatin1(album.isEmpty() ? "no" : "yes"));
    return true;
}

bool KwMediaAssets::SavePhotoToLibrary(const KwFilePath& path)
{
    return SaveAssetToLibrary(path, KwStr(kUTTypeImage), KwStr(), nullptr);
}

bool KwMediaAssets::SaveVideoToLibrary(const KwFilePath& path)
{
    return SaveAssetToLibrary(path, KwStr(kUTTypeMovie), KwStr(), nullptr);
}

bool KwMediaAssets::DeleteLibraryAssets(const std::vector<KwStr>& ids, std::vector<KwStr>* failed)
{
    // Deleted items go to the desktop's trash, from where the user can bring them back; what cannot go
    // there stays in the library.
    bool ok = true;
    for (const KwStr& id : ids) {
        const KwFilePath file = KwMediaLibrary::GetItemPath(id);
        if (!file.IsPathEmpty() && QFile::moveToTrash(file.GetQString())) continue;
        ok = false;
        if (failed) failed->push_back(id);
    }
    return ok;
}
