#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

// Helpers that the picked-media set's files share.

// The folder that holds the file of a URL, with a trailing "/"; empty for no local file.
QString KwMedia_ParentFolderOf(const QUrl& url);

// True for a folder strictly inside the temporary folder's "Imported/" folder: the only folders that
// removing an item may delete.
bool KwMedia_IsItemImportFolder(const QString& folder);

// The temporary folder's "Imported/" folder, cleaned, with a trailing "/".
QString KwMedia_ImportRoot();

// The name made one safe folder-name component (no "/", no control characters at its ends) and cut at
// a character boundary so that reserve more bytes still fit in 255; empty when nothing usable is left
// (an empty name, "." or "..").
QString KwMedia_SafeFolderName(const QString& name, int reserve = 0);
