/*
 * Keeps a fixed set of colour slots and two page settings in memory and moves them to and from an
 * ini file. Load() and Save() deal with the file and pass the ini object to LoadFrom() and
 * SaveTo(), which must agree on section and key names. Values from the file are forced into range
 * by Byte(), colours handed to Add() and Tap() by Finite(). Nothing here saves by itself: after a
 * change the caller has to call Save().
 */
#include "ColorFavorites.h"

#include "core/KwIniFile.h"
#include "core/KwPrint.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Slots hold whole numbers, so in effect only an equal component matches: 128 does, 128.5 does
// not.
constexpr float kEqual = 0.0000013f;

bool Same(const ColorFavorites::Slot& slot, float r, float g, float b)
{
    return std::fabs(slot.r - r) < kEqual && std::fabs(slot.g - g) < kEqual && std::fabs(slot.b - b) < kEqual;
}

// Brings a number from the file into range: 12.9 gives 12, 300 gives 255, and infinity or NaN
// gives the default 255.
int Byte(double value)
{
    if (!std::isfinite(value)) return 255;
    return int(std::clamp(std::trunc(value), 0.0, 255.0));
}

// Infinity and NaN become 0. The range also keeps the later conversions to int well defined.
float Finite(float c)
{
    return std::isfinite(c) ? std::clamp(c, 0.f, 255.f) : 0.f;
}

} // namespace

KwFilePath ColorFavorites::FilePath()
{
    // Only the folder is taken from this path; the file's own name has no leading dot.
    const QString settings = KwFilePath::GetSettingsPath(KwStr(".PickColorPanel.ini")).GetQString();
    return KwFilePath(QFileInfo(settings).dir().filePath(QStringLiteral("PickColorPanel.ini")));
}

void ColorFavorites::Load(const KwFilePath& path)
{
    *this = ColorFavorites();
    const QFileInfo info(path.GetQString());
    // Only a regular file of a plausible size is read: a pipe would block and a huge file is not ours.
    if (!info.exists() || !info.isFile() || info.size() > kMaxFileBytes) {
        if (info.exists())
            KwPrint("The colour favourites file %@ is not a file the page wrote; defaults used", path);
        return;
    }
    KwIniFile ini;
    if (!ini.Load(path)) return;
    LoadFrom(ini);
}

void ColorFavorites::LoadFrom(KwIniFile& ini)
{
    for (int i = 0; i < kSlots; ++i) {
        const std::string section = KwFormat("FAVORITE COLOR #%d", i + 1);
        Slot& slot = favoriteSlots[size_t(i)];
        slot.r = Byte(ini.GetFloat(section.c_str(), "r", 255));
        slot.g = Byte(ini.GetFloat(section.c_str(), "g", 255));
        slot.b = Byte(ini.GetFloat(section.c_str(), "b", 255));
        slot.inUse = ini.GetBool(section.c_str(), "x", false);
    }
    colorModel = int(ini.GetFloat("SETTINGS", "colorModel", 0)) == 1 ? 1 : 0;
    hex = ini.GetBool("SETTINGS", "hex", false);
}

bool ColorFavorites::Save(const KwFilePath& path) const
{
    KwIniFile ini;
    SaveTo(ini);
    return ini.Save(path);
}

void ColorFavorites::SaveTo(KwIniFile& ini) const
{
    for (int i = 0; i < kSlots; ++i) {
        const std::string section = KwFormat("FAVORITE COLOR #%d", i + 1);
        const Slot& slot = favoriteSlots[size_t(i)];
        ini.SetStr(section.c_str(), "r", KwFormat("%.14g", double(slot.r)).c_str());
        ini.SetStr(section.c_str(), "g", KwFormat("%.14g", double(slot.g)).c_str());
        ini.SetStr(section.c_str(), "b", KwFormat("%.14g", double(slot.b)).c_str());
        ini.SetStr(section.c_str(), "x", slot.inUse ? "true" : "false");
    }
    ini.SetStr("SETTINGS", "colorModel", KwFormat("%d", colorModel == 1 ? 1 : 0).c_str());
    ini.SetStr("SETTINGS", "hex", hex ? "true" : "false");
}

bool ColorFavorites::AnyInUse() const
{
    return std::any_of(favoriteSlots.begin(), favoriteSlots.end(), [](const Slot& s) { return s.inUse; });
}

int ColorFavorites::FindColor(int r, int g, int b) const
{
    for (int i = 0; i < kSlots; ++i)
        if (favoriteSlots[size_t(i)].inUse && Same(favoriteSlots[size_t(i)], float(r), float(g), float(b)))
            return i;
    return -1;
}

int ColorFavorites::Add(float r, float g, float b)
{
    r = Finite(r), g = Finite(g), b = Finite(b);
    int index = -1;
    // A slot that already holds the colour is sought first; otherwise an earlier empty slot would
    // take it a second time.
    for (int i = 0; i < kSlots && index < 0; ++i)
        if (favoriteSlots[size_t(i)].inUse && Same(favoriteSlots[size_t(i)], r, g, b)) index = i;
    for (int i = 0; i < kSlots && index < 0; ++i)
        if (!favoriteSlots[size_t(i)].inUse) index = i;
    if (index < 0) index = 0;
    favoriteSlots[size_t(index)] = Slot{int(std::lround(r)), int(std::lround(g)), int(std::lround(b)), true};
    return index;
}

bool ColorFavorites::Tap(int index, float r, float g, float b)
{
    if (index < 0 || index >= kSlots) return false;
    r = Finite(r), g = Finite(g), b = Finite(b);
    Slot& slot = favoriteSlots[size_t(index)];
    if (slot.inUse && Same(slot, r, g, b)) {
        // Only the mark goes; r, g and b stay, and SaveTo() still writes them.
        slot.inUse = false;
        return true;
    }
    // Cuts where Add() rounds: 127.6 becomes 127 here and 128 there.
    slot = Slot{int(r), int(g), int(b), true};
    return false;
}
