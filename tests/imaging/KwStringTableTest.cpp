/*
 * Follows the string table from parsing a text, through layering the languages of a folder, to the
 * application's own texts. The first tests fill tables of their own with AddText, AddFile or
 * LoadFolder, while the last two depend on the resources installed with the application. Since a
 * lookup that finds nothing returns its key, presence is checked with Contains or by comparing the
 * result with the key.
 */
#include "imaging/KwStringTable.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "platform/PlatformBundle.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

namespace {

// ASSERT_TRUE returns from this helper only, which is why it must return void; the calling test
// goes on after a failure.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(KwStringTable, ParsesTheTableFormat)
{
    KwStringTable table;
    // Five keys survive: EXPORT > SUCCESS-01, KEY-2, EQ, EMPTY and TWICE, the last counted once
    // with its later text. The comment, the line without an equal sign, the empty key and the
    // value that is not valid UTF-8 add nothing.
    table.AddText("\xEF\xBB\xBF"
                  "# comment = not an entry\n"
                  "\n"
                  "EXPORT > SUCCESS-01 =  Saved %@.  \r\n"
                  "  KEY-2\t=\tTwo\\nLines\\tand \\\\n kept\n"
                  "no equal sign here\n"
                  " = empty key\n"
                  "BAD = \xFF\n"
                  "EQ = a = b\n"
                  "EMPTY =\n"
                  "TWICE = first\n"
                  "TWICE = second");
    EXPECT_EQ(table.Lookup("EXPORT > SUCCESS-01"), QStringLiteral("Saved %@."));
    // The parsed text holds two backslashes before the last n. They become one backslash, and the
    // n after it is not taken for a line break.
    EXPECT_EQ(table.Lookup("KEY-2"), QStringLiteral("Two\nLines\tand \\n kept"));
    // The first equal sign ends the key; later ones belong to the text.
    EXPECT_EQ(table.Lookup("EQ"), QStringLiteral("a = b"));
    // Contains is needed here because an entry may have an empty text and still count as present.
    EXPECT_TRUE(table.Contains("EMPTY"));
    EXPECT_EQ(table.Lookup("EMPTY"), QString());
    EXPECT_EQ(table.Lookup("TWICE"), QStringLiteral("second"));
    EXPECT_FALSE(table.Contains("BAD"));
    EXPECT_FALSE(table.Contains("# comment"));
    EXPECT_EQ(table.Count(), 5);
    // A missing key shows as the key itself.
    EXPECT_EQ(table.Lookup("NOPE > MISSING"), QStringLiteral("NOPE > MISSING"));
}

TEST(KwStringTable, PreferredLanguageFirstThenEnglish)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.filePath("en.strings"), "A = en-a\nB = en-b\nC = en-c\n");
    WriteFile(dir.filePath("de.strings"), "A = de-a\nB = de-b\n");
    WriteFile(dir.filePath("de_AT.strings"), "A = at-a\n");

    // The tag de-AT selects de_AT.strings first, then de.strings, then en.strings. A is in all
    // three and comes from the first, B from the second and C from the third. There is no file for
    // fr, and that does no harm.
    const KwStringTable table = KwStringTable::LoadFolder(dir.path(), {"de-AT", "fr"});
    EXPECT_EQ(table.Lookup("A"), QStringLiteral("at-a"));
    EXPECT_EQ(table.Lookup("B"), QStringLiteral("de-b"));
    EXPECT_EQ(table.Lookup("C"), QStringLiteral("en-c"));
    EXPECT_EQ(table.Lookup("D"), QStringLiteral("D"));

    const KwStringTable none = KwStringTable::LoadFolder(dir.filePath("missing"), {"en"});
    EXPECT_EQ(none.Count(), 0);
    EXPECT_FALSE(KwStringTable().AddFile(dir.filePath("missing.strings")));
}

TEST(KwStringTable, ApplicationTableAndCommonWords)
{
    EXPECT_EQ(COMMON_STR_OK, QStringLiteral("OK"));
    EXPECT_EQ(COMMON_STR_CANCEL, QStringLiteral("Cancel"));
    EXPECT_EQ(KwLocalize("NO-SUCH > KEY"), QStringLiteral("NO-SUCH > KEY"));
    EXPECT_FALSE(KwLocalize("KW-STATUS > ERROR-1").isEmpty());
    // A missing key comes back as itself and is not empty either, so this comparison is what
    // proves that a text was found.
    EXPECT_NE(KwLocalize("KW-STATUS > ERROR-1"), QStringLiteral("KW-STATUS > ERROR-1"));

    // Every one of the 65 words has a text in the English table, and the same object is kept.
    EXPECT_EQ(static_cast<int>(KwCommonWord::Count), 65);
    EXPECT_STREQ(KwCommonStrKey(KwCommonWord::ARRANGE), "COMMON_STR_ARRANGE");
    for (int i = 0; i < static_cast<int>(KwCommonWord::Count); ++i) {
        const auto word = static_cast<KwCommonWord>(i);
        EXPECT_TRUE(KwStringTable::Main().Contains(KwCommonStrKey(word))) << KwCommonStrKey(word);
        // Comparing addresses shows that both calls return a reference to one lasting object, not
        // to a fresh string.
        EXPECT_EQ(&KwCommonStr(word), &KwCommonStr(word));
    }
}

// The texts users read name no other operating system, its programs or its services (the keys may).
TEST(KwStringTable, TextsNameNoOtherSystem)
{
    const QString folder = PlatformBundle::ResourcesPath() + QStringLiteral("/strings");
    const QStringList tables = QDir(folder).entryList({QStringLiteral("*.strings")}, QDir::Files);
    // Without this check a wrong folder would pass, as the loop would have no table to search.
    ASSERT_FALSE(tables.isEmpty()) << folder.toStdString();
    // The word boundaries keep Mac from matching inside a longer word such as Machine, and the
    // match is case-sensitive.
    const QRegularExpression other(
        QStringLiteral("\\b(Mac|macOS|Mac OS|OS X|iOS|iPhone|iPad|iCloud|Apple|"
                       "Photos app|Finder|App Store|AirDrop|System Preferences)\\b"));
    for (const QString& table : tables) {
        QFile file(QDir(folder).filePath(table));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            // The search starts after the three characters of the first separator, which leaves
            // the key out. Lines without the separator are skipped.
            const qsizetype equals = line.indexOf(QStringLiteral(" = "));
            if (equals < 0) continue;
            EXPECT_FALSE(other.match(line.mid(equals + 3)).hasMatch()) << line.toStdString();
        }
    }
}
