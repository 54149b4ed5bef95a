#include "KwFile.h"
#include "KwFileFaults.h"

#include "KwAsyncQueue.h"
#include "KwDefs.h"
#include "KwFileAttr.h"
#include "KwFileDir.h"
#include "KwFileInternal.h"
#include "KwFileStack.h"
#include "KwMem.h"
#include "KwRandom.h"
#include "KwStatus.h"

#include <QtCore/QVariant>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

bool KwFileInternal::LStat(const QString& path, struct stat* info)
{
    return !path.isEmpty() && ::lstat(path.toUtf8().constData(), info) == 0;
}

int KwFileInternal::RemoveItem(const QString& path)
{
    std::error_code error;
    std::filesystem::remove_all(
        std::filesystem::path(KwPathWithoutTrailingSlash(path).toUtf8().toStdString()), error);
    return error.value();
}

using KwFileInternal::LStat;
using KwFileInternal::RemoveItem;

namespace {

constexpr char kWorkDescription[] = "File system I/O";
constexpr int kOpenTries = 3;
constexpr double kOpenRetryWait = 0.5;
constexpr long long kTransferLimit = 1LL << 30; // bytes per read or write call

QString StatusKey(const char* key)
{
    return QString::fromLatin1(key);
}

QByteArray Bytes(const QString& path)
{
    return path.toUtf8();
}

bool StatFollowing(const QString& path, struct stat* info)
{
    return !path.isEmpty() && ::stat(Bytes(path).constData(), info) == 0;
}

// The descriptor recorded as the unit's descriptor, when there is one.
bool RecordedDescriptor(const KwStatus* status, int* fd)
{
    const QVariant value = status->GetRelatedNSObj(StatusKey(KW_KEY_FILE_ACCESS_ID));
    bool ok = false;
    const double number = value.isValid() ? value.toDouble(&ok) : 0;
    if (!ok) return false;
    *fd = static_cast<int>(number);
    return true;
}

void ForgetDescriptor(KwStatus* status)
{
    status->SetRelatedNSObj(StatusKey(KW_KEY_FILE_ACCESS_ID), QVariant());
}

// The failure closing: the recorded descriptor is closed and forgotten.
void CloseRecordedDescriptor(KwStatus* status)
{
    int fd = -1;
    if (!RecordedDescriptor(status, &fd)) return;
    ForgetDescriptor(status);
    ::close(fd);
}

// Closes a descriptor that a function opened itself, unless a failure closing already did.
void CloseOwnDescriptor(int fd, KwStatus* status)
{
    if (fd < 0) return;
    if (!status) {
        ::close(fd);
        return;
    }
    int recorded = -1;
    if (RecordedDescriptor(status, &recorded) && recorded == fd) {
        ForgetDescriptor(status);
        ::close(fd);
    }
}

// The path of an open descriptor; empty when the system cannot tell.
QString DescriptorPath(int fd)
{
    if (fd < 0) return QString();
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::vector<char> buffer(PATH_MAX + 1, 0);
    const ssize_t n = ::readlink(link, buffer.data(), PATH_MAX);
    if (n <= 0) return QString();
    QString path = QString::fromUtf8(buffer.data(), n);
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return path;
}

// Opens and locks (flock, exclusive, never blocking), with the retries of the layer. The descriptor,
// or -1 with errno set.
int OpenLocked(const QString& path, int flags, mode_t mode)
{
    const QByteArray bytes = Bytes(path);
    int lastError = 0;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        errno = 0;
        const int fd = ::open(bytes.constData(), flags | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
            lastError = errno;
            ::close(fd);
        } else {
            lastError = errno;
        }
        _KwAsyncYield(kOpenRetryWait); // the thread's event loop keeps turning
    }
    errno = lastError != 0 ? lastError : KW_ERR_IO;
    return -1;
}

// Ends an open: hands the descriptor over (errno tells the failure of -1).
bool EndOpen(int opened, int* fd, KwStatus* status)
{
    if (opened < 0) return FailFileWork(status, errno);
    if (fd)
        *fd = opened;
    else
        ::close(opened);
    return DoneFileWork(status, 0);
}

