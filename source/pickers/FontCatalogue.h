#pragma once

#include "imaging/KwSystemFonts.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <vector>

// The font families the font page lists: by default the system catalogue (gSystemFonts); a test or a
// benchmark may put a catalogue of its own in its place. Families are addressed by index, 0 to the
// family count - 1. Main thread only.
class FontCatalogue
{
public:
    virtual ~FontCatalogue() = default;

    virtual int GetFamilyCount() const = 0;
    // The family name; the empty text for an index out of range.
    virtual QString GetFamilyName(int index) const = 0;
    // The family of a family or face name (ignoring case), or -1.
    virtual int GetFamilyIndex(const QString& name) const = 0;
    // The family with its faces (an empty record for an index out of range).
    virtual KwFontFamily GetFamily(int index) const = 0;
    // True when the text, as a keyword, matches the family (name, style trait or language).
    virtual bool DoesFamilyMatchKeyword(int index, const QString& text) = 0;
    // The family's face for the style letters ("R", "B", "I", "BI") at the size.
    virtual QFont CreateFont(int index, float size, const char* letters) const = 0;
    // The font in which a list shows the family's name.
    virtual QFont GetFamilyDisplayFont(int index) = 0;
    // The sample text the family declares; null when none.
    virtual QString GetFamilySampleText(int index) const = 0;
    virtual QString GetDefaultSampleText() const = 0;
    // A description of the family's face for the style; may be empty.
    virtual QString GetFamilyInfoText(int index, bool bold, bool italic) const = 0;

    // Bold can be shown with a bold or a bold-italic face; italic with an italic or a bold-italic face.
    bool HasBold(int index) const;
    bool HasItalic(int index) const;

    // Whether the family passes the search text: an empty text, a name that contains the whole text
    // ignoring case, or the catalogue's keyword test.
    bool FilterFont(int index, const QString& text);
    // The rows of the family list: with favourites, the favourites in their order that name a family
    // (unknown names skipped); without, every family in catalogue order; each kept when it passes the
    // text.
    std::vector<int> FilterFonts(const QString& text, const QStringList* favorites);
};

// The catalogue the font page uses: the one set last, else the system's.
FontCatalogue& GetFontCatalogue();
// Puts a catalogue in place of the system's (null: the system's again). The caller keeps it alive.
void SetFontCatalogue(FontCatalogue* catalogue);
