#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QFont;
class QRawFont;

// What the font catalogue reads from a face's own OpenType tables ("name", "OS/2", "post", "maxp",
// "head" and the colour tables). Every reader is bounded by the table's length: a short or damaged
// table gives the defaults (empty names, 0 values).
struct KwFontTables
{
    // Symbolic traits, in the bit values the catalogue reports.
    enum : unsigned
    {
        TRAIT_ITALIC = 0x1,
        TRAIT_BOLD = 0x2,
        TRAIT_EXPANDED = 0x20,
        TRAIT_CONDENSED = 0x40,
        TRAIT_MONOSPACE = 0x400,
        TRAIT_VERTICAL = 0x800,
        TRAIT_UI_OPTIMIZED = 0x1000,
        TRAIT_COLOR_GLYPHS = 0x2000,
        TRAIT_COMPOSITE = 0x4000,
        TRAIT_CLASS_MASK = 0xF0000000u, // the stylistic class in the top four bits
    };

    QByteArray nameTable;
    unsigned traits = 0;   // symbolic traits with the stylistic class
    int weightClass = 0;   // OS/2 usWeightClass (0: none)
    int widthClass = 0;    // OS/2 usWidthClass (0: none)
    double slantAngle = 0; // post italicAngle in degrees
    int glyphCount = 0;    // maxp numGlyphs
    bool valid = false;    // the face could be loaded

    // Reads the tables of the face a font uses.
    static KwFontTables Read(const QFont& font);
    static KwFontTables Read(const QRawFont& rawFont);

    // The name of an id (0 copyright, 1 family, 2 subfamily, 3 unique name, 4 full name, 5 version,
    // 6 PostScript name, 7 trademark, 8 manufacturer, 9 designer, 10 description, 11 vendor URL,
    // 12 designer URL, 13 licence, 14 licence URL, 16 typographic family, 17 typographic subfamily,
    // 19 sample text, 20 PostScript CID name): the English Windows entry when there is one, else
    // another Unicode entry, else the Macintosh Roman one; null when the table has none.
    QString GetName(int nameId) const;
    static QString GetName(const QByteArray& nameTable, int nameId);

    // The stylistic class (0 to 15).
    int GetStylisticClass() const { return int(traits >> 28); }
    // The weight and width on the scale -1 to 1 (0 is regular, bold weight 0.4); 0 when not given.
    double GetWeightTrait() const;
    double GetWidthTrait() const;
};
