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
bool KwFileCreateDir(const KwFilePath& path, KwStatus* status = nullptr);
// KwFileCreateDir of the path's folder part (the path itself when it ends in "/", else its parent).
bool KwFileEnsureDirExists(const KwFilePath& path, KwStatus* status = nullptr);
// Removes whatever is at the path's folder form, a folder with all its contents (a symbolic link is
// removed itself, never followed); true when nothing remains, also when nothing was there.
bool KwFileDeleteDir(const KwFilePath& path, KwStatus* status = nullptr);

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
