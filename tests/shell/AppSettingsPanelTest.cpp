/*
 * Exercises the application settings record: reading it from an INI file, applying each key's
 * default and range, saving it and announcing changes. The loaded record stays in memory, so a
 * test that replaces the file or wants proof of a save calls ForgetAppSettings, and the next
 * getter reads the file again. File and record outlive a single test, which is why the fixtures
 * clear them before each one. The last parts cover the choice of an exported file's type and the
 * way active export-options watermarks take precedence over the record.
 */
#include "shell/AppSettingsPanel.h"

#include "support/StoreTestFixture.h"

#include "core/KwFile.h"
#include "core/KwFileType.h"
#include "core/KwSettings.h"
#include "core/KwSettingsNotifier.h"
#include "model/WatermarkServices.h"
#include "model/WatermarkSettingsTable.h"
#include "shell/ShellSettingsTable.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace {

// A file that cannot be opened reads as empty bytes, so a missing file shows up as a failed
// comparison in the test.
QByteArray ReadBytes(const KwFilePath& path)
{
    QFile file(path.GetQString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folders are made first because the settings folder may not exist yet. ASSERT_TRUE
// needs a function returning void, and its failure leaves only this helper, not the calling test.
void WriteSettingBytes(const KwFilePath& path, const QByteArray& bytes)
{
    KwFileMakeFolders(KwFilePath(path.GetPathParentDirs()).GetQString());
    ASSERT_TRUE(KwFileSave(path, bytes.constData(), bytes.size()));
}

// Every test starts without a settings file and without a loaded record.
class AppSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The app group folder is set before Clear asks for the paths of the files to delete.
        KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
        Clear();
    }
    void TearDown() override { Clear(); }
    // Both files have to go: a legacy copy left behind would be read as soon as the shared file is
    // missing. The results are ignored because a file that does not exist is the normal case. The
    // record is forgotten last, so the next getter starts from the empty state.
    static void Clear()
    {
        (void)KwFileDelete(AppSettingsPanel::GetSettingsFilePath());
        (void)KwFileDelete(AppSettingsPanel::GetLegacySettingsFilePath());
        AppSettingsPanel::ForgetAppSettings();
    }
    // Loads the record from a settings file of the text.
    static AppSettings LoadText(const QByteArray& body)
    {
        // The body holds only key lines; the section header is put in front here. Forgetting the
        // record after the write makes the getter read this file and not answer from memory.
        WriteSettingBytes(AppSettingsPanel::GetSettingsFilePath(), "[Settings]\n\n" + body);
        AppSettingsPanel::ForgetAppSettings();
        return AppSettingsPanel::GetAppSettings();
    }
};

TEST_F(AppSettingsTest, WithoutAFileEveryValueIsItsDefault)
{
    // The legacy test expects one file to be deleted and the other to stay, which needs two
    // different paths.
    ASSERT_NE(AppSettingsPanel::GetSettingsFilePath().GetQString(),
              AppSettingsPanel::GetLegacySettingsFilePath().GetQString());
    EXPECT_EQ(AppSettingsPanel::GetAppSettings(), AppSettings());
    EXPECT_EQ(AppSettingsPanel::GetDarkSkinMode(), -1);
    EXPECT_EQ(AppSettingsPanel::GetNavBarIconSize(), 1);
    EXPECT_TRUE(AppSettingsPanel::IsRetinaMode());
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetJpegCompressionLevel(), 0.954f);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetSignatureScanContrast(), 0.74f);
    EXPECT_TRUE(AppSettingsPanel::GetKeepOriginalCreatedDate());
    EXPECT_FALSE(AppSettingsPanel::GetKeepOriginalModifiedDate());
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetMagnifyingGlassZoomLevel(), 3);
    EXPECT_TRUE(AppSettingsPanel::IsUISoundOn());
    EXPECT_EQ(AppSettingsPanel::GetExportFolderName0(), QStringLiteral("Tessaro+"));
    EXPECT_STREQ(AppSettingsPanel::GetExportedAssetFileType(), kUTTypeJPEG);
    // Loading writes nothing.
    EXPECT_FALSE(KwFileExists(AppSettingsPanel::GetSettingsFilePath()));
}

