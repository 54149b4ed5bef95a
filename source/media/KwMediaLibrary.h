#pragma once

#include "core/KwFilePath.h"
#include "core/KwStr.h"

#include <cstdint>
#include <functional>
#include <vector>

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

    // The media type of a file by its extension: 1 image, 2 video, 0 anything else.
    static int64_t GetMediaTypeOfName(const QString& fileName);
    // Decides whether an item of the media type (1 image, 2 video) and subtypes (none in a folder
    // library) is wanted.
    using ItemFilter = std::function<bool(int64_t mediaType, int64_t subtypes)>;
    // The ids of the photos and videos of an album (the id of a sub-folder; empty: the whole library,
    // every folder below the root) that the filter accepts (null: all of them), newest first by creation
    // date (else modification date), at most maxCount (0: no limit). Hidden files and folders are left
    // out and symbolic links of folders not followed; the walk visits at most 200,000 entries.
    static std::vector<KwStr> FetchItems(const KwStr& album, const ItemFilter& filter, int maxCount);
    // The folder of an album (a sub-folder's id), ending in "/"; empty when the id is not a relative path
    // inside the root or names no folder.
    static KwFilePath GetAlbumPath(const KwStr& album);
    // True when the root is a folder that the process may read and write.
    static bool IsWritable();
};
