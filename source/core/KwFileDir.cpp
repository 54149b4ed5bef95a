#include "KwFileDir.h"

#include "KwDefs.h"
#include "KwFile.h"
#include "KwFileAttr.h"
#include "KwFileInternal.h"
#include "KwStatus.h"
#include "KwStrFormat.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using KwFileInternal::LStat;
using KwFileInternal::RemoveItem;

// The folder form of a path for the folder operations: its write form (never another existing item
// than the one named) ending in "/"; empty for an empty path.
QString FolderForm(const KwFilePath& path)
{
    const QString text = KwFileWritePath(path);
    if (text.isEmpty() || text.endsWith(QLatin1Char('/'))) return text;
    return text + QLatin1Char('/');
}

std::filesystem::path NativePath(const QString& path)
{
    return std::filesystem::path(path.toUtf8().toStdString());
}

QString FromNative(const std::filesystem::path& path)
{
    return QString::fromUtf8(path.native());
}

constexpr long long kDefaultCleanLimitMB = 64;
constexpr double kMB = 1024.0 * 1024.0;

// One top-level entry of the temporary folder.
struct TempEntry
{
    QString path;
    long long size = 0;
    struct timespec modified = {};
};

bool IsBackupFolderName(const QString& name)
{
    return name.endsWith(QLatin1String("'s"), Qt::CaseInsensitive);
}

// The temporary folder when it is really ours: a folder (not a link to one) owned by this user.
QString OwnTempFolder()
{
    const QString folder = KwPathWithoutTrailingSlash(KwFilePath::GetTempPath().GetQString());
    struct stat info;
    if (!LStat(folder, &info) || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return QString();
    return folder;
}

// The entries of the temporary folder, numbered-backup folders left out, each with its size: a file's
// own, a folder's contents (links not followed).
std::vector<TempEntry> ListTempEntries(const QString& folder)
{
    std::vector<TempEntry> entries;
    DIR* dir = ::opendir(folder.toUtf8().constData());
    if (!dir) return entries;
    while (const struct dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        const QString name = QString::fromUtf8(item->d_name);
        if (IsBackupFolderName(name)) continue;
        TempEntry entry;
        entry.path = folder + QLatin1Char('/') + name;
        struct stat info;
        if (!LStat(entry.path, &info)) continue; // gone meanwhile
        entry.modified = info.st_mtim;
        entry.size = S_ISDIR(info.st_mode) ? std::max(0LL, KwFileGetSize(KwFilePath(entry.path), 'F'))
                                           : static_cast<long long>(info.st_size);
        entries.push_back(entry);
    }
    ::closedir(dir);
    return entries;
}

bool OlderThan(const TempEntry& a, const TempEntry& b)
{
    if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec < b.modified.tv_sec;
    if (a.modified.tv_nsec != b.modified.tv_nsec) return a.modified.tv_nsec < b.modified.tv_nsec;
    return a.path < b.path;
}

} // namespace

bool KwFileDirExists(const KwFilePath& path)
{
    const QString folder = FolderForm(path);
    return !folder.isEmpty() && KwFilePath(folder).IsRealDirPath();
}

