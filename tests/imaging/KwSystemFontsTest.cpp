// The font catalogue over a known font set: Debian's DejaVu fonts and the application's own custom fonts
// (Comfortaa with a regular and a packed bold face, Quicksand with a regular face only).
#include "imaging/KwSystemFonts.h"
#include "support/InterfaceGlobals.h"

#include "core/KwAppServices.h"
#include "core/KwAsyncQueue.h"
#include "platform/PlatformBundle.h"

#include "support/SystemFontsFixture.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>

namespace {

QString Resource(const char* name)
{
    return PlatformBundle::ResourcesPath() + QLatin1Char('/') + QLatin1String(name);
}

// FaceOf asks the fixture's shared catalogue for the PostScript name, so a test can pin down the
// exact face a font resolved to, where family and style flags would be less precise.
class SystemFontsTest : public SystemFontsFixture
{
protected:
    static QString FaceOf(const QFont& font) { return fonts->GetPostScriptName(font); }
};

TEST(SystemFontsOrderTest, FacesSortRegularLookingNamesFirstThenShorterNames)
{
    // A result of -1 puts the first name first. A name holding "regular" or "roman" wins in upper
    // or lower case even when it is longer: X-Regular has 9 characters against the 6 of X-Bold.
    // X-Bold and X-Thin are equally long, so length cannot decide that pair, and -1 agrees with
    // alphabetical order.
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"X-Regular", "X-Bold", -1}, {"X-Bold", "X-Regular", 1},     {"x-roman", "X-Bold", -1},
        {"X-Bold", "X-ROMAN", 1},    {"X-Bold", "X-BoldItalic", -1}, {"X-BoldItalic", "X-Bold", 1},
        {"X-Bold", "X-Thin", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KwSystemFonts::SortFamilyFonts(QString::fromLatin1(c.a), QString::fromLatin1(c.b)),
                  c.expected)
            << c.a << " vs " << c.b;

    KwFontFamily a, b;
    // The lower-case initial matters: by plain character codes 'c' comes after 'D', so this pair
    // only sorts as expected when case is ignored.
    a.name = QStringLiteral("comfortaa");
    b.name = QStringLiteral("DejaVu Sans");
    EXPECT_EQ(KwSystemFonts::SortFamiliesByName(a, b), -1);
    EXPECT_EQ(KwSystemFonts::SortFamiliesByName(b, a), 1);
}