TEST_F(AppSettingsTest, SavingTheDefaultsWritesEveryKeyInReverseOrder)
{
    AppSettingsPanel::LoadAppSettings();
    ASSERT_TRUE(AppSettingsPanel::SaveAppSettings());
    // Each key is put in front of those already written, so retinaPreview, saved first, ends up
    // last. Floats are written with 14 significant digits and without trailing zeros: 0.74f
    // appears as 0.74000000953674 and 0.954f as 0.9539999961853. The comparison is byte for byte,
    // so a new key, a changed default or another number format needs a change here too.
    EXPECT_EQ(ReadBytes(AppSettingsPanel::GetSettingsFilePath()),
              QByteArray("[Settings]\n\n"
                         "extraTesterFeedback=false\n"
                         "useAppleColorPicker=false\n"
                         "hapticsOn=true\n"
                         "navBarIconSize=1\n"
                         "darkSkinMode=-1\n"
                         "warnAboutGenericNames=true\n"
                         "enableFeedbackSounds4=true\n"
                         "checkersBrightness2=0\n"
                         "magnifyingGlassZoomLevel=3\n"
                         "exportFolderName=Tessaro+\n"
                         "keepOriginalModifiedDate=false\n"
                         "keepOriginalCreatedDate=true\n"
                         "removeGPSLocationMetadata=false\n"
                         "signatureScanContrast=0.74000000953674\n"
                         "betterJpegCompression=false\n"
                         "finalJpegQuality=0.9539999961853\n"
                         "retinaPreview=true\n"));
}

TEST_F(AppSettingsTest, StoredValuesReadByTheirRules)
{
    struct Case
    {
        const char* line;
        // Each case looks at a different field, so it brings its own check instead of an expected
        // value.
        std::function<bool(const AppSettings&)> holds;
    };
    // Text that is not wholly a number, such as "0.5x", gives the default, and so does nan. Values
    // out of range follow the rule of their key: navBarIconSize turns 7 into 2 and
    // checkersBrightness2 turns -3 into -1, both the nearest limit, while finalJpegQuality,
    // darkSkinMode and signatureScanContrast return to their defaults. darkSkinMode accepts 1.0 as
    // 1 but rejects 1.9 rather than rounding it. For hapticsOn, -1 counts as true and 0 as false.
    const std::vector<Case> cases = {
        {"retinaPreview=yes", [](const AppSettings& s) { return s.retinaPreview; }}, // malformed: the default
        {"retinaPreview=1", [](const AppSettings& s) { return s.retinaPreview; }},
        {"retinaPreview=undefined", [](const AppSettings& s) { return s.retinaPreview; }},
        {"hapticsOn=-1", [](const AppSettings& s) { return s.hapticsOn; }},
        {"hapticsOn=0", [](const AppSettings& s) { return !s.hapticsOn; }},
        {"finalJpegQuality=abc", [](const AppSettings& s) { return s.finalJpegQuality == 0.954f; }},
        {"finalJpegQuality=", [](const AppSettings& s) { return s.finalJpegQuality == 0.954f; }},
        {"finalJpegQuality=0.5x", [](const AppSettings& s) { return s.finalJpegQuality == 0.954f; }},
        {"finalJpegQuality=1.5", [](const AppSettings& s) { return s.finalJpegQuality == 0.954f; }},
        {"finalJpegQuality=0.5", [](const AppSettings& s) { return s.finalJpegQuality == 0.5f; }},
        {"navBarIconSize=7", [](const AppSettings& s) { return s.navBarIconSize == 2; }}, // clamped
        {"darkSkinMode=1.9", [](const AppSettings& s) { return s.darkSkinMode == -1; }},
        {"darkSkinMode=1.0", [](const AppSettings& s) { return s.darkSkinMode == 1; }},
        {"darkSkinMode=9", [](const AppSettings& s) { return s.darkSkinMode == -1; }},
        {"darkSkinMode=dark", [](const AppSettings& s) { return s.darkSkinMode == -1; }},
        {"signatureScanContrast=2", [](const AppSettings& s) { return s.signatureScanContrast == 0.74f; }},
        {"checkersBrightness2=-3", [](const AppSettings& s) { return s.checkersBrightness2 == -1; }},
        {"magnifyingGlassZoomLevel=nan",
         [](const AppSettings& s) { return s.magnifyingGlassZoomLevel == 3; }},
        {"checkersBrightness2=-0.25", [](const AppSettings& s) { return s.checkersBrightness2 == -0.25f; }},
        {"exportFolderName=", [](const AppSettings& s) { return s.exportFolderName == "Tessaro+"; }},
        {"exportFolderName=My Album", [](const AppSettings& s) { return s.exportFolderName == "My Album"; }},
    };
    for (const Case& c : cases) {
        // Every case replaces the whole file with a single key, so nothing carries over from the
        // case before.
        const AppSettings loaded = LoadText(QByteArray(c.line) + "\n");
        EXPECT_TRUE(c.holds(loaded)) << c.line;
    }
}

