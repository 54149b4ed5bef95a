// File-name patterns: every token, unknown tokens, a file name that holds a token, the current year's
// floor, non-ASCII names, and the expanded name made safe for Linux (no folder parts, at most 255 bytes).
#include "shell/FileNamePattern.h"

#include "core/KwStrFormat.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <gtest/gtest.h>

namespace {

// Seconds since the reference date of a local date and time.
double LocalTime(int year, int month, int day, int hours, int minutes)
{
    // The parts are read as local time because the expected "%FDAT" text shows the same 09:30;
    // built as UTC, it would shift with the machine's time zone.
    const QDateTime date(QDate(year, month, day), QTime(hours, minutes), Qt::LocalTime);
    return double(date.toSecsSinceEpoch()) - 978307200.0;
}

// "%DIMS" groups digits by the default locale, so "4,032" needs US English. That default is shared
// by the whole process, hence the restore in TearDown, which also runs after a failed assertion.
class FileNamePatternTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before setDefault(): QLocale() copies the default in force at that moment.
        locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(locale); }
    QLocale locale;
};

TEST_F(FileNamePatternTest, TokensExpandInOnePass)
{
    FileNamePatternFacts photo;
    photo.fileName = QStringLiteral("IMG_0001.JPG");
    photo.imageWidth = 4032;
    photo.imageHeight = 3024;
    photo.now = LocalTime(2026, 3, 15, 9, 30);
    // The variants are copies, so the size and time set on photo above carry over unless
    // overridden.
    FileNamePatternFacts video = photo;
    video.fileName = QStringLiteral("clip.mov");
    video.isVideo = true;
    video.videoDuration = 75;
    FileNamePatternFacts none = photo;
    none.fileName.clear();
    FileNamePatternFacts tokenName = photo;
    // Catches a second pass over inserted text: "%FNAME-%YEAR" must give "%YEAR %FNAME-2026", with
    // the name's own tokens untouched.
    tokenName.fileName = QStringLiteral("%YEAR %FNAME.jpg");
    FileNamePatternFacts old = photo;
    // Lies below the floor for the year, so "%YEAR" gives 2005 instead of 2003.
    old.now = LocalTime(2003, 6, 1, 12, 0);
    FileNamePatternFacts unicode = photo;
    unicode.fileName = QStringLiteral("Été à Köln 🌞.heic");
    FileNamePatternFacts noExt = photo;
    noExt.fileName = QStringLiteral("README");
    FileNamePatternFacts dotFile = photo;
    // A leading dot starts the base name here, not an extension, so "%FNAME" keeps the whole
    // ".hidden".
    dotFile.fileName = QStringLiteral(".hidden");

    struct Case
    {
        const char* pattern;
        // Held by reference, so the facts must be named objects that outlive the table, as the
        // locals above do.
        const FileNamePatternFacts& facts;
        QString expected;
    };
    // Tokens without a value expand to nothing, and the text around them stays: "[%FEXT]" becomes
    // "[]". The duration row builds its expected text with KwStrFormatDuration, so it checks the
    // brackets and the placement, not the duration format.
    const Case cases[] = {
        {"%FNAME-%YEAR.%FEXT", photo, QStringLiteral("IMG_0001-2026.JPG")},
        {"%FNAME%WCOUNT", photo, QStringLiteral("IMG_0001")},
        {"%FDAT", photo, QStringLiteral("2026.03.15.0930")},
        {"%DIMS", photo, QStringLiteral("[4,032x3,024]")},
        {"%FNAME %MOVD", video, QStringLiteral("clip [") + KwStrFormatDuration(75).GetQString() + "]"},
        {"%FNAME%MOVD", photo, QStringLiteral("IMG_0001")},
        {"%FNAME", none, QStringLiteral("Untitled")},
        {"[%FEXT]", none, QStringLiteral("[]")},
        {"[%FEXT]", noExt, QStringLiteral("[]")},
        {"%FNAME", dotFile, QStringLiteral(".hidden")},
        // A name holding a token keeps it as it is.
        {"%FNAME-%YEAR", tokenName, QStringLiteral("%YEAR %FNAME-2026")},
        {"%YEAR", old, QStringLiteral("2005")},
        // Unknown tokens, other cases and a lone "%" stay.
        {"%FOO %fname %% 100%", photo, QStringLiteral("%FOO %fname %% 100%")},
        {"%FNAME%FNAME", unicode, QStringLiteral("Été à Köln 🌞Été à Köln 🌞")},
        {"", photo, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNamePattern_Expand(QString::fromUtf8(c.pattern), c.facts), c.expected) << c.pattern;
    // The current year when no time is given.
    const QString now = FileNamePattern_Expand(QStringLiteral("%YEAR"), none);
    EXPECT_EQ(now, QString::number(QDate::currentDate().year()));
}

TEST_F(FileNamePatternTest, TheNameIsMadeSafeForLinux)
{
    const QString longBase = QString(200, QChar(0x00E9)); // 400 bytes in UTF-8
    // 130 one-byte letters and 40 four-byte emoji make 290 bytes. With ".png" kept, 251 bytes are
    // left for the base, which ends inside the 31st emoji, so a plain byte cut would split it.
    const QString longEmoji = QString(130, QLatin1Char('x')) + QString::fromUtf8("😀").repeated(40);
    struct Case
    {
        QString name;
        QString expected; // null: check the length rules only
    };
    // Slashes and NUL each become "_", while other control characters and "*" or "?" stay.
    // "../../etc/passwd" may keep its dots, since without slashes they no longer name a folder.
    const Case cases[] = {
        {QStringLiteral("50% off [4,032x3,024].jpeg"), QStringLiteral("50% off [4,032x3,024].jpeg")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {QStringLiteral("/abs/name.png"), QStringLiteral("_abs_name.png")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b.png"), QStringLiteral("a_b.png")},
        {QStringLiteral("tab\tand\nnewline:*?.png"), QStringLiteral("tab\tand\nnewline:*?.png")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("."), QString()},
        {QString(), QString()},
        {longBase + QStringLiteral(".jpeg"), QString()},
        {longEmoji + QStringLiteral(".png"), QString()},
    };
    for (const Case& c : cases) {
        const QString safe = FileNamePattern_SafeFileName(c.name);
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_FALSE(safe.contains(QLatin1Char('/')));
        EXPECT_FALSE(safe.contains(QChar(0)));
        EXPECT_LE(safe.toUtf8().size(), 255);
        // A null expected value has two meanings, told apart by length: "..", "." and the empty
        // name must give an empty result, while the two names over 100 QChars go to the length
        // checks.
        if (!c.expected.isNull() || c.name.size() < 100) {
            EXPECT_EQ(safe, c.expected);
        } else {
            // The lower bound catches a cut that throws away far more than the limit requires.
            EXPECT_GT(safe.toUtf8().size(), 240);
            EXPECT_TRUE(safe.endsWith(c.name.mid(c.name.lastIndexOf(QLatin1Char('.')))));
            // Whole characters only.
            EXPECT_EQ(QString::fromUtf8(safe.toUtf8()), safe);
            // An emoji takes two QChars, so a cut between them would leave a high surrogate right
            // before the extension.
            EXPECT_FALSE(safe.at(safe.lastIndexOf(QLatin1Char('.')) - 1).isHighSurrogate());
        }
    }
}

} // namespace