TEST_F(SystemFontsTest, ListsTheKnownFamiliesSortedByNameWithTheirFaces)
{
    ASSERT_TRUE(fonts->IsInitialised());
    const int count = fonts->GetFamilyCount();
    // The tests in this file rely on five families by name: DejaVu Sans, Sans Mono and Serif,
    // Comfortaa and Quicksand. A shorter list would make the checks below pointless, so the test
    // stops here.
    ASSERT_GT(count, 4);
    // Only neighbours are compared, which is enough for a sorted list. The bound i + 1 < count
    // keeps the second index valid, and a result of 0 is accepted.
    for (int i = 0; i + 1 < count; ++i)
        EXPECT_LE(KwSystemFonts::SortFamiliesByName(fonts->GetFamily(i), fonts->GetFamily(i + 1)), 0)
            << fonts->GetFamilyName(i).toStdString();
    for (int i = 0; i < count; ++i) EXPECT_TRUE(fonts->GetFamily(i).HasAnyFace());

    const KwFontFamily sans = fonts->GetFamily(Index("DejaVu Sans"));
    EXPECT_EQ(sans.name, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(sans.regularFace, QStringLiteral("DejaVuSans"));
    EXPECT_EQ(sans.boldFace, QStringLiteral("DejaVuSans-Bold"));
    EXPECT_EQ(sans.italicFace, QStringLiteral("DejaVuSans-Oblique"));
    EXPECT_EQ(sans.boldItalicFace, QStringLiteral("DejaVuSans-BoldOblique"));

    const KwFontFamily comfortaa = fonts->GetFamily(Index("Comfortaa"));
    EXPECT_EQ(comfortaa.regularFace, QStringLiteral("Comfortaa-Regular"));
    EXPECT_EQ(comfortaa.boldFace, QStringLiteral("Comfortaa-Bold"));
    // A face the family lacks is a null string, which is how a caller can tell that there is
    // nothing to load for that style.
    EXPECT_TRUE(comfortaa.italicFace.isNull());
    EXPECT_TRUE(comfortaa.boldItalicFace.isNull());

    // Qt treats a null and an empty QString as equal, so this line alone would accept either. The
    // next one requires the name for a bad index to be empty but not null. Index count, one past
    // the last family, is the nearest bad index at the other end.
    EXPECT_EQ(fonts->GetFamilyName(-1), QString());
    EXPECT_FALSE(fonts->GetFamilyName(-1).isNull());
    EXPECT_EQ(fonts->GetFamilyName(count), QString());
}

TEST_F(SystemFontsTest, FindsFamiliesByFamilyOrFaceNameInAnyCase)
{
    struct Case
    {
        const char* name;
        const char* family; // null: not found
        // The style the lookup must report next to the index. In these rows a family name reports
        // neither flag, while a face name reports the style of that face.
        bool bold;
        bool italic;
    } cases[] = {
        {"dejavu sans", "DejaVu Sans", false, false},
        {"DejaVuSans-Bold", "DejaVu Sans", true, false},
        {"dejavusans-oblique", "DejaVu Sans", false, true},
        {"DejaVuSans-BoldOblique", "DejaVu Sans", true, true},
        {"DejaVuSansMono", "DejaVu Sans Mono", false, false},
        {"QUICKSAND", "Quicksand", false, false},
        {"No Such Font", nullptr, false, false},
        {".HelveticaNeueInterface-Regular", nullptr, false, false}, // no "Helvetica" family here
        {"", nullptr, false, false},
    };
    for (const Case& c : cases) {
        // Both flags start as the opposite of what is expected, so a lookup that finds the family
        // but leaves a flag unwritten fails the test.
        bool bold = !c.bold, italic = !c.italic;
        const int index = fonts->GetFamilyIndex(QString::fromUtf8(c.name), &bold, &italic);
        // For a name that is not found only the index is checked; the test lays down nothing about
        // the flags in that case.
        if (!c.family) {
            EXPECT_EQ(index, -1) << c.name;
            continue;
        }
        EXPECT_EQ(fonts->GetFamilyName(index), QString::fromUtf8(c.family)) << c.name;
        EXPECT_EQ(bold, c.bold) << c.name;
        EXPECT_EQ(italic, c.italic) << c.name;
    }
}

TEST_F(SystemFontsTest, StyleLettersChooseTheFace)
{
    // QFontInfo tells which font was really used, not which was asked for. The rows that fall back
    // are compared with this family, so the test does not depend on what the system font is
    // called.
    const QString systemFamily = QFontInfo(fonts->CreateDefaultFont(12, "R")).family();
    struct Case
    {
        const char* family;
        // Case and order do not matter, so "ib" equals "BI", and R adds nothing, so "RB" is bold.
        // In "RRB" the B is the third letter and is ignored. A null pointer differs from an empty
        // string: for DejaVu Sans, "" gives the regular face and null gives the oblique one.
        const char* letters;
        // A single style the family lacks falls back to its regular face, as with "I" for
        // Comfortaa or "B" for Quicksand. Comfortaa with "BI" has no matching face either, but
        // there the result leaves the family and becomes the system font.
        const char* face; // null: the system font
        // Read only where face is null; the other rows leave both flags false. The two routes to
        // the system font differ: "BI" for Comfortaa keeps bold and italic, while "BI" for an
        // unknown family comes out bold and upright.
        bool bold;        // of the system font
        bool italic;
    } cases[] = {
        {"DejaVu Sans", "R", "DejaVuSans", false, false},
        {"DejaVu Sans", "r", "DejaVuSans", false, false},
        {"DejaVu Sans", "", "DejaVuSans", false, false},
        {"DejaVu Sans", "B", "DejaVuSans-Bold", false, false},
        {"DejaVu Sans", "b", "DejaVuSans-Bold", false, false},
        {"DejaVu Sans", "RB", "DejaVuSans-Bold", false, false},
        {"DejaVu Sans", "I", "DejaVuSans-Oblique", false, false},
        {"DejaVu Sans", "BI", "DejaVuSans-BoldOblique", false, false},
        {"DejaVu Sans", "ib", "DejaVuSans-BoldOblique", false, false},
        {"DejaVu Sans", "RRB", "DejaVuSans", false, false}, // only two letters count
        {"DejaVu Sans", nullptr, "DejaVuSans-Oblique", false, false},
        {"Comfortaa", "B", "Comfortaa-Bold", false, false},
        {"Comfortaa", "I", "Comfortaa-Regular", false, false},
        {"Comfortaa", "BI", nullptr, true, true},
        {"Comfortaa", nullptr, nullptr, true, false},
        {"Quicksand", "B", "Quicksand-Regular", false, false},
        {"No Such Font", "B", nullptr, true, false},
        {"No Such Font", "I", nullptr, false, true},
        {"No Such Font", "BI", nullptr, true, false},
        {"No Such Font", "R", nullptr, false, false},
        {"No Such Font", nullptr, nullptr, true, false},
    };
    for (const Case& c : cases) {
        const QFont font = fonts->CreateFont(QString::fromUtf8(c.family), 17, c.letters);
        const char* letters = c.letters ? c.letters : "(null)";
        // The size must survive the fallback too, so it is checked in every row, including those
        // that end in the system font.
        EXPECT_EQ(font.pointSizeF(), 17) << c.family << " " << letters;
        if (c.face) {
            EXPECT_EQ(FaceOf(font), QString::fromUtf8(c.face)) << c.family << " " << letters;
        } else {
            const QFontInfo info(font);
            EXPECT_EQ(info.family(), systemFamily) << c.family << " " << letters;
            EXPECT_EQ(info.bold(), c.bold) << c.family << " " << letters;
            EXPECT_EQ(info.italic(), c.italic) << c.family << " " << letters;
        }
    }
    // By index, and out of range.
    EXPECT_EQ(FaceOf(fonts->CreateFont(Index("DejaVu Serif"), 10, "B")), QStringLiteral("DejaVuSerif-Bold"));
    // Index -1 with null letters must give the same style as an unknown name with null letters in
    // the table: the system font in bold.
    EXPECT_TRUE(QFontInfo(fonts->CreateFont(-1, 10, nullptr)).bold());
}

TEST_F(SystemFontsTest, NamesOfOtherDesktopsResolveThroughFontconfig)
{
    // fontconfig counts Courier among the monospaced fonts.
    bool bold = false, italic = false;
    // The style part of the name comes back through the flags, because an index stands for a whole
    // family and not for one of its faces. Both flags start false, so the lookup has to set them.
    const int mono = fonts->FindSubstituteFamily(QStringLiteral("Courier-BoldOblique"), &bold, &italic);
    // The index is used below to get a family name, so a failed lookup ends the test here.
    ASSERT_GE(mono, 0);
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
    const QFont courier = fonts->CreateFont(QStringLiteral("Courier"), 11, "R");
    EXPECT_TRUE(QFontInfo(courier).fixedPitch());
    // CreateFont has to arrive at the same family as the explicit substitute lookup, although the
    // two calls name Courier differently.
    EXPECT_EQ(QFontInfo(courier).family(), fonts->GetFamilyName(mono));
    // A name fontconfig knows nothing of is not substituted by its default font.
    EXPECT_EQ(fonts->FindSubstituteFamily(QStringLiteral("Qwxz Unknown")), -1);
    EXPECT_EQ(fonts->FindSubstituteFamily(QString()), -1);
}

TEST_F(SystemFontsTest, ModifiedFontsKeepWhatIsNotAskedToChange)
{
    const QFont regular = fonts->CreateFont(QStringLiteral("DejaVu Sans"), 12, "R");
    // Size 0 means "keep the size". Asking for the style the font already has must return an equal
    // font.
    EXPECT_EQ(fonts->CreateModifiedFont(regular, 0, "R"), regular);
    // Null letters mean "keep the face" here, unlike in CreateFont, where null gives the oblique
    // face of this same family.
    EXPECT_EQ(fonts->CreateModifiedFont(regular, 12, nullptr), regular);

    // Only the style is asked for, so the face changes and the 12 points stay.
    const QFont bold = fonts->CreateModifiedFont(regular, 0, "B");
    EXPECT_EQ(FaceOf(bold), QStringLiteral("DejaVuSans-Bold"));
    EXPECT_EQ(bold.pointSizeF(), 12);
    EXPECT_EQ(fonts->CreateModifiedFont(bold, 0, "B"), bold);

    const QFont larger = fonts->CreateModifiedFont(bold, 30, "BI");
    EXPECT_EQ(FaceOf(larger), QStringLiteral("DejaVuSans-BoldOblique"));
    EXPECT_EQ(larger.pointSizeF(), 30);
}

TEST_F(SystemFontsTest, DisplayFontsShowEachFamilyAtTheDisplaySize)
{
    EXPECT_EQ(fonts->GetDisplayFontSize(), 24);
    const int mono = Index("DejaVu Sans Mono");
    const QFont font = fonts->GetFamilyDisplayFont(mono);
    EXPECT_EQ(FaceOf(font), QStringLiteral("DejaVuSansMono"));
    EXPECT_EQ(font.pointSizeF(), 24);
    // A second request for the same family must give an equal font.
    EXPECT_EQ(fonts->GetFamilyDisplayFont(mono), font);
    // An index outside the list still yields a font at the display size.
    EXPECT_EQ(fonts->GetFamilyDisplayFont(-5).pointSizeF(), 24);
}

TEST_F(SystemFontsTest, InterfaceFontTypesFollowTheTextStyles)
{
    const float caption = KwSystemFonts::GetTextStyleSize(KwSystemFonts::TextStyle::Caption2);
    const float body = KwSystemFonts::GetTextStyleSize(KwSystemFonts::TextStyle::Body);
    // Were both sizes read as 0, the later size comparisons would say little, so a positive body
    // size is required first.
    ASSERT_GT(body, 0);
    EXPECT_LT(caption, body);

    // Type 5 at scale 1 has exactly the size of the body style; the letters add the weight without
    // touching the size.
    const std::optional<QFont> boldBody = fonts->GetFontOfType(5, 1, "B");
    ASSERT_TRUE(boldBody);
    EXPECT_TRUE(QFontInfo(*boldBody).bold());
    EXPECT_FLOAT_EQ(float(boldBody->pointSizeF()), body);
    EXPECT_TRUE(QFontInfo(*fonts->GetFontOfType(0, 1, "i")).italic());

    // For types 8 and 9 the test sets only an upper limit of 12 points, not an exact size.
    EXPECT_LE(fonts->GetFontOfType(8, 1, nullptr)->pointSizeF(), 12);
    EXPECT_LE(fonts->GetFontOfType(9, 1, nullptr)->pointSizeF(), 12);

    const std::optional<QFont> light = fonts->GetFontOfType(3, 2, nullptr);
    ASSERT_TRUE(light);
    // The second argument multiplies the type's own size, which for type 3 is 1.25 times Caption2.
    // If Caption2 were 11 points, type 3 would give 13.75 at scale 1 and 27.5 at scale 2.
    EXPECT_FLOAT_EQ(float(light->pointSizeF()), caption * 1.25f * 2);
    EXPECT_FLOAT_EQ(float(fonts->GetFontOfType(3, 1, nullptr)->pointSizeF()), caption * 1.25f);
    EXPECT_TRUE(QFontInfo(*fonts->GetFontOfType(4, 1, nullptr)).fixedPitch()); // "Courier"

    // A type number without a meaning of its own still yields a font, in italic at 14 points, so
    // an empty result is not the sign of an unknown type.
    const std::optional<QFont> unknown = fonts->GetFontOfType(99, 1, nullptr);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(QFontInfo(*unknown).italic());
    EXPECT_EQ(unknown->pointSizeF(), 14);

    // This request has no font to return, so the optional is empty and must not be dereferenced.
    // The call after it shows that fonts can still be had once it was made.
    EXPECT_FALSE(fonts->GetFontOfType(KwSystemFonts::FONT_TYPE_DROP_CACHE, 1, nullptr));
    EXPECT_FLOAT_EQ(float(fonts->GetFontOfType(16, 1, nullptr)->pointSizeF()),
                    KwSystemFonts::GetTextStyleSize(KwSystemFonts::TextStyle::Subheadline) * 0.84f);
}

TEST_F(SystemFontsTest, RegistersTheBundledCustomFontsPlainAndPacked)
{
    // The plain fonts count with the size of their bundled files. The packed one counts with its
    // unpacked size, hence the file in the fixture's folder and not the packed file in the bundle.
    const qint64 expected = QFileInfo(Resource("Fonts/Comfortaa-Regular.ttf")).size() +
                            QFileInfo(Resource("Fonts/Quicksand-Regular.ttf")).size() +
                            QFileInfo(folder->path() + QStringLiteral("/Fonts/Comfortaa-Bold.ttf")).size();
    EXPECT_EQ(fonts->GetRegisteredFontCount(), 3);
    EXPECT_EQ(fonts->GetRegisteredFontBytes(), expected);
    // Only the packed font is written to the folder; a plain one is used from the bundle, so no
    // copy of it may appear there.
    EXPECT_TRUE(QFileInfo::exists(folder->path() + QStringLiteral("/Fonts/Comfortaa-Bold.ttf")));
    EXPECT_FALSE(QFileInfo::exists(folder->path() + QStringLiteral("/Fonts/Comfortaa-Regular.ttf")));
}

// A bundle of its own: a plain font, a packed one listed without its extension, a damaged packed one and
// a missing one.
TEST(SystemFontsCustomTest, UnpacksOnceAndSkipsDamagedOrMissingFonts)
{
    // Kept before the resources path is redirected, because the font files for the temporary
    // bundle are copied from here.
    const QString bundled = PlatformBundle::ResourcesPath();
    QTemporaryDir bundle, unpacked;
    ASSERT_TRUE(bundle.isValid());
    ASSERT_TRUE(QFile::copy(bundled + QStringLiteral("/Fonts/Quicksand-Regular.ttf"),
                            bundle.filePath(QStringLiteral("Plain.ttf"))));
    ASSERT_TRUE(QFile::copy(bundled + QStringLiteral("/Fonts/Comfortaa-Bold.ttf.z"),
                            bundle.filePath(QStringLiteral("Packed.ttf.z"))));
    QFile good(bundled + QStringLiteral("/Fonts/Comfortaa-Bold.ttf.z"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray damaged = good.readAll();
    // The first 60 bytes stay intact, then bytes 60, 67, 74 and so on are changed. The file
    // therefore begins like a good one and the damage lies further in. XOR with a nonzero value
    // guarantees that each byte touched really differs.
    for (qsizetype i = 60; i < damaged.size(); i += 7) damaged[i] = char(damaged[i] ^ 0x5A);
    QFile broken(bundle.filePath(QStringLiteral("Broken.ttf.z")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(damaged);
    broken.close();
    QFile plist(bundle.filePath(QStringLiteral("Custom Fonts.plist")));
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    // Only the list under UIAppFonts counts, so the array under another key must have no effect.
    // Broken.ttf is listed by its unpacked name while the bundle holds only Broken.ttf.z, so the
    // packed file has to be found from that name.
    plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>Other</key><array><string>Ignored.ttf</string></array>"
                "<key>UIAppFonts</key><array><string>Plain.ttf</string><string>Packed</string>"
                "<string>Broken.ttf</string><string>Missing.ttf</string></array></dict></plist>\n");
    plist.close();
    // This setting is global and must be in place before Init reads the font list.
    PlatformBundle::SetResourcesPath(bundle.path());

    const QString target = unpacked.filePath(QStringLiteral("Packed.ttf"));
    {
        // The block ends this catalogue's life before the next one is made, so the second start
        // finds nothing but the files left on disk.
        KwSystemFonts fonts;
        testing::internal::CaptureStderr();
        fonts.Init(0, unpacked.path().toUtf8().constData());
        const std::string log = testing::internal::GetCapturedStderr();
        // Plain and Packed count; the damaged and the missing font are reported in the log and do
        // not stop the others.
        EXPECT_EQ(fonts.GetRegisteredFontCount(), 2);
        EXPECT_EQ(fonts.GetRegisteredFontBytes(),
                  QFileInfo(bundle.filePath(QStringLiteral("Plain.ttf"))).size() + QFileInfo(target).size());
        EXPECT_NE(log.find("Broken.ttf.z"), std::string::npos) << log;
        EXPECT_NE(log.find("Missing.ttf"), std::string::npos) << log;
        // A failed unpacking may leave no file behind, since a later start takes an existing
        // unpacked file as it is.
        EXPECT_FALSE(QFileInfo::exists(unpacked.filePath(QStringLiteral("Broken.ttf"))));
        // Here Comfortaa has its bold face only, which stands in for the family.
        bool bold = false, italic = true;
        // The flags start opposite to the expected values. A bare family name reports bold here
        // because the only face is bold, and asking for "R" below gives that face as well.
        const int comfortaa = fonts.GetFamilyIndex(QStringLiteral("comfortaa"), &bold, &italic);
        ASSERT_GE(comfortaa, 0);
        EXPECT_TRUE(fonts.GetFamily(comfortaa).regularFace.isNull());
        EXPECT_TRUE(bold);
        EXPECT_FALSE(italic);
        EXPECT_EQ(fonts.GetPostScriptName(fonts.CreateFont(comfortaa, 12, "R")),
                  QStringLiteral("Comfortaa-Bold"));
    }
    // A later start uses the unpacked file as it is.
    ASSERT_TRUE(QFileInfo::exists(target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A date three days back makes rewriting visible: unpacking again would give the file the
    // present time. Qt needs the file open to set it, hence the ReadWrite mode above.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    {
        KwSystemFonts fonts;
        fonts.Init(0, unpacked.path().toUtf8().constData());
        EXPECT_EQ(fonts.GetRegisteredFontCount(), 2);
        // Compared in whole seconds, as a file system may store times less finely than QDateTime
        // does.
        EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        // Without custom fonts nothing is registered.
        fonts.Init(KwSystemFonts::INIT_NO_CUSTOM_FONTS, nullptr);
        // The same object held two registered fonts a moment ago, so a repeated Init must drop the
        // earlier registrations and not add to them.
        EXPECT_EQ(fonts.GetRegisteredFontCount(), 0);
    }
    // Takes the temporary folder out of the global setting, as the folder is deleted when the test
    // ends.
    PlatformBundle::SetResourcesPath(QString());
}

TEST(SystemFontsInitTest, FlagsSetDisplayFontsAndEnumerateInTheBackground)
{
    KwSystemFonts fonts;
    // The display size travels in the same integer as the flags, so 30 is simply combined with
    // them and must come back unchanged below.
    fonts.Init(KwSystemFonts::INIT_NO_CUSTOM_FONTS | KwSystemFonts::INIT_MAKE_DISPLAY_FONTS | 30 |
                   KwSystemFonts::INIT_SCALES_WITH_BODY_TEXT,
               nullptr);
    EXPECT_EQ(fonts.GetDisplayFontSize(), 30);
    EXPECT_TRUE(fonts.ScalesWithBodyText());
    // The count from this synchronous run is the reference for the background run further down.
    const int count = fonts.GetFamilyCount();
    EXPECT_GT(count, 0);
    // The display font must already be there without a call to GetFamilyDisplayFont.
    EXPECT_TRUE(fonts.GetFamily(0).displayFont.has_value());

    // In the background the enumeration waits for the application framework to have started.
    InterfaceGlobals globals;
    globals.SetSystem(14.0f, 4);
    fonts.Init(KwSystemFonts::INIT_NO_CUSTOM_FONTS | KwSystemFonts::INIT_ENUMERATE_ASYNC, nullptr);
    QElapsedTimer timer;
    timer.start();
    // Keeps the queue running until the families appear. After 20 seconds the wait gives up, so a
    // failed enumeration shows as a wrong count below and not as a hanging test.
    _KwAsyncYieldWhile([&] { return fonts.GetFamilyCount() == 0 && timer.elapsed() < 20000; });
    EXPECT_EQ(fonts.GetFamilyCount(), count);
}

TEST(SystemFontsInitTest, TheGlobalCatalogueIsReleasedWithTheApplication)
{
    // The test leaves the global catalogue filled and with a font made by type, so there is
    // something to release when the process ends. No assertion covers the release itself.
    gSystemFonts.Init(KwSystemFonts::INIT_NO_CUSTOM_FONTS, nullptr);
    EXPECT_GE(gSystemFonts.GetFamilyIndex(QStringLiteral("DejaVu Sans")), 0);
    EXPECT_TRUE(gSystemFonts.GetFontOfType(5, 1, nullptr).has_value());
}

} // namespace
