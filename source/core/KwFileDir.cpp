#include "KwFileDir.h"

#include "KwFile.h"
#include "KwStatus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

QString WithoutTrailingSlash(const QString& path)
{
    qsizetype n = path.size();
    while (n > 1 && path[n - 1] == QLatin1Char('/')) --n;
    return path.left(n);
}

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

bool LStat(const QString& path, struct stat* info)
{
    return !path.isEmpty() && ::lstat(path.toUtf8().constData(), info) == 0;
}

// Removes an item, a folder with its contents; a symbolic link is removed itself. 0 or errno.
int RemoveItem(const QString& path)
{
    std::error_code error;
    std::filesystem::remove_all(NativePath(WithoutTrailingSlash(path)), error);
    return error.value();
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
    const QString item = WithoutTrailingSlash(folder);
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
    if (!LStat(WithoutTrailingSlash(folder), &info)) return DoneFileWork(status, 0);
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
    const QString base = WithoutTrailingSlash(folder.GetQString());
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
