#include "KwFileStack.h"

#include "KwDefs.h"
#include "KwFile.h"
#include "KwFileAttr.h"
#include "KwFileDir.h"
#include "KwStatus.h"

#include <algorithm>

namespace {

constexpr int kHighestCopy = 512;
constexpr int kDefaultPushDepth = 8;
constexpr int kDefaultUndoDepth = 32;

QString WithoutTrailingSlash(const QString& path)
{
    qsizetype n = path.size();
    while (n > 1 && path[n - 1] == QLatin1Char('/')) --n;
    return path.left(n);
}

KwFilePath CopyPath(const KwFilePath& path, int number)
{
    return KwFileStackPath(path, number - 1);
}

bool CopyExists(const KwFilePath& path, int number)
{
    return KwFileExists(CopyPath(path, number), true);
}

// The copy number of an entry of the backup folder: the leading digits after the last "." of its
// name without extension (a "." that starts the name does not count); 0 when there are none.
int CopyNumber(const KwFilePath& entry)
{
    const QString name = entry.GetPathNameSansExtNSString();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name[dot - 1] == QLatin1Char('\\')) return 0;
    long long number = 0;
    for (qsizetype i = dot + 1; i < name.size() && name[i] >= QLatin1Char('0') && name[i] <= QLatin1Char('9');
         ++i) {
        number = number * 10 + (name[i].unicode() - '0');
        if (number > kHighestCopy) return 0;
    }
    return static_cast<int>(number);
}

} // namespace

KwFilePath KwFileStackPath(const KwFilePath& path, int index)
{
    if (path.IsPathEmpty()) return INVALID_FILE_PATH;
    // The written form: no "//", a bare name in Documents, a folder named without its "/".
    const KwFilePath file(WithoutTrailingSlash(KwFileWritePath(path)));
    const QString name = file.GetPathNameNSString();
    const QString folder = file.GetPathNSDirs() + name + QLatin1String("'s/");
    if (index < 0) return KwFilePath(folder);

    const QString base = file.GetPathNameSansExtNSString();
    const QString ext = base.size() < name.size() ? name.mid(base.size() + 1) : QString();
    return KwFilePath(QStringLiteral("%1%2.%3.%4")
                          .arg(folder, base)
                          .arg(static_cast<long long>(index) + 1, 4, 10, QLatin1Char('0'))
                          .arg(ext));
}

bool KwFileIsStackPath(const KwFilePath& path)
{
    KwFilePath folder(path.GetPathNSDirs());
    while (!folder.IsEmpty()) {
        if (folder.HasPathNameSuffix(KwStr("'s"))) return true;
        folder = KwFilePath(folder.GetPathParentDirs());
    }
    return false;
}

int KwFileStackCount(const KwFilePath& path, long long* totalSize, double* oldestDate, double* newestDate)
{
    if (!KwFileExists(path)) return 0;
    if (totalSize) *totalSize = KwFileGetSize(path, 'F');
    if (oldestDate || newestDate) {
        const double date = KwFileGetDate(path, 'M');
        if (oldestDate) *oldestDate = date;
        if (newestDate) *newestDate = date;
    }

    const KwFilePath folder = KwFileStackPath(path, -1);
    if (!KwFileDirExists(folder)) return 0;
    int highest = 0;
    KwFileEnumerateDir(folder, [&](const KwFilePath& entry, bool&) {
        const int number = CopyNumber(entry);
        if (number < 1 || number > kHighestCopy) return;
        // Only the copies' own names count: not the temporary file of a copy that a killed process
        // left ("notes.0001.ini.Ab12Cd.temp"), nor other names that happen to hold a number.
        if (entry.GetQString() != CopyPath(path, number).GetQString()) return;
        highest = std::max(highest, number);
        // Copies are files; a folder's size would count its contents a second time.
        if (totalSize && !entry.IsRealDirPath()) {
            KwStatus status;
            const long long size = KwFileGetSize(entry, 'F', nullptr, &status);
            if (size >= 0 && status.IsSuccess()) *totalSize += size;
        }
        if (oldestDate || newestDate) {
            KwStatus status;
            const double date = KwFileGetDate(entry, 'M', nullptr, &status);
            if (date != 0 && status.IsSuccess()) {
                if (oldestDate) *oldestDate = std::min(*oldestDate, date);
                if (newestDate) *newestDate = std::max(*newestDate, date);
            }
        }
    });
    return highest;
}