// Reads or writes exactly count bytes; 0, the errno of the failure, or 5 for a short transfer.
template <typename Byte, typename Transfer>
int TransferAll(int fd, Byte* at, long long count, Transfer transfer)
{
    while (count > 0) {
        const ssize_t n = transfer(fd, at, static_cast<size_t>(std::min(count, kTransferLimit)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno != 0 ? errno : KW_ERR_IO;
        if (n == 0) return KW_ERR_IO;
        at += n;
        count -= n;
    }
    return 0;
}

int ReadAll(int fd, void* buffer, long long count)
{
    return TransferAll(fd, static_cast<char*>(buffer), count, ::read);
}

int WriteAll(int fd, const void* bytes, long long count)
{
    return TransferAll(fd, static_cast<const char*>(bytes), count, ::write);
}

int SyncFolderOf(const QString& path)
{
    const QString folder = KwFilePath(path).GetPathNSDirs();
    const int fd = ::open(Bytes(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTempUniqueLength = 6;
constexpr char kTempSuffix[] = ".temp";
constexpr qsizetype kTempNameLimit = 243; // a name with the 12 bytes added stays within 255 bytes

bool IsTempLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// True when the entry name is a temporary file of the target name: "<name>.XXXXXX.temp".
bool IsTempNameOf(const char* entry, const QByteArray& name)
{
    const size_t suffix = sizeof kTempSuffix - 1;
    const size_t length = std::strlen(entry);
    const size_t base = static_cast<size_t>(name.size());
    if (length != base + 1 + kTempUniqueLength + suffix) return false;
    if (std::memcmp(entry, name.constData(), base) != 0 || entry[base] != '.') return false;
    for (int i = 0; i < kTempUniqueLength; ++i)
        if (!IsTempLetter(entry[base + 1 + i])) return false;
    return std::memcmp(entry + base + 1 + kTempUniqueLength, kTempSuffix, suffix) == 0;
}

bool SameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary files that earlier saves of the target left in its folder (a process killed
// in the middle of a save). A save in progress holds an exclusive lock on its temporary file until its
// rename is done, so only a file whose lock can be taken, and that is still the file of that name, is
// removed.
void RemoveStaleTemps(const QByteArray& folder, const QByteArray& name)
{
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir) return;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (!IsTempNameOf(entry->d_name, name)) continue;
        const QByteArray path = folder + entry->d_name;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.constData(), &named) == 0 && SameInode(opened, named))
            ::unlink(path.constData());
        ::close(fd);
    }
    ::closedir(dir);
}

// A new file beside a target, written and then renamed over it; removed unless committed. The file is
// locked (flock) from its creation until it has been renamed, which tells a save in progress from the
// leftover of a killed one.
class TempBeside
{
public:
    explicit TempBeside(const QString& target) : target(target) {}
    ~TempBeside()
    {
        if (!temp.isEmpty() && !committed) ::unlink(temp.constData());
        if (fd >= 0) ::close(fd);
    }
    TempBeside(const TempBeside&) = delete;
    TempBeside& operator=(const TempBeside&) = delete;

    // Creates "<name>.XXXXXX.temp" in the target's folder, after removing the stale ones of earlier
    // saves. With like, the file takes its mode (permission bits and the set-id and sticky bits) and,
    // with keepOwner, its owner and group where the process may set them; without, mode 0666 less the
    // umask. 0 or errno.
    int Create(const struct stat* like = nullptr, bool keepOwner = false)
    {
        const KwFilePath path(target);
        const QByteArray folder = Bytes(path.GetPathNSDirs());
        QByteArray name = path.GetPathNameNSString().toUtf8();
        if (name.size() > kTempNameLimit) {
            qsizetype cut = kTempNameLimit;
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
            name.truncate(cut);
        }
        RemoveStaleTemps(folder, name);

        const mode_t mode = like ? (like->st_mode & 0777) : 0666;
        int error = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray unique(kTempUniqueLength, 'x');
            for (char& c : unique) c = kTempLetters[KwRandomUniform(sizeof kTempLetters - 1)];
            temp = folder + name + '.' + unique + kTempSuffix;
            fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0) {
                error = errno;
                if (error == EEXIST) continue;
                break;
            }
            // Another save's clean-up may have removed the file between its creation and the lock.
            struct stat opened, named;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                ::lstat(temp.constData(), &named) == 0 && SameInode(opened, named))
                return like ? TakeOwnerAndMode(*like, keepOwner) : 0;
            ::close(fd);
            fd = -1;
            error = EEXIST;
        }
        temp.clear();
        return error != 0 ? error : EEXIST;
    }

    // Flushes the file and renames it over the target, then closes it; 0 or errno. The lock is held
    // until the rename is done. A file of the private temporary folder (an import's copy, an export on its
    // way to its place) is renamed without the flushes: it is never the only copy of anything, and what
    // a crash leaves there is made again.
    int Commit()
    {
        const bool scratch = KwFilePath::IsInTempFolder(target);
        if (!scratch && ::fsync(fd) != 0) return errno;
        if (::rename(temp.constData(), Bytes(target).constData()) != 0) return errno;
        committed = true;
        if (!scratch) SyncFolderOf(target);
        const int closing = ::close(fd);
        fd = -1;
        return closing == 0 ? 0 : errno;
    }

    int fd = -1;
    QByteArray temp;