// A file written by the version before the settings table (every key changed from its default) loads
// as it stands, and saving the record again writes the same bytes.
TEST_F(AppSettingsTest, AFileOfTheCurrentVersionLoadsUnchanged)
{
    // The percent sign in the album name has to come through loading and saving as plain text. The
    // last key, the hidden-text password, is not a field of the record, yet it must still be in
    // the file after the save.
    const QByteArray text = "[Settings]\n\n"
                            "extraTesterFeedback=true\n"
                            "useAppleColorPicker=true\n"
                            "hapticsOn=false\n"
                            "navBarIconSize=2\n"
                            "darkSkinMode=1\n"
                            "warnAboutGenericNames=false\n"
                            "enableFeedbackSounds4=false\n"
                            "checkersBrightness2=-0.25\n"
                            "magnifyingGlassZoomLevel=5\n"
                            "exportFolderName=50% off\n"
                            "keepOriginalModifiedDate=true\n"
                            "keepOriginalCreatedDate=false\n"
                            "removeGPSLocationMetadata=true\n"
                            "signatureScanContrast=0.5\n"
                            "betterJpegCompression=true\n"
                            "finalJpegQuality=0.80000001192093\n"
                            "retinaPreview=false\n"
                            "hiddenTextDefaultPassword=my secret\n";
    // LoadText adds the section header itself, so the 12 bytes of "[Settings]" and its two line
    // ends are cut off here.
    const AppSettings loaded = LoadText(text.mid(12));
    AppSettings expected;
    expected.extraTesterFeedback = true;
    expected.useAppleColorPicker = true;
    expected.hapticsOn = false;
    expected.navBarIconSize = 2;
    expected.darkSkinMode = 1;
    expected.warnAboutGenericNames = false;
    expected.enableFeedbackSounds4 = false;
    expected.checkersBrightness2 = -0.25f;
    expected.magnifyingGlassZoomLevel = 5;
    expected.exportFolderName = "50% off";
    expected.keepOriginalModifiedDate = true;
    expected.keepOriginalCreatedDate = false;
    expected.removeGPSLocationMetadata = true;
    expected.signatureScanContrast = 0.5f;
    expected.betterJpegCompression = true;
    // The file's 0.80000001192093 has more digits than a float needs, so it reads back as exactly
    // 0.8f and the records can be compared for equality.
    expected.finalJpegQuality = 0.8f;
    expected.retinaPreview = false;
    EXPECT_EQ(loaded, expected);
    WatermarkServices defaults;
    // The watermark model reads its password and scan contrast from the same settings, so it has
    // to see the values of this file as well.
    EXPECT_EQ(defaults.GetHiddenTextDefaultPassword().GetQString(), "my secret");
    EXPECT_FLOAT_EQ(defaults.GetSignatureScanContrast(), 0.5f);

    ASSERT_TRUE(AppSettingsPanel::SaveAppSettings());
    const QByteArray saved = ReadBytes(AppSettingsPanel::GetSettingsFilePath());
    // A load and a save reverse the order of the keys (the INI file keeps them newest first).
    EXPECT_EQ(saved.size(), text.size());
    // Equal size together with the presence of every line shows that the content is the same
    // without depending on the order of the keys.
    for (const QByteArray& line : text.split('\n'))
        EXPECT_TRUE(saved.contains(line + "\n")) << line.toStdString();
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_EQ(AppSettingsPanel::GetAppSettings(), expected);
}

