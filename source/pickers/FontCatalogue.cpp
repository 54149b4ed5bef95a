/*
 * Forwards the font page's family queries to gSystemFonts, or to a catalogue installed in its
 * place, and builds the style checks and the search on top of those queries. The shared checks
 * call only the virtual methods, so they work the same for either catalogue. Callers reach the
 * current one through GetFontCatalogue.
 */
#include "FontCatalogue.h"

#include <algorithm>

namespace {

// The system catalogue as the font page sees it.
class SystemFontCatalogue final : public FontCatalogue
{
public:
    int GetFamilyCount() const override { return gSystemFonts.GetFamilyCount(); }
    QString GetFamilyName(int index) const override { return gSystemFonts.GetFamilyName(index); }
    int GetFamilyIndex(const QString& name) const override { return gSystemFonts.GetFamilyIndex(name); }
    KwFontFamily GetFamily(int index) const override { return gSystemFonts.GetFamily(index); }
    bool DoesFamilyMatchKeyword(int index, const QString& text) override
    {
        return gSystemFonts.DoesFamilyMatchKeyword(index, text);
    }
    QFont CreateFont(int index, float size, const char* letters) const override
    {
        return gSystemFonts.CreateFont(index, size, letters);
    }
    QFont GetFamilyDisplayFont(int index) override { return gSystemFonts.GetFamilyDisplayFont(index); }
    QString GetFamilySampleText(int index) const override { return gSystemFonts.GetFamilySampleText(index); }
    QString GetDefaultSampleText() const override { return gSystemFonts.GetDefaultSampleText(); }
    QString GetFamilyInfoText(int index, bool bold, bool italic) const override
    {
        return gSystemFonts.GetFamilyInfoText(index, bold, italic);
    }
};

FontCatalogue* installedCatalogue = nullptr;

} // namespace

bool FontCatalogue::HasBold(int index) const
{
    const KwFontFamily family = GetFamily(index);
    return !family.boldFace.isNull() || !family.boldItalicFace.isNull();
}

bool FontCatalogue::HasItalic(int index) const
{
    const KwFontFamily family = GetFamily(index);
    return !family.italicFace.isNull() || !family.boldItalicFace.isNull();
}

bool FontCatalogue::FilterFont(int index, const QString& text)
{
    if (text.isEmpty()) return true;
    if (GetFamilyName(index).contains(text, Qt::CaseInsensitive)) return true;
    // Reached only when the name itself does not contain the text, so a name match skips the
    // keyword lookup.
    return DoesFamilyMatchKeyword(index, text);
}

std::vector<int> FontCatalogue::FilterFonts(const QString& text, const QStringList* favorites)
{
    std::vector<int> rows;
    // A null pointer lists the whole catalogue, but an empty favourites list gives no rows.
    if (favorites) {
        rows.reserve(size_t(favorites->size()));
        for (const QString& name : *favorites) {
            const int index = GetFamilyIndex(name);
            // Favourites resolving to 4, -1 and 1 give rows 4, 1 under an empty text; a name
            // listed twice gives two rows.
            if (index >= 0 && FilterFont(index, text)) rows.push_back(index);
        }
        return rows;
    }
    const int count = GetFamilyCount();
    // A negative count cast to size_t would ask for a huge reservation.
    rows.reserve(size_t(std::max(count, 0)));
    for (int index = 0; index < count; ++index)
        if (FilterFont(index, text)) rows.push_back(index);
    return rows;
}

FontCatalogue& GetFontCatalogue()
{
    static SystemFontCatalogue system;
    // The pointer is read on each call, so a reference kept from before a switch still names the
    // previous catalogue.
    return installedCatalogue ? *installedCatalogue : system;
}

void SetFontCatalogue(FontCatalogue* catalogue)
{
    installedCatalogue = catalogue;
}