private:
    int TakeOwnerAndMode(const struct stat& like, bool keepOwner)
    {
        // A change of owner clears the set-id bits, so the mode comes after it. An owner that the
        // process may not give is left as it is.
        if (keepOwner && (like.st_uid != ::geteuid() || like.st_gid != ::getegid()))
            if (::fchown(fd, like.st_uid, like.st_gid) != 0 &&
                ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0)
                errno = 0;
        return ::fchmod(fd, like.st_mode & 07777) == 0 ? 0 : errno;
    }

    QString target;
    bool committed = false;
};

// A copy's failure names the side it happened on: *failedAt is the source when reading failed, the
// destination when writing did (a full disk is the destination's), so that the user is told the right
// folder.
int CopyItem(const QString& from, const QString& to, bool followLink, QString* failedAt);

int FailedAt(QString* failedAt, const QString& path, int error)
{
    if (failedAt && error != 0) *failedAt = path;
    return error;
}

// Copies a file's bytes, mode and dates into a new file renamed over the destination; 0 or errno.
int CopyFileOver(const QString& from, const struct stat& info, const QString& to, QString* failedAt)
{
    const int in = ::open(Bytes(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FailedAt(failedAt, from, errno);
    TempBeside out(to);
    int error = FailedAt(failedAt, to, out.Create(&info));
    if (error == 0) error = FailedAt(failedAt, to, KwFileFaults::Check(to));
    std::vector<char> buffer(1 << 20);
    while (error == 0) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = FailedAt(failedAt, from, errno);
        if (n <= 0) break;
        error = FailedAt(failedAt, to, WriteAll(out.fd, buffer.data(), n));
    }
    ::close(in);
    if (error != 0) return error;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(out.fd, times) != 0) return FailedAt(failedAt, to, errno);
    return FailedAt(failedAt, to, out.Commit());
}

int CopyFolder(const QString& from, const struct stat& info, const QString& to, QString* failedAt)
{
    const QByteArray target = Bytes(KwPathWithoutTrailingSlash(to));
    if (::mkdir(target.constData(), (info.st_mode & 07777) | 0700) != 0 && errno != EEXIST)
        return FailedAt(failedAt, to, errno);
    DIR* dir = ::opendir(Bytes(from).constData());
    if (!dir) return FailedAt(failedAt, from, errno);
    int error = 0;
    const QString source = KwPathWithoutTrailingSlash(from) + QLatin1Char('/');
    const QString destination = QString::fromUtf8(target) + QLatin1Char('/');
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const QString child = QString::fromUtf8(name);
        error = CopyItem(source + child, destination + child, false, failedAt);
        if (error != 0) break;
    }
    ::closedir(dir);
    if (error != 0) return error;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, target.constData(), times, 0);
    return 0;
}

// Copies a file, a folder with its contents, or a symbolic link as a link (unless followLink); other
// kinds of item are left out. 0 or errno.
int CopyItem(const QString& from, const QString& to, bool followLink, QString* failedAt)
{
    struct stat info;
    if (!(followLink ? StatFollowing(from, &info) : LStat(from, &info)))
        return FailedAt(failedAt, from, errno);
    if (S_ISREG(info.st_mode)) return CopyFileOver(from, info, to, failedAt);
    if (S_ISDIR(info.st_mode)) return CopyFolder(from, info, to, failedAt);
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> link(PATH_MAX + 1, 0);
        const ssize_t n = ::readlink(Bytes(from).constData(), link.data(), PATH_MAX);
        if (n < 0) return FailedAt(failedAt, from, errno);
        const QByteArray target = Bytes(KwPathWithoutTrailingSlash(to));
        ::unlink(target.constData());
        return ::symlink(link.data(), target.constData()) == 0 ? 0 : FailedAt(failedAt, to, errno);
    }
    return 0;
}

