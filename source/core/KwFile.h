#pragma once

#include "KwFilePath.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/types.h>

class KwStatus;
struct stat;

// The file layer: free functions that open, read, write, close, load, save, move, copy and delete
// files. Each takes an optional KwStatus* as its last argument; its boolean (or size) result is
// authoritative, and the status adds the error domain and code, the related file and the time spent.
//
// Protocol shared by every file function: each begins a unit of work "File system I/O" on its path
// (or descriptor), refuses with code 2 when the status already holds a failure or the path is not
// usable (KwFileIsUsablePath; so a chain of calls on one status stops at its first failure), and on
// failure closes the
// descriptor that the status records for the chain (the related value "<FILE-ACCESS-ID>"), exactly once.
// Failures carry the errno of the failed system call, 5 for a short transfer and -1 when there
// is no code of their own. A status set to throw on error throws when the failure is recorded, before
// the recorded descriptor is closed: the handler closes it (KwStatus::GetRelatedFile).
//
// Descriptors are opened with an exclusive advisory lock (flock, never blocking); an open that meets
// a locked file, or fails otherwise, is tried 3 times with a 0.5 s wait after each failure, during
// which the calling thread's event loop keeps turning.

// True when the file layer acts on the path: it is not empty (KwFilePath::IsPathEmpty), not
// INVALID_FILE_PATH, holds no NUL character, and its last component is neither "." nor "..". Any other
// name that Linux allows is accepted, whatever it holds (" \ ? % * | < >, invisible formatting
// characters): files that the user brings work whatever their names. KwFilePath::IsValidPath is the
// stricter rule for the names that the system makes itself.
bool KwFileIsUsablePath(const KwFilePath& path);

// True when a file exists at the path's text, or a folder when foldersCount is set.
bool KwFileExists(const KwFilePath& path, bool foldersCount = false);

// Opens the resolved path read-only, locked. *fd is the descriptor, or -1 on failure. Opens inside
// the temporary folder do not follow a symbolic link.
[[nodiscard]] bool KwFileOpenToRead(const KwFilePath& path, int* fd, KwStatus* status = nullptr);
// Deletes whatever is at the path (with KwFileDelete, numbered backups included), then creates a new
// file (mode 0666 less the umask, never through a symbolic link) and opens it write-only, locked.
[[nodiscard]] bool KwFileOpenToWrite(const KwFilePath& path, int* fd, KwStatus* status = nullptr);
// Reads or writes exactly count bytes, looping over partial transfers and interruptions; anything
// less is a failure (code 5 when the system reported no error). With the status's related boolean
// "AUTO-FLUSH" set, each complete write is flushed to the disk.
[[nodiscard]] bool KwFileRead(int fd, void* buffer, long long count, KwStatus* status = nullptr);
[[nodiscard]] bool KwFileWrite(int fd, const void* bytes, long long count, KwStatus* status = nullptr);
// Closes the descriptor; -1 gives true and leaves the status untouched.
[[nodiscard]] bool KwFileClose(int fd, KwStatus* status = nullptr);

// Loads the file into the caller's buffer of size bytes: the buffer is zeroed, then holds the first
// size - 1 bytes at most, so it always ends in a NUL byte. The result is the file's whole size (which
// may exceed size - 1), 0 on failure and for an empty file.
int KwFileLoad(const KwFilePath& path, void* buffer, int size, KwStatus* status = nullptr);
// Loads the file into a new block of its size plus 32 bytes (released with free), whose first 4
// bytes and the 4 bytes after the content are zero. The result is the file's size, 0 on failure and
// for an empty file. On a failure recorded in the status the block is freed and *block set to null;
// without a status a block may stay with the caller, who frees it whenever *block is not null.
int KwFileLoad(const KwFilePath& path, void** block, KwStatus* status = nullptr);
template <class T>
int KwFileLoad(const KwFilePath& path, T** block, KwStatus* status = nullptr)
{
    void* raw = nullptr;
    const int size = KwFileLoad(path, &raw, status);
    *block = static_cast<T*>(raw);
    return size;
}

// Saves the bytes safely: they are written to a new temporary file named after the target
// ("<name>.XXXXXX.temp") in the target's folder, flushed to the disk, and renamed over the target.
// The target is never removed first: after any failure or crash it holds its old content or the new
// one, whole. An existing target keeps its mode (and its owner where the process may set it); a new
// one gets 0666 less the umask. A count of 0 saves an empty file. The temporary file is removed after
// a failure; those that a killed process left beside the target are removed at its next save (a save
// in progress holds a lock on its temporary file, which keeps it). Through a symbolic link the file it
// points to is saved (beside that file); the link stays a link.
[[nodiscard]] bool KwFileSave(const KwFilePath& path, const void* bytes, long long count,
                              KwStatus* status = nullptr);

