/*
 * Checks the names MakeExportName gives to exported items and the unused names MakeFreeFileName
 * picks in a folder. The tests start from a common set of facts, change the fields under test and
 * compare the result. Numbering depends on the previous result, so the counter cases feed its file
 * name and counter back into the next call. The extension and length tests make calls with no
 * previous name, and the free-name test works on real files in a temporary folder.
 */
#include "shell/ExportNaming.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fields not set here keep their ExportNameFacts defaults, so a test changes just what it is
// about.
ExportNameFacts Facts(const QString& fileName)
{
    ExportNameFacts facts;
    facts.fileName = fileName;
    facts.typeExtension = QStringLiteral("jpeg");
    facts.notAvailableWord = QStringLiteral("n/a");
    facts.defaultName = QStringLiteral("Photo 3");
    facts.dateTag = QStringLiteral("2024-05-01-1432");
    return facts;
}

// Exports the names one after the other, carrying the previous name and the counter as the main page
// does; answers the names given.
QStringList ExportInTurn(const QStringList& names, ExportNameFacts base = Facts(QString()))
{
    // An empty previous name and a zero counter stand for no earlier export; the first name then
    // gets a plain "-(W)" and counter 2.
    QStringList given;
    QString last;
    int suffix = 0;
    for (const QString& name : names) {
        ExportNameFacts facts = base;
        facts.fileName = name;
        // Both values come from the preceding result: with "IMG_0042-(W).jpeg" and 2 carried over,
        // the same item gets "-(W2)" and hands on 3.
        facts.lastExportFileName = last;
        facts.lastExportSuffix = suffix;
        const ExportName result = MakeExportName(facts);
        // The second arg() also searches the name just inserted, so this relies on results holding
        // no "%" followed by a digit; the cases expect "%" to become "-".
        given << QStringLiteral("%1 %2").arg(result.fileName).arg(result.lastExportSuffix);
        last = result.fileName;
        suffix = result.lastExportSuffix;
    }
    return given;
}

} // namespace