bool SameItem(const QString& a, const QString& b)
{
    struct stat first, second;
    return StatFollowing(a, &first) && StatFollowing(b, &second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Makes room for an item at the destination: a folder, or an item of another kind than the source,
// is removed first; a file over a file is replaced by the rename itself.
void ClearDestinationFor(const struct stat& source, const QString& to)
{
    struct stat existing;
    if (!LStat(KwPathWithoutTrailingSlash(to), &existing)) return;
    if (S_ISREG(source.st_mode) && S_ISREG(existing.st_mode)) return;
    RemoveItem(KwPathWithoutTrailingSlash(to));
}

// Makes room for a copy at the destination: only an item that is neither a folder nor of the
// source's kind goes (a link or a file where a folder is copied); a folder is never removed.
void ClearCopyDestinationFor(const struct stat& source, const QString& to)
{
    struct stat existing;
    if (!LStat(to, &existing) || S_ISDIR(existing.st_mode)) return;
    if (S_ISREG(source.st_mode) && S_ISREG(existing.st_mode)) return;
    RemoveItem(to);
}

// The numbered backups of a file go with it when it is deleted: their folder, when there is one, is
// removed with the same status; true when nothing is left of them.
bool DeleteNumberedBackups(const QString& path, KwStatus* status)
{
    const KwFilePath folder = KwFileStackPath(KwFilePath(path), -1);
    if (!KwFileIsUsablePath(folder) || !KwFileDirExists(folder)) return true;
    return KwFileDeleteDir(folder, status);
}

} // namespace

// The status's file values.

void KwStatus::SetRelatedFile(const KwFilePath& path, const KwStr& details)
{
    SetRelatedNSObj(StatusKey(KW_KEY_FILE_PATH), path.GetQString());
    QUrl url;
    if (!path.IsPathEmpty()) {
        // The URL names the path itself: resolving a missing file to another one is for reading.
        url = path.IsLocalPath() && QUrl(path.GetQString()).scheme().isEmpty()
                  ? QUrl::fromLocalFile(path.GetQString())
                  : path.GetPathUrl();
    }
    SetRelatedNSObj(StatusKey(KW_KEY_URL), url.isValid() && !url.isEmpty() ? QVariant(url) : QVariant());
    if (!details.IsEmpty()) SetTechDetails(details);
}

void KwStatus::SetRelatedFile(int fd)
{
    SetRelatedNSObj(StatusKey(KW_KEY_FILE_ACCESS_ID), static_cast<double>(fd));
}

QString KwStatus::GetRelatedFile(int* fd) const
{
    if (fd && !RecordedDescriptor(this, fd)) *fd = 0;
    const QVariant url = GetRelatedNSObj(StatusKey(KW_KEY_URL));
    if (url.canConvert<QUrl>() && url.toUrl().isValid()) return KwFilePath(url.toUrl()).GetQString();
    const QString path = GetRelatedNSObj(StatusKey(KW_KEY_FILE_PATH)).toString();
    return path.isNull() ? QString(QLatin1String("")) : path;
}

// The protocol.

bool KwFileIsUsablePath(const KwFilePath& path)
{
    if (!path.AintPathEmpty()) return false;
    const QString text = path.GetQString();
    if (text.contains(QChar(0))) return false;
    const QString name = KwFilePath(KwPathWithoutTrailingSlash(text)).GetPathNameNSString();
    return name != QLatin1String(".") && name != QLatin1String("..");
}

bool InitFileWork(KwStatus* status, const KwFilePath& path)
{
    // An unusable path is refused without a status too: nothing may act on "/" or "".
    const bool usable = KwFileIsUsablePath(path);
    if (!status) return usable;
    if (status->IsFailure() || !usable) {
        FailFileWork(status, KW_ERR_BAD_PATH);
        return false;
    }
    errno = 0;
    status->BeginToWork(KwStr(kWorkDescription));
    status->SetRelatedFile(path);
    return true;
}

bool InitFileWork(KwStatus* status, int fd)
{
    if (!status) return true;
    if (!InitFileWork(status, KwFilePath(DescriptorPath(fd)))) return false;
    status->SetRelatedFile(fd);
    return true;
}

bool FailFileWork(KwStatus* status, int code)
{
    if (!status) return false;
    if (code == 0 || code == KW_ERR_FAILED || code == KW_UNSET_INT) code = status->GetCode();
    if (code == 0) code = KW_ERR_FAILED;
    status->EndWorkFailure(code);
    CloseRecordedDescriptor(status);
    return false;
}

bool DoneFileWork(KwStatus* status, int code)
{
    if (!status) return true;
    if (code == KW_ERR_FAILED || code == KW_UNSET_INT) code = status->GetCode();
    if (code != 0) return FailFileWork(status, code);
    status->EndWorkSuccess();
    return true;
}

bool EndFileWork(KwStatus* status, int error)
{
    if (error != 0) return FailFileWork(status, error);
    return DoneFileWork(status, 0);
}

int KwFileCopyIntoNewFile(int in, const struct stat& info, const QByteArray& target)
{
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return errno;
    int error = 0;
    // The kernel copies the bytes (sharing the blocks where the file system can) until it says it
    // cannot; the rest goes through a buffer, from where the copy has come.
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EBADF && errno != EPERM)
            error = errno;
        if (n <= 0) break;
    }
    std::vector<char> buffer(error == 0 ? size_t(1) << 20 : 0);
    while (error == 0) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n && error == 0;) {
            const ssize_t written = ::write(out, buffer.data() + at, size_t(n - at));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0)
                error = written < 0 ? errno : EIO;
            else
                at += written;
        }
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (error == 0 && ::futimens(out, times) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(target.constData());
    return error;
}