// A change of the record tells each key whose value changed, once; the same value again, or one that
// its range turns into the value already there, tells nothing.
TEST_F(AppSettingsTest, AChangeTellsEachChangedKeyOnce)
{
    QStringList changed;
    // The lambda holds a reference to a local list and the notifier outlives the test, so the
    // connection has to be cut before the list goes away. The call is direct, so the list is
    // already filled when a setter returns.
    const QMetaObject::Connection connection =
        QObject::connect(&KwSettingsNotifier::Get(), &KwSettingsNotifier::Changed,
                         [&changed](const QString& key) { changed.append(key); });
    // Hands over the keys gathered so far and leaves an empty list, so each expectation sees only
    // what happened since the one before.
    const auto keys = [&changed] { return std::exchange(changed, QStringList()); };

    AppSettingsPanel::SetNavBarIconSize(2);
    EXPECT_EQ(keys(), QStringList{"navBarIconSize"});
    AppSettingsPanel::SetNavBarIconSize(2);
    AppSettingsPanel::SetNavBarIconSize(9); // clamped to 2
    EXPECT_EQ(keys(), QStringList());
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) {
        s.hapticsOn = false;
        s.finalJpegQuality = 0.5f;
        s.retinaPreview = true; // as it was
    });
    // The keys arrive in the record's own order, not in the order of assignment: hapticsOn was set
    // first but is told second. retinaPreview was assigned its old value and is absent.
    EXPECT_EQ(keys(), (QStringList{"finalJpegQuality", "hapticsOn"}));
    AppSettingsPanel::SetSignatureScanContrast(0.5f);
    AppSettingsPanel::SetSignatureScanContrast(0.5f);
    EXPECT_EQ(keys(), QStringList{"signatureScanContrast"});
    // For this key a value out of range becomes the default, so 3 turns into 0.74. That differs
    // from the 0.5 set before, and the change is told once.
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.signatureScanContrast = 3; }); // out of range
    EXPECT_EQ(keys(), QStringList{"signatureScanContrast"});
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetSignatureScanContrast(), 0.74f);
    QObject::disconnect(connection);
}

// A key of the record written through its declaration is what the record answers next, and the
// record's next save keeps it.
TEST_F(AppSettingsTest, AKeyWrittenThroughItsDeclarationReachesTheRecord)
{
    // This getter also loads the record, so the write below has to reach a record already in
    // memory and not just the file.
    ASSERT_EQ(AppSettingsPanel::GetNavBarIconSize(), 1);
    ASSERT_TRUE(ShellSettingsTable::kNavBarIconSize.Set(2));
    EXPECT_EQ(AppSettingsPanel::GetNavBarIconSize(), 2);
    // This setter saves the record. Had the record still held the old icon size 1, the save could
    // have put it back over the 2, which the reload below would show.
    AppSettingsPanel::SetSignatureScanContrast(0.5f);
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_EQ(AppSettingsPanel::GetNavBarIconSize(), 2);
    EXPECT_FLOAT_EQ(WatermarkSettingsTable::kSignatureScanContrast.Get(), 0.5f);
}

