/*
 * Digests a font face's raw OpenType tables into one value: style traits, weight and width
 * classes, slant, glyph count, and the name table, which is kept whole. The QFont reader resolves
 * the face and hands over to the QRawFont one; names are looked up later, on request, in the kept
 * bytes. Numbers pass through bounds-checked big-endian readers, and each metric table has its own
 * length test, so a missing one leaves its own fields at their defaults. The weight and width
 * scales are derived from the stored classes at each call.
 */
#include "KwFontTables.h"

#include <QtGui/QFont>
#include <QtGui/QRawFont>

#include <algorithm>
#include <cstdint>

namespace {

// Big-endian readers that answer 0 past the end of the table.
unsigned ReadU16(const QByteArray& t, qsizetype at)
{
    if (at < 0 || at + 2 > t.size()) return 0;
    return (unsigned(uint8_t(t[at])) << 8) | unsigned(uint8_t(t[at + 1]));
}

int ReadS16(const QByteArray& t, qsizetype at)
{
    return int(int16_t(uint16_t(ReadU16(t, at))));
}

uint32_t ReadU32(const QByteArray& t, qsizetype at)
{
    return (uint32_t(ReadU16(t, at)) << 16) | uint32_t(ReadU16(t, at + 2));
}

QString DecodeName(const QByteArray& table, qsizetype start, unsigned length, unsigned platform)
{
    if (start < 0 || start + qsizetype(length) > table.size()) return QString();
    if (platform == 1) { // Macintosh Roman: its ASCII part is what names hold
        QString text;
        for (unsigned i = 0; i < length; ++i) text.append(QChar(uchar(table[start + i])));
        return text;
    }
    QString text;
    text.reserve(length / 2);
    // Other platforms hold big-endian UTF-16; an odd last byte is dropped, so a length of 5 gives
    // two code units.
    for (unsigned i = 0; i + 1 < length; i += 2) text.append(QChar(char16_t(ReadU16(table, start + i))));
    return text;
}

} // namespace

KwFontTables KwFontTables::Read(const QFont& font)
{
    return Read(QRawFont::fromFont(font));
}

KwFontTables KwFontTables::Read(const QRawFont& raw)
{
    KwFontTables tables;
    if (!raw.isValid()) return tables;
    tables.valid = true;
    tables.nameTable = raw.fontTable("name");

    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray post = raw.fontTable("post");
    const QByteArray maxp = raw.fontTable("maxp");
    const QByteArray head = raw.fontTable("head");

    unsigned traits = 0;
    // 64 bytes reach just past the last field read here, the two bytes at 62.
    if (os2.size() >= 64) {
        tables.weightClass = int(ReadU16(os2, 4));
        tables.widthClass = int(ReadU16(os2, 6));
        // The class is the high byte of this field, cut to four bits: 0x0803 gives 8, which sets
        // 0x80000000 in the traits.
        const unsigned familyClass = (unsigned(ReadS16(os2, 30)) >> 8) & 0xF;
        const unsigned selection = ReadU16(os2, 62);
        // Bit 0 is italic and bit 9 oblique; both count as italic.
        if (selection & 0x1 || selection & 0x200) traits |= TRAIT_ITALIC;
        if (selection & 0x20) traits |= TRAIT_BOLD;
        if (tables.widthClass > 5) traits |= TRAIT_EXPANDED;
        if (tables.widthClass > 0 && tables.widthClass < 5) traits |= TRAIT_CONDENSED;
        traits |= familyClass << 28;
    }
    // These style bits are added to those of OS/2, so either table is enough to make a face bold
    // or italic.
    if (head.size() >= 46) {
        const unsigned macStyle = ReadU16(head, 44);
        if (macStyle & 0x1) traits |= TRAIT_BOLD;
        if (macStyle & 0x2) traits |= TRAIT_ITALIC;
    }
    if (post.size() >= 16) {
        // A signed 16.16 fixed-point number: 0xFFF40000 is -786432, and divided by 65536 gives -12
        // degrees.
        tables.slantAngle = double(int32_t(ReadU32(post, 4))) / 65536.0;
        if (ReadU32(post, 12) != 0) traits |= TRAIT_MONOSPACE;
    }
    for (const char* colour : {"COLR", "CBDT", "sbix", "SVG "}) {
        if (!raw.fontTable(colour).isEmpty()) {
            traits |= TRAIT_COLOR_GLYPHS;
            break;
        }
    }
    if (maxp.size() >= 6) tables.glyphCount = int(ReadU16(maxp, 4));
    tables.traits = traits;
    return tables;
}

QString KwFontTables::GetName(int nameId) const
{
    return GetName(nameTable, nameId);
}

QString KwFontTables::GetName(const QByteArray& table, int nameId)
{
    const unsigned count = ReadU16(table, 2);
    const qsizetype storage = ReadU16(table, 4);
    // Ranks: 0 English Windows, 1 other Windows or Unicode, 2 Macintosh Roman.
    int bestRank = 3;
    qsizetype bestStart = -1;
    unsigned bestLength = 0, bestPlatform = 0;
    for (unsigned i = 0; i < count; ++i) {
        const qsizetype rec = 6 + qsizetype(i) * 12;
        // A table cut short ends the search, but the best record found so far still counts.
        if (rec + 12 > table.size()) break;
        if (int(ReadU16(table, rec + 6)) != nameId) continue;
        const unsigned platform = ReadU16(table, rec);
        const unsigned encoding = ReadU16(table, rec + 2);
        const unsigned language = ReadU16(table, rec + 4);
        int rank = 3;
        if (platform == 3 && (encoding == 1 || encoding == 10))
            rank = language == 0x409 ? 0 : 1;
        else if (platform == 0)
            rank = 1;
        else if (platform == 1 && encoding == 0)
            rank = 2;
        // Equal ranks keep the earlier record.
        if (rank >= bestRank) continue;
        bestRank = rank;
        // The record's offset counts from the string storage, not from the start of the table.
        bestStart = storage + ReadU16(table, rec + 10);
        bestLength = ReadU16(table, rec + 8);
        bestPlatform = platform;
    }
    if (bestStart < 0) return QString();
    return DecodeName(table, bestStart, bestLength, bestPlatform);
}

double KwFontTables::GetWeightTrait() const
{
    if (weightClass <= 0) return 0;
    // The usual weights of the 100 to 900 classes on the -1 to 1 scale.
    static const double steps[] = {-0.8, -0.6, -0.4, 0.0, 0.23, 0.3, 0.4, 0.56, 0.62};
    // The class becomes a position among the nine steps, with values between them interpolated:
    // 350 gives 2.5, halfway from -0.4 to 0.0, so -0.2.
    const double at = std::clamp((double(weightClass) - 100.0) / 100.0, 0.0, 8.0);
    const int low = int(at);
    // The last step has no successor to interpolate towards.
    if (low >= 8) return steps[8];
    return steps[low] + (steps[low + 1] - steps[low]) * (at - low);
}

double KwFontTables::GetWidthTrait() const
{
    if (widthClass <= 0) return 0;
    // Class 5 is normal width: 3 gives -0.5 and 9 gives 1.
    return std::clamp((double(widthClass) - 5.0) / 4.0, -1.0, 1.0);
}