int KwFileMakeFolders(const QString& path, mode_t mode)
{
    const QString folder = KwPathWithoutTrailingSlash(path);
    if (folder.isEmpty()) return ENOENT;
    struct stat info;
    if (StatFollowing(folder, &info)) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    qsizetype from = folder.startsWith(QLatin1Char('/')) ? 1 : 0;
    while (true) {
        const qsizetype slash = folder.indexOf(QLatin1Char('/'), from);
        const QByteArray level = Bytes(slash < 0 ? folder : folder.left(slash));
        if (::mkdir(level.constData(), mode) != 0) {
            const int error = errno;
            if (error != EEXIST) return error;
            if (::stat(level.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return ENOTDIR;
        }
        if (slash < 0) return 0;
        from = slash + 1;
    }
}

// The operations.

bool KwFileExists(const KwFilePath& path, bool foldersCount)
{
    struct stat info;
    if (!StatFollowing(path.GetQString(), &info)) return false;
    return !S_ISDIR(info.st_mode) || foldersCount;
}

bool KwFileOpenToRead(const KwFilePath& path, int* fd, KwStatus* status)
{
    if (fd) *fd = -1;
    const KwFilePath target(path.GetFinalPath());
    if (!InitFileWork(status, target)) return false;
    const int flags = O_RDONLY | O_NONBLOCK | (target.IsTempPath() ? O_NOFOLLOW : 0);
    return EndOpen(OpenLocked(target.GetQString(), flags, 0), fd, status);
}

bool KwFileOpenToWrite(const KwFilePath& path, int* fd, KwStatus* status)
{
    if (fd) *fd = -1;
    const KwFilePath target(KwFileWritePath(path));
    if (!InitFileWork(status, target)) return false;
    struct stat info;
    if (LStat(KwPathWithoutTrailingSlash(target.GetQString()), &info)) {
        if (!KwFileDelete(path, status)) return FailFileWork(status, 0);
        if (status) status->BeginToWork(KwStr());
    }
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK;
    return EndOpen(OpenLocked(target.GetQString(), flags, 0666), fd, status);
}

bool KwFileRead(int fd, void* buffer, long long count, KwStatus* status)
{
    if (!InitFileWork(status, fd)) return false;
    if (count < 0 || (count > 0 && !buffer)) return FailFileWork(status, EINVAL);
    return EndFileWork(status, ReadAll(fd, buffer, count));
}

bool KwFileWrite(int fd, const void* bytes, long long count, KwStatus* status)
{
    if (!InitFileWork(status, fd)) return false;
    if (count < 0 || (count > 0 && !bytes)) return FailFileWork(status, EINVAL);
    int error = WriteAll(fd, bytes, count);
    if (error == 0 && status && status->GetRelatedBool(StatusKey(KW_KEY_AUTO_FLUSH), false) &&
        ::fsync(fd) != 0)
        error = errno;
    return EndFileWork(status, error);
}

bool KwFileClose(int fd, KwStatus* status)
{
    if (fd == -1) return true;
    if (!status) return ::close(fd) == 0;
    if (!InitFileWork(status, fd)) return false;
    ForgetDescriptor(status);
    return EndFileWork(status, ::close(fd) == 0 ? 0 : errno);
}

int KwFileLoad(const KwFilePath& path, void* buffer, int size, KwStatus* status)
{
    if (!buffer) size = 0;
    if (size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
    if (!InitFileWork(status, path)) return 0;
    const long long fileSize = KwFileGetSize(path, 'F', nullptr, status);
    if (fileSize < 0) return FailFileWork(status, 0);
    if (fileSize > INT_MAX) return FailFileWork(status, EFBIG);
    int fd = -1;
    if (!KwFileOpenToRead(path, &fd, status)) return 0;
    const long long wanted = std::min<long long>(fileSize, static_cast<long long>(size) - 1);
    if (wanted >= 1 && !KwFileRead(fd, buffer, wanted, status)) {
        CloseOwnDescriptor(fd, status);
        return 0;
    }
    if (!KwFileClose(fd, status)) return 0;
    DoneFileWork(status, 0);
    return static_cast<int>(fileSize);
}

int KwFileLoad(const KwFilePath& path, void** block, KwStatus* status)
{
    *block = nullptr;
    if (!InitFileWork(status, path)) return 0;
    const long long fileSize = KwFileGetSize(path, 'F', nullptr, status);
    if (fileSize < 0) return FailFileWork(status, 0);
    char* data = nullptr;
    if (fileSize > INT_MAX - 32 || !KwMemAlloc(&data, static_cast<int>(fileSize) + 32, status))
        return FailFileWork(status, KW_ERR_NO_MEMORY);
    std::memset(data, 0, 4);
    std::memset(data + fileSize, 0, 4);
    *block = data;
    if (fileSize == 0) {
        DoneFileWork(status, 0);
        return 0;
    }

    int fd = -1;
    bool done = KwFileOpenToRead(path, &fd, status);
    if (done && !KwFileRead(fd, data, fileSize, status)) {
        CloseOwnDescriptor(fd, status);
        done = false;
    }
    if (done) done = KwFileClose(fd, status);
    if (done) {
        DoneFileWork(status, 0);
        return static_cast<int>(fileSize);
    }
    if (status && status->IsFailure()) {
        std::free(data);
        *block = nullptr;
    }
    return 0;
}

namespace {

// The file that a path names after its symbolic links (40 at most, as the system follows them): a
// dangling link names the file it would point to. The path itself when it is no link.
QString LinkTargetOf(const QString& path)
{
    QString current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (!LStat(current, &info) || !S_ISLNK(info.st_mode)) return current;
        std::vector<char> buffer(size_t(std::max<off_t>(info.st_size, 255)) + 2);
        const ssize_t length = ::readlink(Bytes(current).constData(), buffer.data(), buffer.size() - 1);
        if (length <= 0) return current;
        const QString link = QString::fromUtf8(buffer.data(), qsizetype(length));
        if (link.startsWith(QLatin1Char('/'))) {
            current = link;
        } else {
            const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
            current = (slash >= 0 ? current.left(slash + 1) : QString()) + link;
        }
    }
    return current;
}

} // namespace

bool KwFileSave(const KwFilePath& path, const void* bytes, long long count, KwStatus* status)
{
    const QString given = KwFileWritePath(path);
    if (!InitFileWork(status, KwFilePath(given))) return false;
    if (count < 0 || (count > 0 && !bytes)) return FailFileWork(status, EINVAL);
    // Through a symbolic link the file it points to is written: the link stays a link.
    const QString target = LinkTargetOf(given);
    // An existing file keeps its mode and owner.
    struct stat existing;
    const bool exists = StatFollowing(target, &existing) && S_ISREG(existing.st_mode);
    TempBeside temp(target);
    int error = temp.Create(exists ? &existing : nullptr, true);
    if (error == 0) error = KwFileFaults::Check(target);
    if (error == 0) error = WriteAll(temp.fd, bytes, count);
    if (error == 0) error = temp.Commit();
    return EndFileWork(status, error);
}

bool KwFileMove(const KwFilePath& from, const KwFilePath& to, KwStatus* status)
{
    KwFilePath destination(to);
    if (!from.IsDirPath() && destination.IsDirPath())
        destination = destination.GetPathTo(KwStr(from.GetPathNameNSString()));
    if (!destination.HasPathDirs()) destination.SetPathDirs(KwStr(from.GetPathNSDirs()));
    if (!InitFileWork(status, from)) return false;

    const QString source = KwPathWithoutTrailingSlash(from.GetFinalPath());
    const QString target = KwPathWithoutTrailingSlash(KwFileWritePath(destination));
    struct stat info;
    if (!LStat(source, &info)) return FailFileWork(status, errno);
    if (SameItem(source, target)) return DoneFileWork(status, 0);
    ClearDestinationFor(info, target);
    if (::rename(Bytes(source).constData(), Bytes(target).constData()) == 0) return DoneFileWork(status, 0);
    int error = errno;
    QString failedAt = source;
    if (error == EXDEV) {
        // Another file system: copy, then remove the source.
        error = CopyItem(source, target, false, &failedAt);
        if (error == 0)
            error = RemoveItem(source);
        else if (S_ISDIR(info.st_mode))
            RemoveItem(target);
    }
    if (error != 0 && status) status->SetRelatedFile(KwFilePath(failedAt));
    return EndFileWork(status, error);
}

bool KwFileCopy(const KwFilePath& from, const KwFilePath& to, KwStatus* status)
{
    if (!InitFileWork(status, from)) return false;
    const QString source = from.GetFinalPath();
    QString target = KwFileWritePath(to);
    if (source == target || source.toUpper() == target.toUpper()) return FailFileWork(status, 0);
    const QString sourceItem = KwPathWithoutTrailingSlash(source);
    struct stat info;
    if (!StatFollowing(sourceItem, &info)) return FailFileWork(status, errno);
    // A file copied to a folder goes inside it, as a move does.
    if (!S_ISDIR(info.st_mode) && KwFilePath(target).IsDirPath())
        target = KwFilePath(KwStr(target), KwStr(KwFilePath(sourceItem).GetPathNameNSString())).GetQString();
    const QString targetItem = KwPathWithoutTrailingSlash(target);
    // A folder copied onto itself (through a link) or into itself would destroy or never end.
    if (SameItem(sourceItem, targetItem)) return FailFileWork(status, 0);
    if (S_ISDIR(info.st_mode) && targetItem.startsWith(sourceItem + QLatin1Char('/')))
        return FailFileWork(status, EINVAL);

    KwFileMakeFolders(KwFilePath(targetItem).GetPathNSDirs());
    ClearCopyDestinationFor(info, targetItem);
    struct stat existing;
    const bool folderExisted = LStat(targetItem, &existing) && S_ISDIR(existing.st_mode);
    QString failedAt = sourceItem;
    const int error = CopyItem(sourceItem, targetItem, true, &failedAt);
    // A folder that this copy made goes again after a failure; one that was there stays.
    if (error != 0 && S_ISDIR(info.st_mode) && !folderExisted) RemoveItem(targetItem);
    if (error != 0 && status) status->SetRelatedFile(KwFilePath(failedAt));
    return EndFileWork(status, error);
}

bool KwFileDelete(const KwFilePath& path, KwStatus* status)
{
    const QString target = KwFileWritePath(path);
    const QString item = KwPathWithoutTrailingSlash(target);
    struct stat info;
    if (!LStat(item, &info)) return true;
    if (!InitFileWork(status, KwFilePath(target))) return false;

    struct stat followed;
    const bool isFolder = StatFollowing(item, &followed) && S_ISDIR(followed.st_mode);
    if (target.endsWith(QLatin1Char('/')) != isFolder) return FailFileWork(status, 0);
    const int error = RemoveItem(item);
    if (error != 0) return FailFileWork(status, error);
    if (!DeleteNumberedBackups(item, status)) return FailFileWork(status, 0);
    return DoneFileWork(status, 0);
}

bool KwFileEnsureDeleted(const KwFilePath& path, KwStatus* status)
{
    struct stat info;
    if (!KwFileIsUsablePath(path) || !LStat(KwPathWithoutTrailingSlash(path.GetQString()), &info))
        return true;
    return KwFileDelete(path, status);
}

KwFilePath KwFileMakeTempCopy(const KwFilePath& path, const KwStr& tempSubpath, KwStatus* status)
{
    QString folder = KwFilePath::GetTempPath(tempSubpath).GetQString();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const KwFilePath copy(KwStr(folder), KwStr(path.GetPathNameNSString()));
    if (KwFileIsUsablePath(copy) && KwFileExists(copy, true))
        (void)KwFileDelete(copy, nullptr); // the copy below reports a file it cannot replace
    if (!KwFileCopy(path, copy, status)) return INVALID_FILE_PATH;
    return copy;
}

namespace {

// Compares the bytes of two files of the given size: 0 with *equal set, else the errno of a failed
// open or read.
int CompareFileBytes(const KwFilePath& path, const KwFilePath& other, long long size, bool* equal)
{
    const int a = ::open(Bytes(path.GetFinalPath()).constData(), O_RDONLY | O_CLOEXEC);
    const int b = ::open(Bytes(other.GetFinalPath()).constData(), O_RDONLY | O_CLOEXEC);
    int error = a < 0 || b < 0 ? errno : 0;
    *equal = error == 0;
    std::vector<char> first(1 << 16), second(1 << 16);
    for (long long left = size; *equal && left > 0;) {
        const long long n = std::min<long long>(left, static_cast<long long>(first.size()));
        error = ReadAll(a, first.data(), n);
        if (error == 0) error = ReadAll(b, second.data(), n);
        *equal = error == 0 && std::memcmp(first.data(), second.data(), static_cast<size_t>(n)) == 0;
        left -= n;
    }
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    if (error != 0) *equal = false;
    return error;
}

} // namespace

bool KwFilesAreEqual(const KwFilePath& path, const KwFilePath& other, KwStatus* status)
{
    // Beginning the unit releases the status's job: it is the completion of an asynchronous comparison.
    std::function<void(KwStatus*)> completion = status ? status->asyncResultJob : nullptr;
    if (!InitFileWork(status, path)) return false;
    // Files that cannot be equal (a missing or empty one, different sizes) answer at once; a completion
    // hears the answer "<RESULT>" false on the serial queue, as it would after a comparison.
    auto unequal = [&] {
        if (!completion) return false;
        DoneFileWork(status, 0);
        _KwAsyncCreateTask("KwFilesAreEqual", __FILE__, __LINE__, "KwFiles", 0, false, true,
                           [status, completion] {
                               status->SetRelatedNSObj(QString::fromLatin1(KW_KEY_RESULT), false);
                               completion(status);
                           });
        return false;
    };
    const long long size = KwFileGetSize(path, 'F', nullptr, status);
    if (size <= 0) return unequal();
    const long long otherSize = KwFileGetSize(other, 'F', nullptr, nullptr);
    if (otherSize <= 0) return unequal();
    if (size != otherSize) {
        DoneFileWork(status, 0);
        return unequal();
    }
    if (!completion) {
        bool equal = false;
        const int error = CompareFileBytes(path, other, size, &equal);
        if (error != 0) return FailFileWork(status, error);
        DoneFileWork(status, 0);
        return equal;
    }
    // With a completion the bytes are compared on the serial queue "KwFiles": the status, which must
    // live until then, ends there with "<RESULT>" holding the answer, and the completion is called once
    // with it (a failed read runs it through the status's failure job, "<RESULT>" false).
    _KwAsyncCreateTask("KwFilesAreEqual", __FILE__, __LINE__, "KwFiles", 0, false, true,
                       [path, other, size, status, completion] {
                           bool equal = false;
                           const int error = CompareFileBytes(path, other, size, &equal);
                           if (error != 0) {
                               status->asyncResultJob = completion;
                               FailFileWork(status, error);
                               return;
                           }
                           status->SetRelatedNSObj(QString::fromLatin1(KW_KEY_RESULT), equal);
                           DoneFileWork(status, 0);
                           completion(status);
                       });
    return false;
}
