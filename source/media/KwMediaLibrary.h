#pragma once

#include "core/KwFilePath.h"
#include "core/KwStr.h"

// The photo library of a Linux desktop: a folder (the user's Pictures folder) whose files are the
// library's items and whose sub-folders are its albums. An item is named by its id, the path of its
// file relative to the library's root ("Holidays/IMG_0001.jpg"); ids never leave the root.
class KwMediaLibrary
{
public:
    // The library's root folder, ending in "/": the folder set by SetRootPath, else the user's
    // Pictures folder (xdg-user-dirs), else ~/Pictures. Not created.
    static KwFilePath GetRootPath();
    // Replaces the root (an empty path restores the default); for tests and the settings.
    static void SetRootPath(const KwFilePath& root);

    // The file of an item: the root joined with the id, when the id is a relative path without "."
    // or ".." components and names a regular file inside the root. Empty otherwise.
    static KwFilePath GetItemPath(const KwStr& id);
    // The id of a file inside the root (also through symbolic links of the root itself); empty for
    // any other path.
    static KwStr GetItemId(const KwFilePath& path);
};