// Moves a file or folder. A destination that is a folder path (ends in "/" or names an existing
// folder) receives the source's name inside it; a destination without folder part stays in the
// source's folder. A file replaces the destination atomically (a folder replaces a destination
// folder); across file systems the item is copied, then the source removed.
[[nodiscard]] bool KwFileMove(const KwFilePath& from, const KwFilePath& to, KwStatus* status = nullptr);
// Copies a file or folder (with its contents), keeping the modification and access dates. The
// destination's folder is created. A file copied to a folder path (ends in "/" or names an existing
// folder) goes inside it under its own name, as KwFileMove does; a folder copied onto an existing
// folder adds its contents to it. A file replaces a destination file atomically; an existing folder is
// never removed. A copy onto itself (the same path ignoring case) is refused.
[[nodiscard]] bool KwFileCopy(const KwFilePath& from, const KwFilePath& to, KwStatus* status = nullptr);
// Removes the item at the path (a folder with its contents) and its numbered backups. True when
// removed or when nothing was there (the status is then untouched). A path written as a folder
// ("/") that names a file, or the reverse, is refused.
[[nodiscard]] bool KwFileDelete(const KwFilePath& path, KwStatus* status = nullptr);
// KwFileDelete when the path is usable and something exists at it; otherwise true, status untouched.
[[nodiscard]] bool KwFileEnsureDeleted(const KwFilePath& path, KwStatus* status = nullptr);
// Copies the file into the temporary folder's subpath (created when missing) under its own name,
// replacing an older copy; the copy's path, or INVALID_FILE_PATH.
KwFilePath KwFileMakeTempCopy(const KwFilePath& path, const KwStr& tempSubpath, KwStatus* status = nullptr);
// True when both files have the same non-zero size and the same bytes. A status holding a job
// (asyncResultJob) asks for the comparison of equal-sized files to run on the serial queue "KwFiles":
// the call then answers false at once, and the task ends the status's unit with "<RESULT>" (KW_KEY_RESULT)
// holding the answer and calls the job once with the status; the status must outlive the task. Files that
// cannot be equal (missing, empty, of different sizes) call the job the same way with "<RESULT>" false.
bool KwFilesAreEqual(const KwFilePath& path, const KwFilePath& other, KwStatus* status = nullptr);

// The form of a path for writing: the clean text (no "//"), an existing folder ending in "/", a bare
// name joined to the Documents folder. Unlike KwFilePath::GetFinalPath it never turns the path into
// another existing file (a case variant or a bundle resource).
QString KwFileWritePath(const KwFilePath& path);

// The protocol for the file functions of the library.
// Begins a unit on a path. Refused (code 2, false) when the status already failed or the path is not
// usable (KwFileIsUsablePath; without a status too: false); else the unit "File system I/O" begins
// with the path as related file, and the answer is true.
bool InitFileWork(KwStatus* status, const KwFilePath& path);
// Begins a unit on the descriptor's path and records the descriptor as the unit's descriptor.
bool InitFileWork(KwStatus* status, int fd);
// Ends the unit as failed; always false. A code of 0, -1 or the unset value stands for the status's
// own code, and -1 when it has none. Then the recorded descriptor is closed.
bool FailFileWork(KwStatus* status, int code);
// Ends the unit by the code (-1 or the unset value: the status's own code): non-zero as
// FailFileWork, false; 0 with success, true. No status: true.
bool DoneFileWork(KwStatus* status, int code);

// Ends the unit by an errno value: 0 with success (true), any other as FailFileWork (false). Unlike
// DoneFileWork the result holds without a status too.
bool EndFileWork(KwStatus* status, int error);

// Creates the folder and its missing parents with the mode (less the umask); 0 or the errno of the
// failure (ENOTDIR when a file stands in the way). Existing folders are left as they are.
int KwFileMakeFolders(const QString& path, mode_t mode = 0777);

// Copies every byte of the open file `in`, from where it stands, into a new file at `target` (never one
// that exists, never through a link), with the access and modification dates of `info`; 0 or errno. A
// failed copy leaves nothing at the target. The copy is not flushed to the disk (it is a working copy,
// never the only one); the kernel copies the bytes where the file systems let it.
[[nodiscard]] int KwFileCopyIntoNewFile(int in, const struct stat& info, const QByteArray& target);