bool KwFileStackPush(const KwFilePath& path, int depth, KwStatus* status)
{
    KwStatus local;
    if (!status) status = &local;
    if (depth <= 0 || depth == KW_UNSET_INT) depth = kDefaultPushDepth;
    // Copies above the highest recognised number would be lost to the stack.
    depth = std::min(depth, kHighestCopy - 2);
    if (!InitFileWork(status, path)) return false;
    const KwFilePath folder = KwFileStackPath(path, -1);
    if (!KwFileDirExists(folder) && !KwFileCreateDir(folder, status)) return false;

    status->BeginToWork(KwStr());
    const int count = KwFileStackCount(path);
    if (count > 0 && KwFilesAreEqual(path, CopyPath(path, 1))) {
        DoneFileWork(status, 0);
        return false; // nothing new to keep
    }
    for (int k = count; k >= 1; --k) {
        if (k > depth + 1) {
            (void)KwFileDelete(CopyPath(path, k)); // a copy beyond the depth that stays is dropped later
            continue;
        }
        if (!CopyExists(path, k)) continue; // a gap moves up with the copies
        if (!KwFileMove(CopyPath(path, k), CopyPath(path, k + 1), status)) return false;
        status->BeginToWork(KwStr());
    }
    return KwFileCopy(path, CopyPath(path, 1), status);
}

bool KwFileStackPop(const KwFilePath& path, int n, KwStatus* status)
{
    KwStatus local;
    if (!status) status = &local;
    const int count = KwFileStackCount(path);
    if (n < 1 || n > count) return false;
    if (!InitFileWork(status, path)) return false;

    for (int i = n; i < count; ++i) {
        // Copy i + 1 takes number i; when it is missing, the gap moves down instead.
        const bool moved = CopyExists(path, i + 1)
                               ? KwFileMove(CopyPath(path, i + 1), CopyPath(path, i), status)
                               : KwFileDelete(CopyPath(path, i), status);
        if (!moved) return false;
        status->BeginToWork(KwStr());
    }
    if (n < count) return DoneFileWork(status, 0);

    // The highest copy goes alone: the copies below it stay, and the folder goes only when empty.
    if (!KwFileDelete(CopyPath(path, count), status)) return false;
    status->BeginToWork(KwStr());
    const KwFilePath folder = KwFileStackPath(path, -1);
    if (KwFileDirExists(folder) && KwFileEnumerateDir(folder) == 0) return KwFileDeleteDir(folder, status);
    return DoneFileWork(status, 0);
}

void KwFileStackRestore(const KwFilePath& path, int index, KwStatus* /*status*/)
{
    KwStatus own;
    if (index < 0 || !InitFileWork(&own, path)) return;
    const KwFilePath copy = KwFileStackPath(path, index);
    // A failed copy is recorded in own and ends the work as failed.
    if (KwFileExists(copy, true)) static_cast<void>(KwFileCopy(copy, path, &own));
}

bool KwFileStackDelete(const KwFilePath& path, KwStatus* status)
{
    const KwFilePath folder = KwFileStackPath(path, -1);
    if (!KwFileExists(path) || !KwFileDirExists(folder)) return true;
    KwStatus local;
    if (!status) status = &local;
    if (!InitFileWork(status, path)) return false;
    if (!KwFileDirExists(folder)) return DoneFileWork(status, 0);
    return KwFileDeleteDir(folder, status);
}

bool KwFileUndoPrepare(const KwFilePath& path, int* position, int depth)
{
    if (depth <= 0 || depth == KW_UNSET_INT) depth = kDefaultUndoDepth;
    if (position && *position > 1) {
        const int p = *position;
        const int count = KwFileStackCount(path);
        if (count >= p) {
            // Copy p becomes copy 1, the older ones follow; the newer states that the undo left
            // behind are dropped, gaps included.
            for (int i = 0; i <= count - p; ++i) {
                const KwFilePath from = CopyPath(path, p + i);
                const KwFilePath to = CopyPath(path, i + 1);
                if (!KwFileExists(from, true)) {
                    (void)KwFileDelete(to); // the move onto it below reports a copy that stays
                    continue;
                }
                if (!KwFileMove(from, to) && KwFileExists(from, true)) return false;
            }
            for (int k = count - p + 2; k <= p - 1; ++k)
                (void)KwFileDelete(CopyPath(path, k)); // a copy left over is replaced by a later move
        }
        *position = 0;
    }
    return KwFileStackPush(path, depth);
}

bool KwFileUndoExecute(const KwFilePath& path, int* position, bool undo)
{
    if (!position) {
        if (!undo || KwFileStackCount(path) < 1) return false;
        for (int k = 1; k <= kHighestCopy && CopyExists(path, k); ++k) {
            if (KwFilesAreEqual(CopyPath(path, k), path)) continue;
            KwFileStackRestore(path, k - 1);
            break;
        }
        return true;
    }

    int p = *position;
    if (p < 0) return false;
    const int count = KwFileStackCount(path);
    if (undo) {
        if (p >= count) return false;
        for (int k = p + 1; k <= count && CopyExists(path, k); ++k) {
            p = k;
            if (KwFilesAreEqual(CopyPath(path, k), path)) continue;
            KwFileStackRestore(path, k - 1);
            break;
        }
    } else {
        if (p < 1) return false;
        while (p >= 1) {
            --p;
            if (!CopyExists(path, p + 1)) break;
            if (KwFilesAreEqual(CopyPath(path, p + 1), path)) continue;
            KwFileStackRestore(path, p);
            break;
        }
    }
    *position = p;
    return true;
}