TEST_F(AppSettingsTest, TheAlbumNameIsCutAtACharacterBoundary)
{
    // 2-byte characters after one byte: a cut at 254 bytes would split the last one.
    const QByteArray name = "a" + QString(150, QChar(0xE9)).toUtf8();
    // The name has 1 + 150 * 2 = 301 bytes and the limit is 254. One byte and 126 whole characters
    // make 253 bytes; the next character would end at 255, so it is dropped entirely. That leaves
    // 127 characters.
    const AppSettings loaded = LoadText("exportFolderName=" + name + "\n");
    EXPECT_EQ(loaded.exportFolderName.size(), 253u);
    EXPECT_EQ(QString::fromStdString(loaded.exportFolderName), QString::fromUtf8(name).left(127));

    // The same limit holds for a change in memory. With one-byte characters the cut falls exactly
    // at 254, and the reload gives the same name.
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.exportFolderName = std::string(300, 'x'); });
    EXPECT_EQ(AppSettingsPanel::GetAppSettings().exportFolderName, std::string(254, 'x'));
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_EQ(AppSettingsPanel::GetAppSettings().exportFolderName, std::string(254, 'x'));
}

TEST_F(AppSettingsTest, AlbumNameValidation)
{
    // Validation only reports: a name with a slash is refused by the check but stays in the record
    // as entered.
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.exportFolderName = "a/b"; });
    EXPECT_FALSE(AppSettingsPanel::ValidateExportFolderName());
    EXPECT_EQ(AppSettingsPanel::GetExportFolderName0(), QStringLiteral("a/b")); // stays stored
    // An empty name is stored as the default.
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.exportFolderName.clear(); });
    EXPECT_EQ(AppSettingsPanel::GetAppSettings().exportFolderName, "Tessaro+");
    EXPECT_EQ(AppSettingsPanel::GetExportFolderName0(), QStringLiteral("Tessaro+"));
    EXPECT_TRUE(AppSettingsPanel::ValidateExportFolderName());
}

TEST_F(AppSettingsTest, SettersClampAndSave)
{
    // The icon size is held within 0 to 2, so 7 becomes 2 and -3 becomes 0.
    AppSettingsPanel::SetNavBarIconSize(7);
    EXPECT_EQ(AppSettingsPanel::GetNavBarIconSize(), 2);
    AppSettingsPanel::SetNavBarIconSize(-3);
    EXPECT_EQ(AppSettingsPanel::GetNavBarIconSize(), 0);
    AppSettingsPanel::SetSignatureScanContrast(0.5f);
    // Nothing called SaveAppSettings, so the values read after this point show that each setter
    // wrote the file itself.
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_EQ(AppSettingsPanel::GetNavBarIconSize(), 0);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetSignatureScanContrast(), 0.5f);
}

// A save keeps every key it does not own: the hidden-text password (which the watermark model reads
// from the same file) survives the dark-mode switch, and so do other sections.
TEST_F(AppSettingsTest, ASaveKeepsTheKeysItDoesNotOwn)
{
    // The semicolon belongs to the password; many INI readers would take it for the start of a
    // comment and cut the value there. The second section checks that a save carries over more
    // than [Settings].
    WriteSettingBytes(
        AppSettingsPanel::GetSettingsFilePath(),
        "[Settings]\n\nhiddenTextDefaultPassword=my secret;1\nnavBarIconSize=1\n\n\n[Later]\n\nkey=value\n");
    AppSettingsPanel::ForgetAppSettings();
    ASSERT_EQ(AppSettingsPanel::GetNavBarIconSize(), 1);
    // The same object is asked before and after the two saves, so it also has to give the right
    // password once the file has been rewritten.
    WatermarkServices defaults;
    ASSERT_EQ(defaults.GetHiddenTextDefaultPassword().GetQString(), "my secret;1");

    AppSettingsPanel::SetDarkSkinMode(2);
    AppSettingsPanel::SetNavBarIconSize(2);
    EXPECT_EQ(defaults.GetHiddenTextDefaultPassword().GetQString(), "my secret;1");
    const QByteArray text = ReadBytes(AppSettingsPanel::GetSettingsFilePath());
    // The line end in front makes sure that the key still starts its own line.
    EXPECT_TRUE(text.contains("\nkey=value")) << text.toStdString();
    EXPECT_TRUE(text.contains("navBarIconSize=2")) << text.toStdString();
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_EQ(AppSettingsPanel::GetDarkSkinMode(), 2);
    EXPECT_EQ(AppSettingsPanel::GetNavBarIconSize(), 2);
}

