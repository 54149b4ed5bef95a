#include "KwFileAttr.h"

#include "KwDefs.h"
#include "KwFile.h"
#include "KwStatus.h"
#include "KwStrFormat.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kNameListSize = 4096;
constexpr size_t kValueSize = 131072;
constexpr char kUserNamespace[] = "user.";

int Upper(int letter)
{
    return letter >= 0 && letter <= 0x7F ? std::toupper(letter) : 0;
}

char DateLetter(int letter)
{
    if (letter == -1 || letter == KW_UNSET_INT) return 'M';
    const int upper = Upper(letter);
    return upper == 'A' || upper == 'C' ? static_cast<char>(upper) : 'M';
}

char SizeLetter(int letter)
{
    if (letter == -1 || letter == KW_UNSET_INT) return 'F';
    const int upper = Upper(letter);
    return upper == 'D' || upper == 'T' ? static_cast<char>(upper) : 'F';
}

double Seconds(long long sec, long long nsec)
{
    return static_cast<double>(sec) - kKwReferenceDateUnixSeconds + static_cast<double>(nsec) / 1e9;
}

long long SizeOf(const struct stat& info, char letter)
{
    // 'T' has nothing beyond the allocated blocks on Linux.
    return letter == 'F' ? static_cast<long long>(info.st_size)
                         : static_cast<long long>(info.st_blocks) * 512;
}

// Adds the sizes of every entry below the folder, not following symbolic links; 0 or errno.
int AddFolderSizes(const std::string& folder, char letter, long long* total)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return errno;
    int error = 0;
    errno = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::string path = folder + '/' + entry->d_name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) continue;
        *total += SizeOf(info, letter);
        if (S_ISDIR(info.st_mode)) error = AddFolderSizes(path, letter, total);
        if (error != 0) break;
        errno = 0;
    }
    if (error == 0 && errno != 0) error = errno;
    ::closedir(dir);
    return error;
}

std::string AttrName(const KwStr& name)
{
    return std::string(kUserNamespace) + (name.GetChars() ? name.GetChars() : "");
}

QByteArray PathBytes(const KwFilePath& path)
{
    return path.GetQString().toUtf8();
}

} // namespace

bool KwFileSetDate(const KwFilePath& path, double seconds, int letter, KwStatus* status)
{
    const char which = DateLetter(letter);
    if (which == 'C') return false;
    const KwFilePath target(KwFileWritePath(path));
    if (!InitFileWork(status, target)) return false;
    if (!std::isfinite(seconds)) return FailFileWork(status, EINVAL);
    const double unix = seconds + kKwReferenceDateUnixSeconds;
    const double whole = std::floor(unix);
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    times[which == 'A' ? 0 : 1] = {static_cast<time_t>(whole), static_cast<long>((unix - whole) * 1e9)};
    const int result = ::utimensat(AT_FDCWD, PathBytes(target).constData(), times, 0);
    return EndFileWork(status, result == 0 ? 0 : errno);
}

double KwFileGetDate(const KwFilePath& path, int letter, KwStr* text, KwStatus* status)
{
    const char which = DateLetter(letter);
    if (text) *text = KwStr();
    if (!InitFileWork(status, path)) return 0;
    struct statx info;
    const QByteArray resolved = path.GetFinalPath().toUtf8();
    if (::statx(AT_FDCWD, resolved.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        FailFileWork(status, errno);
        return 0;
    }
    double seconds = 0;
    if (which == 'A')
        seconds = Seconds(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    else if (which == 'M')
        seconds = Seconds(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    else if (info.stx_mask & STATX_BTIME)
        seconds = Seconds(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
    if (text && seconds != 0) *text = KwStrFormatDateTime(seconds); // 0 is no date, not "now"
    DoneFileWork(status, 0);
    return seconds;
}

long long KwFileGetSize(int fd, KwStatus* status)
{
    if (!InitFileWork(status, fd)) return -1;
    const off_t current = ::lseek(fd, 0, SEEK_CUR);
    const off_t end = current < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
    const bool back = end >= 0 && ::lseek(fd, current, SEEK_SET) >= 0;
    if (!back) {
        FailFileWork(status, errno);
        return -1;
    }
    DoneFileWork(status, 0);
    return end;
}

long long KwFileGetSize(const KwFilePath& path, int letter, KwStr* text, KwStatus* status)
{
    const char which = SizeLetter(letter);
    if (text) *text = KwStr();
    const KwFilePath resolved(path.GetFinalPath());
    if (!InitFileWork(status, resolved)) return -1;
    const QByteArray bytes = resolved.GetQString().toUtf8();
    long long size = 0;
    int error = 0;
    if (resolved.IsDirPath()) {
        std::string folder = bytes.toStdString();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        error = AddFolderSizes(folder, which, &size);
    } else {
        struct stat info;
        if (::stat(bytes.constData(), &info) == 0)
            size = SizeOf(info, which);
        else
            error = errno;
    }
    if (error != 0) {
        FailFileWork(status, error);
        return -1;
    }
    if (text) *text = KwStrFormatDataSize(size);
    DoneFileWork(status, 0);
    return size;
}

bool KwFileBeInvisible(const KwFilePath& path, bool hidden, KwStatus* status)
{
    (void)hidden;
    if (!InitFileWork(status, path)) return false;
    return EndFileWork(status, KwFileExists(path, true) ? 0 : ENOENT);
}

bool KwFileBeAutoBackupped(const KwFilePath& path, bool backedUp, KwStatus* status)
{
    (void)backedUp;
    if (!KwFileExists(path, true)) return false;
    if (!InitFileWork(status, path)) return false;
    return EndFileWork(status, 0);
}

bool KwFileSetExAttr(const KwFilePath& path, const KwStr& name, const KwStr& value)
{
    if (name.IsEmpty()) return false;
    const char* bytes = value.GetChars() ? value.GetChars() : "";
    return ::setxattr(PathBytes(path).constData(), AttrName(name).c_str(), bytes, std::strlen(bytes), 0) == 0;
}

int KwFileGetExAttrs(const KwFilePath& path, int maxCount, KwStr* names, KwStr* values)
{
    const QByteArray file = PathBytes(path);
    std::vector<char> list(kNameListSize, 0);
    const ssize_t length = ::listxattr(file.constData(), list.data(), kNameListSize - 1);
    if (length <= 0 || maxCount < 1 || !names || !values) return 0;
    std::vector<char> value(kValueSize, 0);
    int count = 0;
    const size_t prefix = std::strlen(kUserNamespace);
    for (const char* name = list.data(); name < list.data() + length && count < maxCount;
         name += std::strlen(name) + 1) {
        if (std::strncmp(name, kUserNamespace, prefix) != 0) continue;
        names[count] = KwStr(name + prefix);
        std::fill(value.begin(), value.end(), 0);
        const ssize_t read = ::getxattr(file.constData(), name, value.data(), kValueSize - 1);
        if (read < 0) return count;
        values[count] = KwStr(value.data());
        ++count;
    }
    return count;
}

bool KwFileHasExAttr(const KwFilePath& path, const KwStr& name, const char* value)
{
    if (name.IsEmpty()) return false;
    const QByteArray file = PathBytes(path);
    const std::string attr = AttrName(name);
    if (!value) return ::getxattr(file.constData(), attr.c_str(), nullptr, 0) >= 0;
    std::vector<char> stored(kValueSize, 0);
    if (::getxattr(file.constData(), attr.c_str(), stored.data(), kValueSize - 1) < 0) return false;
    return std::strcmp(stored.data(), value) == 0;
}
