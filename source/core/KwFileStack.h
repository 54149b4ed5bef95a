#pragma once

#include "KwFilePath.h"

class KwStatus;

// Numbered backups: a file keeps copies of its earlier states in a backup folder beside it, named
// after the file's whole name with "'s" appended ("/x/notes.ini's/"). Copy k is "<base>.<k>.<ext>"
// with k written in at least four digits ("notes.0001.ini"; a file without extension gives names
// ending in "."). Copy 1 is the newest state; only numbers 1 to 512 are recognised and other files in
// the folder are ignored. The count of a stack is its highest copy number; gaps may occur.
//
// The stack lives only on disk and is read anew by each call; it assumes one writer per file at a
// time (the watermark store pushes from its save queue). Push, pop and delete follow the protocol of
// the file layer (KwFile.h) with a local status when none is given.

// Index -1: the backup folder (ending in "/"); index i >= 0: the path of copy number i + 1.
// INVALID_FILE_PATH for an empty path.
KwFilePath KwFileStackPath(const KwFilePath& path, int index);
// True when the path lies inside a backup folder: a folder of its folder part, or one above, has a
// name ending in "'s". The last component of the path itself is not tested (a backup folder written
// without a trailing "/" is not inside one; written with it, it is).
bool KwFileIsStackPath(const KwFilePath& path);
// The stack's count (its highest copy number); 0 when the file or its backup folder is missing. When
// the file exists the outs start from the file itself and take in every copy: the total size of the
// file and its copies, the oldest and the newest modification dates (seconds since 2001). Outs are
// left as they were for a missing file.
int KwFileStackCount(const KwFilePath& path, long long* totalSize = nullptr, double* oldestDate = nullptr,
                     double* newestDate = nullptr);
// Pushes the file as the new copy 1: the copies up to depth + 1 move up by one number, higher ones
// are deleted, so at most depth + 2 copies remain. A file equal to copy 1 pushes nothing and gives
// false. A depth of 0 or less, or the unset value, means 8. True when a new copy 1 was made.
[[nodiscard]] bool KwFileStackPush(const KwFilePath& path, int depth = 8, KwStatus* status = nullptr);
// Removes copy number n; the copies above it move down by one number (gaps move with them). Popping
// the highest copy removes that copy only, and the backup folder when nothing else is left in it.
// False when n is not a copy number of the stack (1 to the count) or a step fails.
[[nodiscard]] bool KwFileStackPop(const KwFilePath& path, int n, KwStatus* status = nullptr);
// Copies copy number index + 1 over the file (with its modification date), when that copy exists.
// The status is not consulted: the restore reports through its result-less form only.
void KwFileStackRestore(const KwFilePath& path, int index, KwStatus* status = nullptr);
// Deletes the file's backup folder with all its copies; true when no backup folder remains.
[[nodiscard]] bool KwFileStackDelete(const KwFilePath& path, KwStatus* status = nullptr);

// Undo and redo on the stack. The caller owns an undo position: 0 when the file is in its newest
// recorded state, after an undo step the number of the restored copy, after a redo step one below it.
//
// Before a change: drops the states that an undo to the position left behind (copies below the
// position), renumbering the position's copy as copy 1 and resetting the position to 0, then pushes
// the file with the depth (0 or less, or the unset value: 32). The push's result.
[[nodiscard]] bool KwFileUndoPrepare(const KwFilePath& path, int* position = nullptr, int depth = 32);
// One undo (undo true) or redo step: restores the next copy that differs from the file, passing over
// equal ones, and moves the position. False when the position or the count rules the step out (a
// negative position, undo at or beyond the count, redo from 0, or no position and redo or an empty
// stack); else true, also when nothing was restored.
[[nodiscard]] bool KwFileUndoExecute(const KwFilePath& path, int* position, bool undo);