TEST_F(AppSettingsTest, AMalformedFileGivesDefaultsAndStaysAsItWas)
{
    // Reading stops at the line without an equals sign. The icon size above it is kept, while
    // hapticsOn=false below it is never reached and stays at its default, true.
    const QByteArray text = "[Settings]\n\nnavBarIconSize=2\nthis line is no setting\nhapticsOn=false\n";
    WriteSettingBytes(AppSettingsPanel::GetSettingsFilePath(), text);
    const AppSettings loaded = AppSettingsPanel::GetAppSettings();
    EXPECT_EQ(loaded.navBarIconSize, 2); // what stood before the malformed line
    EXPECT_TRUE(loaded.hapticsOn);       // the rest: defaults
    // The defaults are returned although the loaded record holds an icon size of 2, and the call
    // must leave the unreadable file alone.
    EXPECT_EQ(AppSettingsPanel::TakeDefaultSettings(), AppSettings());
    EXPECT_EQ(ReadBytes(AppSettingsPanel::GetSettingsFilePath()), text);

    // A file that is not text at all.
    WriteSettingBytes(AppSettingsPanel::GetSettingsFilePath(), QByteArray("\xff\xfe\0\x01[", 5));
    // The first file's record is still in memory here, so without this call the second file would
    // not be read.
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_EQ(AppSettingsPanel::GetAppSettings(), AppSettings());
    // The length is given because the bytes contain a zero, at which the constructor would
    // otherwise stop.
    EXPECT_EQ(ReadBytes(AppSettingsPanel::GetSettingsFilePath()), QByteArray("\xff\xfe\0\x01[", 5));
}

// A change made while the file cannot be read whole leaves the file as it is: writing then would drop
// what stands after the malformed line (the hidden-text password and other sections among it).
TEST_F(AppSettingsTest, AChangeNeverRewritesAFileThatCannotBeReadWhole)
{
    // The password stands after the malformed line, where the reader does not get to. A file
    // rebuilt from what could be read would lose it.
    const QByteArray text =
        "[Settings]\n\nnavBarIconSize=2\nthis line is no setting\nhiddenTextDefaultPassword=kept\n";
    WriteSettingBytes(AppSettingsPanel::GetSettingsFilePath(), text);
    AppSettingsPanel::ForgetAppSettings();
    ASSERT_EQ(AppSettingsPanel::GetNavBarIconSize(), 2);
    AppSettingsPanel::SetNavBarIconSize(0);
    // The setter reports nothing to its caller, so the refusal to write is checked through the
    // result of an explicit save.
    EXPECT_FALSE(AppSettingsPanel::SaveAppSettings());
    EXPECT_EQ(ReadBytes(AppSettingsPanel::GetSettingsFilePath()), text);
}

