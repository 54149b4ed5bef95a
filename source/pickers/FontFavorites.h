#pragma once

#include "core/KwFilePath.h"

#include <QtCore/QStringList>

class FontCatalogue;

// The user's favourite font families of the font page, in list order, kept in "Fonts.ini" in the caches
// folder: section "FONTS", "numFavorites" (the count, "%d") and "favorite_%03d" (entry i, from 0).
// Names compare exactly; the list normally holds no duplicates (adding removes an equal entry first),
// but a file may bring some and they stay. Main thread.
class FontFavorites
{
public:
    // A file larger than this is not a file the page wrote: it is left unread (no favourites).
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    QStringList names;

    // "Fonts.ini" in the caches folder.
    static KwFilePath GetIniPath();
    // Replaces the list by the file's entries that name a family of the catalogue. A missing, unreadable,
    // oversized or non-regular file gives no favourites, a malformed one the entries read before the
    // fault; a count larger than the file could hold reads only the entries it can.
    void LoadFavorites(const FontCatalogue& catalogue, const KwFilePath& path = GetIniPath());
    // Writes the whole list, safely (a failed save leaves the old file whole).
    bool SaveFavorites(const KwFilePath& path = GetIniPath()) const;

    bool IsFavorite(const QString& name) const;
    // Removes the first equal entry and answers false, or appends the name and answers true. No write.
    bool ToggleFavorite(const QString& name);
    // Removes the first equal entry; true when there was one. No write.
    bool RemoveFavorite(const QString& name);
    // Moves or inserts the name at the front and writes the file. An empty name changes nothing.
    bool AddSelectedFontToFavorites(const QString& name, const KwFilePath& path = GetIniPath());
};