TEST(ExportNaming, NamesFollowTheItemTheMarkerAndTheCounter)
{
    struct Case
    {
        const char* what;
        QStringList names;    // exported in turn
        QStringList expected; // "name counter" after each
    };
    // Each row has its own ExportInTurn call, so no counter passes between rows. For
    // "IMG-(W5).jpg" the first result drops the number and carries 2, yet the repeat goes on from
    // the source's 5 with W6 and counter 7. In "what?.jpg" the "?" turns into "-" and the marker
    // adds its own, hence "WHAT--(W)". The default name is upper-cased and gets the date tag but
    // no extension.
    const Case cases[] = {
        {"first export", {"IMG_0042.HEIC"}, {"IMG_0042-(W).jpeg 2"}},
        {"repeats count up",
         {"IMG_0042.HEIC", "IMG_0042.HEIC", "IMG_0042.HEIC"},
         {"IMG_0042-(W).jpeg 2", "IMG_0042-(W2).jpeg 3", "IMG_0042-(W3).jpeg 4"}},
        {"another item in between starts again",
         {"IMG_0042.HEIC", "IMG_0042.HEIC", "IMG_0043.HEIC", "IMG_0042.HEIC"},
         {"IMG_0042-(W).jpeg 2", "IMG_0042-(W2).jpeg 3", "IMG_0043-(W).jpeg 2", "IMG_0042-(W).jpeg 2"}},
        {"base upper-cased, extension not", {"holiday.png"}, {"HOLIDAY-(W).jpeg 2"}},
        {"a marker in the source is not doubled", {"IMG-(W).jpg"}, {"IMG-(W).jpeg 2"}},
        {"a counted marker continues",
         {"IMG-(W5).jpg", "IMG-(W5).jpg", "IMG-(W5).jpg"},
         {"IMG-(W).jpeg 2", "IMG-(W6).jpeg 7", "IMG-(W7).jpeg 8"}},
        {"the marker search is case-sensitive", {"img-(w).jpg"}, {"IMG-(W)-(W).jpeg 2"}},
        {"a marker inside the name stays", {"A-(W)B.jpg"}, {"A-(W)B-(W).jpeg 2"}},
        {"the n/a word gives the default name", {"n/a"}, {"PHOTO 3-(2024-05-01-1432)-(W) 2"}},
        {"an empty name gives the default name", {""}, {"PHOTO 3-(2024-05-01-1432)-(W) 2"}},
        {"a name with a folder part is no name", {"../etc/passwd"}, {"PHOTO 3-(2024-05-01-1432)-(W) 2"}},
        {"dot and dot-dot are no names", {".."}, {"PHOTO 3-(2024-05-01-1432)-(W) 2"}},
        {"names Linux allows keep what the file-name rules leave of them",
         {"50% off.jpg", "IMG%201234.jpg", "what?.jpg", "a|b.jpg", "tab\there.jpg"},
         {"50- OFF-(W).jpeg 2", "IMG-201234-(W).jpeg 2", "WHAT--(W).jpeg 2", "A-B-(W).jpeg 2",
          "TAB\tHERE-(W).jpeg 2"}},
        {"a name of nothing but refused characters gives the default name",
         {"\n\t"},
         {"PHOTO 3-(2024-05-01-1432)-(W) 2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportInTurn(c.names).join(" | ").toStdString(), c.expected.join(" | ").toStdString())
            << c.what;
}

TEST(ExportNaming, TheExtensionFollowsTheExportType)
{
    ExportNameFacts facts = Facts(QStringLiteral("scan.pdf"));
    facts.typeExtension = QString(); // the type names no extension: the item's own, DNG and PDF as JPG
    EXPECT_EQ(MakeExportName(facts).fileName, QStringLiteral("SCAN-(W).JPG"));
    facts.fileName = QStringLiteral("raw.dng");
    EXPECT_EQ(MakeExportName(facts).fileName, QStringLiteral("RAW-(W).JPG"));
    facts.fileName = QStringLiteral("pic.webp");
    EXPECT_EQ(MakeExportName(facts).fileName, QStringLiteral("PIC-(W).webp"));
    facts.forceJpeg = true; // a hidden-text watermark that forces JPEG
    EXPECT_EQ(MakeExportName(facts).fileName, QStringLiteral("PIC-(W).JPG"));

    // Starting from new facts clears forceJpeg, so the JPG expected below can come from
    // postToFacebook alone, which overrides the type's "png".
    facts = Facts(QStringLiteral("pic.png"));
    facts.typeExtension = QStringLiteral("png");
    EXPECT_EQ(MakeExportName(facts).fileName, QStringLiteral("PIC-(W).png"));
    facts.postToFacebook = true;
    EXPECT_EQ(MakeExportName(facts).fileName, QStringLiteral("PIC-(W).JPG"));

    facts = Facts(QStringLiteral("clip.mp4"));
    facts.video = true;
    facts.typeExtension = QStringLiteral("mov");
    EXPECT_EQ(MakeExportName(facts).fileName, QStringLiteral("CLIP-(W).mov"));
}

TEST(ExportNaming, ALongNameStillFitsTheFileSystem)
{
    // 80 three-byte characters: 240 bytes, a valid name, which the marker and extension would push past 255.
    const QString longName = QString(80, QChar(0x6F22)) + QStringLiteral(".jpg");
    const ExportName name = MakeExportName(Facts(longName));
    // The limit is counted in UTF-8 bytes, not in QChars: 80 of these characters already take 240.
    EXPECT_LE(name.fileName.toUtf8().size(), 255);
    EXPECT_TRUE(name.fileName.endsWith(QStringLiteral("-(W).jpeg")));
    // A name past the file-name rules' length keeps its beginning.
    const ExportName cut = MakeExportName(Facts(QString(200, QLatin1Char('n')) + QStringLiteral(".jpg")));
    // Asking for 100 of the 200 letters leaves the exact cut length open.
    EXPECT_TRUE(cut.fileName.startsWith(QString(100, QLatin1Char('N')))) << cut.fileName.toStdString();
    EXPECT_TRUE(cut.fileName.endsWith(QStringLiteral("-(W).jpeg"))) << cut.fileName.toStdString();
    EXPECT_LE(cut.fileName.toUtf8().size(), 255);
}

TEST(ExportNaming, AFreeNameNeverTakesAnExistingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(MakeFreeFileName(dir.path(), QStringLiteral("A-(W).jpeg")), QStringLiteral("A-(W).jpeg"));
    // Opening for writing creates the files. With the plain name and "-2" both taken, the search
    // has to go on to "-3".
    for (const char* taken : {"A-(W).jpeg", "A-(W)-2.jpeg"}) {
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(taken)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(MakeFreeFileName(dir.path(), QStringLiteral("A-(W).jpeg")), QStringLiteral("A-(W)-3.jpeg"));
    // A dangling link takes its name too.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/x"), QDir(dir.path()).filePath("B.png")));
    // QFile::exists() follows links and reports false for this one, so a check built on it alone
    // would hand out "B.png" again.
    EXPECT_EQ(MakeFreeFileName(dir.path(), QStringLiteral("B.png")), QStringLiteral("B-2.png"));
}