TEST_F(AppSettingsTest, TheLegacyCopyIsReadThenReplacedByTheSharedFile)
{
    // Only the legacy file exists at this point, so the 5 below can come from nowhere else.
    WriteSettingBytes(AppSettingsPanel::GetLegacySettingsFilePath(),
                      "[Settings]\n\nmagnifyingGlassZoomLevel=5\n");
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetMagnifyingGlassZoomLevel(), 5);
    // Taking the defaults keeps the user's values in the shared file and removes the legacy copy.
    EXPECT_EQ(AppSettingsPanel::TakeDefaultSettings(), AppSettings());
    EXPECT_FALSE(KwFileExists(AppSettingsPanel::GetLegacySettingsFilePath()));
    // The line end is part of the search text, so a longer value that merely begins with 5 would
    // not pass.
    EXPECT_TRUE(ReadBytes(AppSettingsPanel::GetSettingsFilePath()).contains("magnifyingGlassZoomLevel=5\n"));
    // With the legacy copy gone, the value read after this call has to come from the shared file.
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetMagnifyingGlassZoomLevel(), 5);
}

TEST_F(AppSettingsTest, ResetDeletesTheSuppressedWarnings)
{
    // The suppressed warnings are stored as single keys and are not fields of the record, so
    // comparing records would not notice one that the reset left behind.
    for (const KwSetting<bool>* warning : AppSettingsPanel::kSuppressedWarnings)
        ASSERT_TRUE(KwFileSaveNumSetting(warning->key, 1));
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.finalJpegQuality = 0.5f; });
    AppSettingsPanel::ResetAppSettingsToDefaults(AppSettings());
    // -7 is the fallback for a key that is absent. A key that had merely been set to 0 would
    // return 0 and fail here.
    for (const KwSetting<bool>* warning : AppSettingsPanel::kSuppressedWarnings)
        EXPECT_EQ(KwFileLoadNumSetting(warning->key, -7), -7) << warning->key;
    EXPECT_EQ(AppSettingsPanel::GetAppSettings(), AppSettings());
    // Reading again from the file shows that the reset was saved and did not stop at the record in
    // memory.
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_EQ(AppSettingsPanel::GetAppSettings(), AppSettings());
}

TEST_F(AppSettingsTest, GettersAreSafeWhileTheRecordChanges)
{
    // Loading before the thread starts means the reader meets a complete record from its first
    // call on.
    AppSettingsPanel::LoadAppSettings();
    std::atomic<bool> stop{false};
    std::thread reader([&stop] {
        while (!stop) {
            const AppSettings copy = AppSettingsPanel::GetAppSettings();
            // The copy must hold one of the three whole names: the default from before the first
            // change or one of the two being written. A string caught halfway through an
            // assignment would match none. A failed ASSERT here ends the reader's function, not
            // the test.
            ASSERT_TRUE(copy.exportFolderName == "one" || copy.exportFolderName == "two" ||
                        copy.exportFolderName == "Tessaro+");
        }
    });
    for (int i = 0; i < 40; ++i)
        AppSettingsPanel::ChangeAppSettings(
            [i](AppSettings& s) { s.exportFolderName = i % 2 ? "one" : "two"; });
    // The reader loops until it sees the flag, so the flag has to be set before the join or the
    // join would never return.
    stop = true;
    reader.join();
}

// The order of precedence is as follows. Without a source type, or with a PDF, a photo becomes
// JPEG and the export options are not consulted; a video without a source type becomes a QuickTime
// movie. Otherwise hidden text that forces JPEG wins for a photo but has no effect on a video.
// Next come the types from the export options, and without those the source keeps its own type.
TEST(ExportedFileType, FollowsTheSourceTheHiddenTextAndTheExportOptions)
{
    Watermark options;
    options.type = Watermark::TYPE_EXPORT_OPS;
    options.exportPhotoFileType = KwStr("public.png");
    options.exportVideoFileType = KwStr("public.mpeg-4");
    Watermark forcing;
    forcing.type = Watermark::TYPE_STEGO;
    forcing.stegoForceJpegExport = true;
    const KwStr none;
    const KwStr heic("public.heic"), pdf(kUTTypePDF), mov(kUTTypeQuickTimeMovie);
    EXPECT_STREQ(AppSettingsPanel::ChooseExportedFileType(none, false, nullptr, &options), kUTTypeJPEG);
    EXPECT_STREQ(AppSettingsPanel::ChooseExportedFileType(none, true, nullptr, &options),
                 kUTTypeQuickTimeMovie);
    EXPECT_STREQ(AppSettingsPanel::ChooseExportedFileType(pdf, false, nullptr, &options), kUTTypeJPEG);
    EXPECT_STREQ(AppSettingsPanel::ChooseExportedFileType(heic, false, &forcing, &options), kUTTypeJPEG);
    EXPECT_STREQ(AppSettingsPanel::ChooseExportedFileType(heic, false, nullptr, &options), "public.png");
    EXPECT_STREQ(AppSettingsPanel::ChooseExportedFileType(heic, false, nullptr, nullptr), "public.heic");
    EXPECT_STREQ(AppSettingsPanel::ChooseExportedFileType(mov, true, &forcing, &options), "public.mpeg-4");
}

