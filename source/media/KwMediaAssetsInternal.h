#pragma once

#include <QtCore/QByteArray>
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

// The name made one safe folder-name component (no "/", no control characters at its ends, no leading
// dots, which would hide it) and cut at a character boundary so that reserve more bytes still fit in 255;
// empty when nothing usable is left (an empty name, "." or "..").
QString KwMedia_SafeFolderName(const QString& name, int reserve = 0);

// The path of a file URL as the file system's bytes, also where they are no UTF-8 (a name that Linux
// allows, written by another system); empty for a URL that is no local file.
QByteArray KwMedia_LocalPathBytes(const QUrl& url);

// The file URL of a path given as the file system's bytes: the bytes that are no UTF-8 travel
// percent-encoded, so that KwMedia_LocalPathBytes gives them back.
QUrl KwMedia_UrlOfPathBytes(const QByteArray& path);

// A name of the file system as text: its UTF-8, or, for bytes that are no UTF-8, each byte as the
// Latin-1 character it is (the likeliest reading of such names, and one that loses no byte).
QString KwMedia_NameOfBytes(const QByteArray& name);

// The folder of its own that the import made for the item's copy (Imported/_NAME/ directly inside
// the temporary folder's "Imported/"), cleaned, with a trailing "/"; empty when the item's file lies
// anywhere else.
QString KwMedia_ItemImportFolderOf(const QUrl& url);

// The localised message of the key with the name put in place of its "%@". Other "%" signs of the
// message (the "%APP_NAME" keyword of display texts) and of the name stay as they are.
QString KwMedia_MessageWithName(const char* key, const QString& name);