bool KwFileCreateDir(const KwFilePath& path, KwStatus* status)
{
    const QString folder = FolderForm(path);
    if (!InitFileWork(status, KwFilePath(folder))) return false;
    const QString item = KwPathWithoutTrailingSlash(folder);
    struct stat info;
    if (::stat(item.toUtf8().constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return DoneFileWork(status, 0);

    if (LStat(item, &info) && !S_ISDIR(info.st_mode)) {
        // Something else stands where the folder belongs: only in the application's own folders may
        // it make way; a file of the user's is never removed to make a folder.
        if (KwFilePath(item).IsExternalPath()) return FailFileWork(status, ENOTDIR);
        if (::unlink(item.toUtf8().constData()) != 0) return FailFileWork(status, errno);
    }
    return EndFileWork(status, KwFileMakeFolders(folder));
}

bool KwFileEnsureDirExists(const KwFilePath& path, KwStatus* status)
{
    return KwFileCreateDir(KwFilePath(path.GetPathNSDirs()), status);
}

bool KwFileDeleteDir(const KwFilePath& path, KwStatus* status)
{
    const QString folder = FolderForm(path);
    if (!InitFileWork(status, KwFilePath(folder))) return false;
    struct stat info;
    if (!LStat(KwPathWithoutTrailingSlash(folder), &info)) return DoneFileWork(status, 0);
    const int error = RemoveItem(folder);
    // Removal errors without a code of their own count as the status's own code.
    return error != 0 ? FailFileWork(status, error) : DoneFileWork(status, 0);
}

int KwFileEnumerateDir(const KwFilePath& folder, const KwFileDirVisitor& visitor, KwStatus* status)
{
    if (!InitFileWork(status, folder)) return 0;
    if (!folder.IsRealDirPath()) {
        FailFileWork(status, KW_ERR_BAD_PATH);
        return -1;
    }

    // The whole listing comes first, so that a listing error is reported before any entry is handed
    // over. Symbolic links to folders are entries of their own and never descended into.
    const QString base = KwPathWithoutTrailingSlash(folder.GetQString());
    const std::filesystem::path root = NativePath(base);
    std::vector<QString> entries;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::none, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        entries.push_back(FromNative(it->path().lexically_relative(root)));
    if (error) {
        FailFileWork(status, error.value());
        return -1;
    }

    int visited = 0;
    if (visitor) {
        const QString prefix = base == QLatin1String("/") ? base : base + QLatin1Char('/');
        for (const QString& entry : entries) {
            bool stop = false;
            visitor(KwFilePath(prefix + entry), stop);
            if (stop) break;
            ++visited;
        }
    } else {
        visited = static_cast<int>(entries.size());
    }
    DoneFileWork(status, 0);
    return visited;
}

KwStr KwFileCleanTempDir(long long limitMB, const std::function<void()>& /*callback*/, KwStatus* /*status*/)
{
    const bool unset = limitMB == KW_UNSET_INT;
    const long long limit = unset ? kDefaultCleanLimitMB : limitMB;
    const QString folder = OwnTempFolder();
    std::vector<TempEntry> entries = folder.isEmpty() ? std::vector<TempEntry>() : ListTempEntries(folder);

    long long total = 0;
    for (const TempEntry& entry : entries) total += entry.size;
    const int counted = static_cast<int>(entries.size());
    const KwStr report =
        counted == 0 ? KwStr("No temporary files use no file space!\n\nHINT: to free even more space, go to "
                             "<<Import > Delete Media>> and delete unused photos/videos there.")
                     : KwStr("%s of file space is used by\n%d temporary file(s).", KwStrFormatDataSize(total),
                             counted);

    const bool within = limit < 0 || static_cast<double>(total) / kMB <= static_cast<double>(limit);
    if (within && !unset) return report;
    const long long deletionLimit = within ? 0 : limit;

    // The oldest go first: the newest entries are the work in progress (an export, a drop being
    // staged).
    std::sort(entries.begin(), entries.end(), OlderThan);
    int deleted = 0;
    long long freed = 0;
    for (const TempEntry& entry : entries) {
        if (entry.size == 0) continue;
        std::error_code error;
        const auto removed = std::filesystem::remove_all(NativePath(entry.path), error);
        if (error || removed == 0) continue; // in use or gone meanwhile: the next one
        ++deleted;
        freed += entry.size;
        total -= entry.size;
        if (deletionLimit != 0 && static_cast<double>(total) / kMB <= static_cast<double>(deletionLimit))
            break;
    }
    return KwStr("Temporary files deleted: %d of %d.\nSpace freed: %s.", deleted, counted,
                 KwStrFormatDataSize(freed));
}

long long KwFileGetFreeDiskSpace(const KwFilePath& /*path*/, KwStr* text)
{
    if (text) *text = KwStr();
    const QString documents = KwFilePath::GetDocsPath().GetQString();
    struct statvfs info;
    if (documents.isEmpty() || ::statvfs(documents.toUtf8().constData(), &info) != 0) return -1;
    const long long free = static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
    if (text) *text = KwStrFormatDataSize(free);
    return free;
}
