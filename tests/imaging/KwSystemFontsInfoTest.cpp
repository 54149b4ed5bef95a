// Family descriptions and keyword search over the known font set (DejaVu and the bundled custom fonts).
#include "imaging/KwFontTables.h"
#include "imaging/KwSystemFonts.h"

#include "support/SystemFontsFixture.h"

#include <gtest/gtest.h>

#include <QtGui/QRawFont>

namespace {

// The fixture supplies the fonts object and Index, which turns a family name into the index the
// queries take. The test that needs languages not yet read creates its own KwSystemFonts instead.
class SystemFontsInfoTest : public SystemFontsFixture
{};

TEST_F(SystemFontsInfoTest, DescriptionListsNamesTraitsGlyphsAndLanguages)
{
    const QString text = fonts->GetFamilyInfoText(Index("DejaVu Sans"), false, false);
    ASSERT_FALSE(text.isNull());
    EXPECT_TRUE(text.startsWith(QStringLiteral("• Family: DejaVu Sans\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("• PostScript Name: DejaVuSans\n")));
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    // The text ends with a line break, so a plain split would yield an empty last part that fails
    // the bullet check.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(QStringLiteral("• "))) << line.toStdString();

    // The glyph count of the face's own maxp table, then only the supported languages.
    const QByteArray maxp =
        QRawFont::fromFont(fonts->CreateFont(QStringLiteral("DejaVu Sans"), 12, "R")).fontTable("maxp");
    // Bytes 4 and 5 are read next, so the table must have at least six.
    ASSERT_GE(maxp.size(), 6);
    // The count is stored high byte first, after a four-byte version. Bytes 0x18 and 0x6D, for
    // example, give 0x186D, which is 6253. The uchar casts stop bytes from 0x80 up from turning
    // negative where char is signed.
    const int glyphs = (uchar(maxp[4]) << 8) | uchar(maxp[5]);
    const QString glyphLine = QStringLiteral("• Number of Glyphs: %1\n").arg(glyphs);
    const qsizetype at = text.indexOf(glyphLine);
    ASSERT_GE(at, 0) << text.toStdString();
    // The tail starts right behind the glyph line, so the loop also proves that nothing but
    // language lines follows it.
    const QStringList tail = text.mid(at + glyphLine.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : tail)
        EXPECT_TRUE(line.startsWith(QStringLiteral("• Supports ")) && line.endsWith(QLatin1Char('.')))
            << line.toStdString();
    EXPECT_TRUE(tail.contains(QStringLiteral("• Supports English.")));
    EXPECT_TRUE(tail.contains(QStringLiteral("• Supports Russian.")));

    // The flags ask for bold and then italic. Comfortaa further down shows the order: it has a
    // bold face, yet false with true ends at its regular one.
    const QString boldItalic = fonts->GetFamilyInfoText(Index("DejaVu Sans"), true, true);
    EXPECT_TRUE(boldItalic.contains(QStringLiteral("• PostScript Name: DejaVuSans-BoldOblique\n")));
    // Searching for both lines as one string checks their order as well: Italic stands directly
    // before Bold.
    EXPECT_TRUE(
        boldItalic.contains(QStringLiteral("• <<Symbolic>> Trait: Italic\n• <<Symbolic>> Trait: Bold\n")));
    EXPECT_TRUE(boldItalic.contains(QStringLiteral("• <<Weight>> Trait: 0.4\n")));
    EXPECT_TRUE(boldItalic.contains(QStringLiteral("• Slant Angle: -11.0°\n")));

    EXPECT_TRUE(fonts->GetFamilyInfoText(Index("DejaVu Sans Mono"), false, false)
                    .contains(QStringLiteral("• <<Symbolic>> Trait: MonoSpace\n")));
    // A missing face falls back as the face choice does.
    EXPECT_TRUE(fonts->GetFamilyInfoText(Index("Comfortaa"), false, true)
                    .contains(QStringLiteral("• PostScript Name: Comfortaa-Regular\n")));

    // The first index on either side of the valid range, -1 and the family count, gives a null
    // text.
    EXPECT_TRUE(fonts->GetFamilyInfoText(-1, false, false).isNull());
    EXPECT_TRUE(fonts->GetFamilyInfoText(fonts->GetFamilyCount(), false, false).isNull());
}

TEST_F(SystemFontsInfoTest, SampleTexts)
{
    EXPECT_EQ(fonts->GetDefaultSampleText(),
              QStringLiteral("The Quick Brown Fox Jumped Over a Lazy Dog. 1234567890?!"));
    EXPECT_TRUE(fonts->GetFamilySampleText(Index("DejaVu Sans")).isNull()); // its fonts carry none
    EXPECT_TRUE(fonts->GetFamilySampleText(-1).isNull());
}

TEST_F(SystemFontsInfoTest, KeywordsMatchNamesTraitsAndLanguages)
{
    // Each row pairs a keyword with one family, and the false rows mark the limits. The start
    // "monos" is enough for the monospace trait, but "ital" does not find the italic one, which
    // takes the full word.
    struct Case
    {
        const char* keyword;
        const char* family;
        bool expected;
    } cases[] = {
        {"dejavu", "DejaVu Sans", true},     {"DÉJÀ", "DejaVu Serif", true}, // diacritics ignored
        {"monos", "DejaVu Sans Mono", true},                                 // the monospace trait
        {"monos", "DejaVu Sans", false},     {"bold", "Comfortaa", true},
        {"bold", "Quicksand", false}, // no bold face: its regular face is tested
        {"ital", "DejaVu Serif", false},     {"italic", "DejaVu Serif", true},
        {"russian", "DejaVu Sans", true},    {"Рус", "Comfortaa", true},
        {"cyrillic", "Quicksand", false},    {"latin", "DejaVu Sans", false}, // English and others
        {"serif", "Comfortaa", false},       {"script", "Comfortaa", false},
        {"sans", "DejaVu Serif", false},     {"xyz", "Comfortaa", false},
    };
    // The keywords include accented and Cyrillic letters, so they are decoded as UTF-8 before the
    // search.
    for (const Case& c : cases)
        EXPECT_EQ(fonts->DoesFamilyMatchKeyword(Index(c.family), QString::fromUtf8(c.keyword)), c.expected)
            << c.keyword << " / " << c.family;
    EXPECT_FALSE(fonts->DoesFamilyMatchKeyword(-1, QStringLiteral("dejavu")));
    EXPECT_FALSE(fonts->DoesFamilyMatchKeyword(fonts->GetFamilyCount(), QStringLiteral("dejavu")));
}

TEST_F(SystemFontsInfoTest, LanguagesAreReadOnlyWhenAskedAndOnce)
{
    // Languages stay stored in the family once they are read, so an object that other searches
    // have used could already hold them and spoil the checks below.
    KwSystemFonts own;
    own.Init(KwSystemFonts::INIT_NO_CUSTOM_FONTS, nullptr);
    const int serif = own.GetFamilyIndex(QStringLiteral("DejaVu Serif"));
    ASSERT_GE(serif, 0);
    // The family name already matches "serif", so the answer needs no languages and they stay
    // unread.
    EXPECT_TRUE(own.DoesFamilyMatchKeyword(serif, QStringLiteral("serif")));
    EXPECT_FALSE(own.GetFamily(serif).languages.has_value());
    // A miss alone does not cause the reading either: "qq" matches nothing and the languages are
    // still unset afterwards.
    EXPECT_FALSE(own.DoesFamilyMatchKeyword(serif, QStringLiteral("qq")));
    EXPECT_FALSE(own.GetFamily(serif).languages.has_value());
    // Neither the name nor a trait contains "greek", so this search has to read the languages, and
    // "el" is the code for Greek.
    EXPECT_TRUE(own.DoesFamilyMatchKeyword(serif, QStringLiteral("greek")));
    // The next line dereferences the optional, so the test must stop here if it is unset.
    ASSERT_TRUE(own.GetFamily(serif).languages.has_value());
    EXPECT_TRUE(own.GetFamily(serif).languages->contains(QStringLiteral("el")));
}

TEST(SystemFontsLanguageTest, LanguageRowsMatchByNameOrSearchWord)
{
    // Codes are passed in directly, so no font is involved. "latin" matches en, fr and de together
    // but fails once ru joins en, while "russian" needs only the one code. Codes match in either
    // case, as EN shows, and an empty list matches nothing.
    struct Case
    {
        QStringList codes;
        const char* keyword;
        bool expected;
    } cases[] = {
        {{"en", "fr", "de"}, "latin", true},
        {{"en", "fr", "de"}, "Roman", true},
        {{"en", "fr", "de"}, "english", true},
        {{"en", "ru"}, "latin", false},
        {{"en", "ru"}, "russian", true},
        {{"en", "ru"}, "cyr", true},
        {{"en", "ru"}, "Рус", true},
        {{"EN"}, "eng", true},
        {{"hi"}, "India", true},
        {{"ta"}, "indian", true},
        {{"en"}, "india", false},
        {{"sa"}, "sans", true},
        {{"zh"}, "中文", true},
        {{"ja"}, "jap", true},
        {{"ko"}, "japan", false},
        {{}, "English", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KwSystemFonts::DoLanguagesMatchKeyword(c.codes, QString::fromUtf8(c.keyword)), c.expected)
            << c.keyword << " / " << c.codes.join(QLatin1Char(',')).toStdString();
}

// A name table of its own: the English Windows entry wins over the Macintosh one, a Macintosh entry
// serves when it is the only one, and an entry that points past the table is not read.
TEST(FontTablesTest, NameTableEntriesAreChosenAndBounded)
{
    QByteArray table;
    // Numbers in a name table are stored high byte first, so 0x409 is appended as 04 09.
    const auto u16 = [&table](unsigned v) {
        table.append(char(v >> 8));
        table.append(char(v & 0xFF));
    };
    // The strings lie end to end: Mac at offset 0, Win in UTF-16 at 3 with six bytes, and Two at
    // 9, twelve bytes in all. The length 6 must be given, because the constructor would otherwise
    // stop at the leading zero byte.
    const QByteArray strings = QByteArray("Mac") + QByteArray("\0W\0i\0n", 6) + QByteArray("Two");
    u16(0);          // format
    u16(4);          // records
    // The header takes 6 bytes and each of the four records 12, so the strings begin at byte 54. A
    // further record would move this offset and the count above it.
    u16(6 + 4 * 12); // string storage
    // platform, encoding, language, name id, length, offset
    for (const unsigned r : {1u, 0u, 0u, 1u, 3u, 0u, 3u, 1u, 0x409u, 1u, 6u,   3u,
                             1u, 0u, 0u, 2u, 3u, 9u, 3u, 1u, 0x409u, 4u, 200u, 0u})
        u16(r);
    // Of the four records, two carry name 1, one for each platform, and one Macintosh record
    // carries name 2. The last claims 200 bytes for name 4, far more than the twelve appended
    // here.
    table.append(strings);
    EXPECT_EQ(KwFontTables::GetName(table, 1), QStringLiteral("Win"));
    EXPECT_EQ(KwFontTables::GetName(table, 2), QStringLiteral("Two"));
    EXPECT_TRUE(KwFontTables::GetName(table, 4).isNull());
    // Name 6 has no record at all, unlike name 4, whose record exists but cannot be read.
    EXPECT_TRUE(KwFontTables::GetName(table, 6).isNull());
    // Twenty bytes hold the header, one whole record and two bytes of the second, while the header
    // still announces four records and strings at byte 54.
    EXPECT_TRUE(KwFontTables::GetName(table.left(20), 1).isNull()); // cut inside the records
    EXPECT_TRUE(KwFontTables::GetName(QByteArray(), 1).isNull());
}

} // namespace
