#pragma once

#include "core/KwFilePath.h"

#include <array>

class KwIniFile;

// The user's favourite colours of the colour page (25 favoriteSlots, one per swatch of the grid) with the
// page's two settings, the colour model and the hexadecimal boxes, all kept in "PickColorPanel.ini" in the
// settings folder: a section "FAVORITE COLOR #n" per slot (n 1..25; keys r, g, b 0..255 and x, in use),
// then "SETTINGS" (colorModel 0 RGB or 1 HSL, hex). A missing slot is an empty white one. Main thread.
class ColorFavorites
{
public:
    struct Slot
    {
        int r = 255, g = 255, b = 255;
        bool inUse = false;
        bool operator==(const Slot& other) const = default;
    };
    static constexpr int kSlots = 25;
    // A file larger than this is not a file the page wrote: it is left unread (defaults).
    static constexpr qint64 kMaxFileBytes = 64 * 1024;

    std::array<Slot, kSlots> favoriteSlots{};
    int colorModel = 0;
    bool hex = false;

    // The file: "PickColorPanel.ini" in the settings folder.
    static KwFilePath FilePath();
    // Reads the file (defaults for a missing, unreadable, malformed, oversized or non-regular one).
    void Load(const KwFilePath& path = FilePath());
    void LoadFrom(KwIniFile& ini);
    // Writes the 25 slot sections then SETTINGS, safely (a failed save leaves the old file whole).
    [[nodiscard]] bool Save(const KwFilePath& path = FilePath()) const;
    void SaveTo(KwIniFile& ini) const;

    bool AnyInUse() const;
    // The slot (in use) that holds the colour (whole steps 0..255), or -1.
    int FindColor(int r, int g, int b) const;
    // Adds a colour (components 0..255 rounded): the slot that already holds it, else the first empty
    // one, else slot 0 is overwritten. Answers the slot.
    int Add(float r, float g, float b);
    // A tap on slot i while the favourites are edited: a slot that holds the colour empties, any other
    // takes it (components cut to whole steps). True when the slot was emptied.
    bool Tap(int index, float r, float g, float b);
};
