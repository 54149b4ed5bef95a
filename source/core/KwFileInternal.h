#pragma once

// Helpers shared by the files of KwFile (items and their bytes, folders); not for other code.

#include <QtCore/QString>

struct stat;

namespace KwFileInternal {

// lstat of a path; false for an empty path or when the item cannot be stat'ed (errno is set).
bool LStat(const QString& path, struct stat* info);
// Removes an item (a folder with its contents; a symbolic link itself, even when named with a trailing
// slash); 0 or errno.
int RemoveItem(const QString& path);

} // namespace KwFileInternal
