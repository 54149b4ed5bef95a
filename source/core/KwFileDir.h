#pragma once

#include "KwFilePath.h"
#include "KwStr.h"

#include <functional>

class KwStatus;

// Folders: test, create, ensure, delete and walk them. Every function but KwFileDirExists follows the
// protocol of the file layer (KwFile.h) with an optional status as last argument; the operations work
// on the folder form of the path (resolved, ending in "/").

// True when an existing folder is at the path's folder form.
bool KwFileDirExists(const KwFilePath& path);
// Creates the folder with its missing parents; true when the folder exists afterwards. A file that
// stands where the folder should be is removed first when it lies in one of the application's own
// folders (temporary, caches, shared data root, Documents); elsewhere the creation fails (ENOTDIR).
[[nodiscard]] bool KwFileCreateDir(const KwFilePath& path, KwStatus* status = nullptr);
// KwFileCreateDir of the path's folder part (the path itself when it ends in "/", else its parent).
[[nodiscard]] bool KwFileEnsureDirExists(const KwFilePath& path, KwStatus* status = nullptr);
// Removes whatever is at the path's folder form, a folder with all its contents (a symbolic link is
// removed itself, never followed); true when nothing remains, also when nothing was there.
[[nodiscard]] bool KwFileDeleteDir(const KwFilePath& path, KwStatus* status = nullptr);

// Called for each entry of a walk with the entry's path ("<folder>/<relative path>"); setting stop
// ends the walk.
using KwFileDirVisitor = std::function<void(const KwFilePath& entry, bool& stop)>;
// Walks every entry below the folder, files and folders, recursively; symbolic links are listed as
// entries but never followed. The result is the number of entries visited (without a visitor: the
// number of entries; when the visitor stops the walk: the entries handed over before the one that
// stopped it), -1 when the folder is missing or cannot be listed (code 2, or the listing's errno),
// 0 when the unit is refused.
int KwFileEnumerateDir(const KwFilePath& folder, const KwFileDirVisitor& visitor = nullptr,
                       KwStatus* status = nullptr);

// Measures and cleans the application's own temporary folder (KwFilePath::GetTempPath); nothing
// outside it is ever touched, and symbolic links in it are removed themselves, never followed.
// Numbered-backup folders (names ending in "'s") are left out of the measure and never removed, nor are
// entries of size 0. An entry's size is that of a file, or of a folder's contents.
// limit is in MB (2^20 bytes): a negative limit only reports the use; within the limit nothing is
// deleted, except with the unset value (KW_UNSET_INT, a limit of 64 MB) which then deletes every entry;
// over the limit the oldest entries (by modification date) are deleted until the rest is within it.
// The result is the report: the use ("<size> of file space is used by\n<n> temporary file(s).") when
// nothing was to be deleted, else what was deleted ("Temporary files deleted: <n> of <m>.\nSpace freed:
// <size>."). The callback and the status are accepted for the callers' sake and not consulted.
KwStr KwFileCleanTempDir(long long limitMB, const std::function<void()>& callback = nullptr,
                         KwStatus* status = nullptr);
// The free space, in bytes, of the file system that holds the application's Documents folder; -1
// when it cannot be read. *text, when given, receives it as display text. The path is not consulted.
long long KwFileGetFreeDiskSpace(const KwFilePath& path = KwFilePath(), KwStr* text = nullptr);
