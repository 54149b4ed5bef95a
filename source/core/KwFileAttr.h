#pragma once

#include "KwFilePath.h"
#include "KwStr.h"

class KwStatus;

// Attributes of files and folders: dates, sizes, invisibility, backup exclusion and extended
// attributes. Every function but the extended-attribute ones follows the protocol of the file layer
// (KwFile.h) with an optional status as last argument.
//
// Dates are seconds since 2001-01-01 00:00:00 UTC; 0 means no date. Date letters (any case; -1 and
// the unset value mean 'M'): 'A' last access, 'C' creation (read where the file system records it,
// never set), 'M' and any other letter last modification.
// Sizes are byte counts, -1 on failure. Size letters (any case; -1 and the unset value mean 'F'): 'F'
// and any other letter the content's size, 'D' the space allocated on disk, 'T' the total space
// allocated.

// Sets the date; false for the creation date, which Linux cannot set (the status is then untouched).
[[nodiscard]] bool KwFileSetDate(const KwFilePath& path, double seconds, int letter,
                                 KwStatus* status = nullptr);
// The date, 0 on failure or when the file system records none; *text, when given, receives it as
// display text (emptied first).
double KwFileGetDate(const KwFilePath& path, int letter, KwStr* text = nullptr, KwStatus* status = nullptr);
// The size of the open file; the descriptor's offset is left where it was. -1 on failure.
long long KwFileGetSize(int fd, KwStatus* status = nullptr);
// The size of the file, or for a folder the sum over every entry below it (subfolder entries count
// with the size the file system gives for them; symbolic links are not followed). *text, when given,
// receives it as display text. -1 on failure.
long long KwFileGetSize(const KwFilePath& path, int letter, KwStr* text = nullptr,
                        KwStatus* status = nullptr);
// Invisibility in the file browser and exclusion from backups have no meaning on Linux: both answer
// whether the item exists (KwFileBeAutoBackupped leaves the status untouched for a missing path).
[[nodiscard]] bool KwFileBeInvisible(const KwFilePath& path, bool hidden, KwStatus* status = nullptr);
[[nodiscard]] bool KwFileBeAutoBackupped(const KwFilePath& path, bool backedUp, KwStatus* status = nullptr);

// Extended attributes, in the "user." namespace of Linux (the name is given without it). Values are
// texts of at most 131071 bytes. The file system may refuse them; the result alone tells.
// Sets the attribute to the value's bytes (no NUL; an empty value gives an empty attribute).
[[nodiscard]] bool KwFileSetExAttr(const KwFilePath& path, const KwStr& name, const KwStr& value);
// Reads up to maxCount attributes in list order into the caller's arrays (of at least maxCount
// entries); the number of pairs read. A value that cannot be read ends the walk, its name stored.
int KwFileGetExAttrs(const KwFilePath& path, int maxCount, KwStr* names, KwStr* values);
// True when the file carries the named attribute and, when value is given, the attribute holds
// exactly that text.
bool KwFileHasExAttr(const KwFilePath& path, const KwStr& name, const char* value = nullptr);
