#include "FontFavorites.h"

#include "FontCatalogue.h"

#include "core/KwFormat.h"
#include "core/KwIniFile.h"
#include "core/KwPrint.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cstdlib>

namespace {

// The shortest line an entry can take in a file: "favorite_000=x" and a line end.
constexpr qint64 kShortestEntryBytes = 15;

} // namespace

KwFilePath FontFavorites::GetIniPath()
{
    return KwFilePath::GetCachePath(KwStr("Fonts.ini"));
}

void FontFavorites::LoadFavorites(const FontCatalogue& catalogue, const KwFilePath& path)
{
    names.clear();
    const QFileInfo info(path.GetQString());
    // Only a regular file of a plausible size is read: a pipe would block and a huge file is not ours.
    if (!info.exists()) return;
    if (!info.isFile() || info.size() > kMaxFileBytes) {
        KwPrint("The font favourites file %@ is not a file the page wrote; no favourites", path);
        return;
    }
    KwIniFile ini;
    (void)ini.Load(path); // a malformed file keeps what was read before the fault
    char count[256];
    ini.GetStr("FONTS", "numFavorites", count, sizeof count, "");
    if (!*count) return;
    const long long asked = std::atoll(count);
    if (asked <= 0) return;
    // A count beyond what the file can hold names keys that are not there.
    const long long entries = std::min<long long>(asked, info.size() / kShortestEntryBytes + 1);
    for (long long i = 0; i < entries; ++i) {
        const std::string key = KwFormat("favorite_%03d", int(i));
        const QString name = ini.GetNSStr("FONTS", key.c_str(), QString());
        if (!name.isEmpty() && catalogue.GetFamilyIndex(name) >= 0) names.append(name);
    }
}

bool FontFavorites::SaveFavorites(const KwFilePath& path) const
{
    KwIniFile ini;
    ini.SetStr("FONTS", "numFavorites", KwFormat("%d", int(names.size())).c_str());
    for (qsizetype i = 0; i < names.size(); ++i)
        ini.SetStr("FONTS", KwFormat("favorite_%03d", int(i)).c_str(), names[i].toUtf8().constData());
    return ini.Save(path);
}

bool FontFavorites::IsFavorite(const QString& name) const
{
    return names.contains(name, Qt::CaseSensitive);
}

bool FontFavorites::ToggleFavorite(const QString& name)
{
    if (RemoveFavorite(name)) return false;
    names.append(name);
    return true;
}

bool FontFavorites::RemoveFavorite(const QString& name)
{
    const qsizetype at = names.indexOf(name);
    if (at < 0) return false;
    names.removeAt(at);
    return true;
}

bool FontFavorites::AddSelectedFontToFavorites(const QString& name, const KwFilePath& path)
{
    // An empty name is no family: it would only come back as a blank entry.
    if (name.isEmpty()) return false;
    RemoveFavorite(name);
    names.prepend(name);
    return SaveFavorites(path);
}