// The export-options watermark overrides the record; of two active ones the later in the list decides.
class AppSettingsStoreTest : public StoreTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first; the settings are then cleared so that only defaults stand
        // behind the watermarks of the store.
        StoreTest::SetUp();
        KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
        (void)KwFileDelete(AppSettingsPanel::GetSettingsFilePath());
        AppSettingsPanel::ForgetAppSettings();
    }
    // Adds an export-options record, using one flag for both dates, and makes every record of that
    // type active while all others are switched off. Calling it twice therefore leaves two active
    // records, which is the situation the test needs.
    Watermark* AddExportOptions(bool keepCreated, const char* album)
    {
        Watermark* w = store->NewWatermark(Watermark::TYPE_EXPORT_OPS);
        const double id = w->id;
        w->exportKeepCreatedDate = keepCreated;
        w->exportKeepModifiedDate = keepCreated;
        w->exportCustomAlbumName = KwStr(album);
        for (Watermark& record : store->watermarks)
            record.selected = record.type == Watermark::TYPE_EXPORT_OPS;
        // The record is looked up by its id and not returned through the earlier pointer.
        return store->FindWatermark(id);
    }
};

TEST_F(AppSettingsStoreTest, TheLastActiveExportOptionsWin)
{
    EXPECT_TRUE(AppSettingsPanel::GetKeepOriginalCreatedDate());
    EXPECT_EQ(AppSettingsPanel::GetExportFolderName(), QStringLiteral("Tessaro+"));

    // The id is kept rather than the pointer, because the second record goes in at the front of
    // the list and may move this one.
    const double first = AddExportOptions(false, "")->id;
    // The record's default for the created date is true, so false can only come from the
    // watermark. An empty album name is no choice and leaves the default name in force.
    EXPECT_FALSE(AppSettingsPanel::GetKeepOriginalCreatedDate());
    EXPECT_FALSE(AppSettingsPanel::GetKeepOriginalModifiedDate());
    EXPECT_EQ(AppSettingsPanel::GetExportFolderName(), QStringLiteral("Tessaro+"));
    // New records go to the front, so the first one made stays the later in the list and decides.
    AddExportOptions(true, "Holidays");
    EXPECT_FALSE(AppSettingsPanel::GetKeepOriginalCreatedDate());
    EXPECT_EQ(AppSettingsPanel::GetExportFolderName(), QStringLiteral("Tessaro+"));
    // With the first record inactive the second decides. The change counts from the next getter
    // on, with no save or reload in between.
    store->FindWatermark(first)->selected = false;
    EXPECT_TRUE(AppSettingsPanel::GetKeepOriginalCreatedDate());
    // The settings record's default is false here, so true shows that the second watermark is
    // being read.
    EXPECT_TRUE(AppSettingsPanel::GetKeepOriginalModifiedDate());
    EXPECT_EQ(AppSettingsPanel::GetExportFolderName(), QStringLiteral("Holidays"));
}

} // namespace
