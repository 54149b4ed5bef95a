/*
 * Stands in for the font catalogue in tests, holding its families in a plain list that Add fills.
 * A family's position in that list is the index the other methods take, and GetFamilyIndex turns a
 * name into it. Lookups check the index first and give an empty result when it is out of range,
 * while CreateFont needs no entry at all.
 */
#pragma once

#include "pickers/FontCatalogue.h"

#include <QtCore/QStringList>

#include <vector>

// A font catalogue of made-up families, each with the faces it is given and keywords of its own; every
// family draws with the test machine's DejaVu fonts. Names are found ignoring case.
class FakeFontCatalogue : public FontCatalogue
{
public:
    struct Family
    {
        QString name;
        bool regular = true, bold = false, italic = false, boldItalic = false;
        QStringList keywords; // upper-case; a keyword matches when the search text begins it
    };
    std::vector<Family> families;

    // The regular flag comes last, so a family without a regular face must spell out every
    // argument before it.
    void Add(const QString& name, bool bold = true, bool italic = true, bool boldItalic = true,
             QStringList keywords = {}, bool regular = true)
    {
        families.push_back({name, regular, bold, italic, boldItalic, std::move(keywords)});
    }
    int GetFamilyCount() const override { return int(families.size()); }
    QString GetFamilyName(int index) const override
    {
        return Valid(index) ? families[size_t(index)].name : QString();
    }
    int GetFamilyIndex(const QString& name) const override
    {
        // Duplicate names are allowed; the first one added wins.
        for (size_t i = 0; i < families.size(); ++i)
            if (families[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    KwFontFamily GetFamily(int index) const override
    {
        KwFontFamily family;
        if (!Valid(index)) return family;
        const Family& f = families[size_t(index)];
        family.name = f.name;
        // Face names drop the spaces: "My Sans" in bold becomes "MySans-Bold".
        const QString base = QString(f.name).remove(QLatin1Char(' '));
        if (f.regular) family.regularFace = base + QStringLiteral("-Regular");
        if (f.bold) family.boldFace = base + QStringLiteral("-Bold");
        if (f.italic) family.italicFace = base + QStringLiteral("-Italic");
        if (f.boldItalic) family.boldItalicFace = base + QStringLiteral("-BoldItalic");
        return family;
    }
    bool DoesFamilyMatchKeyword(int index, const QString& text) override
    {
        // Every string contains the empty string, so without this check an empty search would
        // match all families.
        if (!Valid(index) || text.isEmpty()) return false;
        const QString upper = text.toUpper();
        if (families[size_t(index)].name.toUpper().contains(upper)) return true;
        // Unlike the name, which matches anywhere, a keyword must start with the text: "SERIF" is
        // found by "ser" but not by "rif".
        for (const QString& keyword : families[size_t(index)].keywords)
            if (keyword.startsWith(upper)) return true;
        return false;
    }
    QFont CreateFont(int index, float size, const char* letters) const override
    {
        // Parity picks the typeface, so neighbouring families look different.
        QFont font(index % 2 ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
        // Qt requires a point size above zero.
        font.setPointSizeF(size > 0 ? size : 13);
        const QByteArray l(letters ? letters : "");
        // "BI" sets both styles; "R" or null sets neither.
        font.setBold(l.contains('B'));
        font.setItalic(l.contains('I'));
        return font;
    }
    QFont GetFamilyDisplayFont(int index) override { return CreateFont(index, 17, "R"); }
    QString GetFamilySampleText(int) const override { return QString(); }
    QString GetDefaultSampleText() const override
    {
        return QStringLiteral("The Quick Brown Fox Jumped Over a Lazy Dog. 1234567890?!");
    }
    QString GetFamilyInfoText(int index, bool, bool) const override
    {
        return QStringLiteral("Family %1").arg(GetFamilyName(index));
    }

private:
    bool Valid(int index) const { return index >= 0 && index < int(families.size()); }
};
