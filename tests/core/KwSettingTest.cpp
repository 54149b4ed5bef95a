/*
 * Typed settings are checked over three stores: small number files, QSettings, and the "Settings"
 * section of one text file. The constants below declare a key, store, default and range. The
 * reading tests plant raw bytes, lines or QVariants behind a getter and check what it answers,
 * while the writing tests go through Set and Delete and check the result on disk or the change
 * signal. The tests share these keys, so the fixture names the stores first and then empties them
 * before and after each test.
 */
#include "core/KwSetting.h"
#include "core/KwFile.h"
#include "core/KwSettings.h"
#include "core/KwSettingsNotifier.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSettings>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Declarations of every type and store, as the libraries' tables declare theirs.
constexpr KwSetting<bool> kFlagFile{"test-flag", KwSettingStore::NumberFile, true};
// No range rule is given, so a value outside 0 to 4 reads as the default: 5 gives 0, not the
// nearest end 4.
constexpr KwSetting<int32_t> kModeFile{"test-mode", KwSettingStore::NumberFile, 0, 0, 4};
// The default lies strictly inside the range, so a fallback and a clamp give different answers:
// NaN reads as 296, 100 as 220 and 999 as 560.
constexpr KwSetting<float> kWidthFile{"test-width", KwSettingStore::NumberFile, 296, 220,
                                      560,          KwSettingRange::Clamp};
constexpr KwSetting<bool> kFlagDefaults{"Test/Flag", KwSettingStore::UserDefaults, true};
// The default 1 sits between the two ends, so a clamped 9 (read as 2) cannot be mistaken for a
// fallback to the default.
constexpr KwSetting<int32_t> kSizeDefaults{"Test/Size", KwSettingStore::UserDefaults, 1, 0,
                                           2,           KwSettingRange::Clamp};
constexpr KwTextSetting kFolderDefaults{"Test/Folder", KwSettingStore::UserDefaults, ""};
constexpr KwSetting<bool> kFlagIni{"testFlag", KwSettingStore::AppSettingsFile, false};
constexpr KwSetting<int32_t> kSizeIni{"testSize",           KwSettingStore::AppSettingsFile, 1, 0, 2,
                                      KwSettingRange::Clamp};
// The default is also the lower end. A stored 5 must give -1, whereas clamping would give 1.
constexpr KwSetting<int32_t> kModeIni{"testMode", KwSettingStore::AppSettingsFile, -1, -1, 1};
// 0.954 has no exact float value, which makes the trip through text a real check: the digits
// written must bring back the very same float.
constexpr KwSetting<float> kQualityIni{"testQuality", KwSettingStore::AppSettingsFile, 0.954f, 0, 1};
// With 0 in the middle of the range, each kind of bad input has its own answer: -3 gives -1, inf
// gives 1 and nan gives 0.
constexpr KwSetting<float> kBrightnessIni{"testBrightness",     KwSettingStore::AppSettingsFile, 0, -1, 1,
                                          KwSettingRange::Clamp};
// The last argument limits the text's length in UTF-8 bytes, not characters. The default fills
// those 8 bytes exactly.
constexpr KwTextSetting kNameIni{"testName", KwSettingStore::AppSettingsFile, "Tessaro+", 8};
// The key is a prefix that the caller's suffix completes: Get("1.0") works on "test-count-1.0",
// which is also the key the change signal carries and the one Clear deletes.
constexpr KwSettingFamily<int32_t> kCountFamily{
    {"test-count-", KwSettingStore::NumberFile, 0, 0, INT32_MAX, KwSettingRange::Clamp}};

// Resolved on each call, so within the tests it follows the group directory that SetUp has named.
KwFilePath IniPath()
{
    return KwFilePath::GetAppGroupPath(KwStr(kKwAppSettingsFileName));
}

// A file that cannot be opened gives the same empty array as an empty file. The callers compare
// with non-empty content, so a missing file still fails their check.
QByteArray ReadBytes(const KwFilePath& path)
{
    QFile file(path.GetQString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Plants content without going through a setting. The ASSERT returns from this helper alone: a
// failed save marks the test as failed, but the calling test runs on.
void WriteBytes(const KwFilePath& path, const QByteArray& bytes)
{
    KwFileMakeFolders(KwFilePath(path.GetPathParentDirs()).GetQString());
    ASSERT_TRUE(KwFileSave(path, bytes.constData(), bytes.size()));
}

// Every test starts with empty stores, under the application's own QSettings names.
class KwSettingTest : public ::testing::Test
{
protected:
    // Order matters: a QSettings built without arguments finds its store by the organization and
    // application names, and IniPath needs the group directory, so all three are set before Clear
    // touches the stores.
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("tessaro"));
        QCoreApplication::setApplicationName(QStringLiteral("tessaro"));
        KwFilePath::SetupAppGroupDir("group.test");
        Clear();
    }
    // Clearing again at the end keeps values from reaching other suites in the same process, or
    // the next run.
    void TearDown() override { Clear(); }
    static void Clear()
    {
        // Both temporaries open the same store, and QSettings objects of one process share its
        // state, so the sync of the second writes out what the first cleared.
        QSettings().clear();
        QSettings().sync();
        (void)KwFileDelete(IniPath());
        (void)KwFileDelete(KwFilePath::GetDocsPath(KwStr(kKwAppSettingsFileName)));
        // Number settings are single files, so each has to be named here, a family's key with its
        // suffix. A test that stores under a new key must add it, or the value stays for the next
        // test.
        for (const char* key : {"test-flag", "test-mode", "test-width", "test-count-1.0"})
            (void)KwFileDeleteSetting(key);
    }
};

// Relies on SetUp having emptied the stores. The existence check stands last so that it covers the
// getters and the IsStored calls before it.
TEST_F(KwSettingTest, WithNothingStoredEveryGetterAnswersItsDefault)
{
    EXPECT_TRUE(kFlagFile.Get());
    EXPECT_EQ(kModeFile.Get(), 0);
    EXPECT_EQ(kWidthFile.Get(), 296);
    EXPECT_TRUE(kFlagDefaults.Get());
    EXPECT_EQ(kSizeDefaults.Get(), 1);
    EXPECT_EQ(kFolderDefaults.Get(), QString());
    EXPECT_FALSE(kFlagIni.Get());
    EXPECT_EQ(kModeIni.Get(), -1);
    EXPECT_FLOAT_EQ(kQualityIni.Get(), 0.954f);
    EXPECT_EQ(kNameIni.Get(), QStringLiteral("Tessaro+"));
    EXPECT_EQ(kCountFamily.Get("1.0"), 0);
    // A getter's answer cannot tell a missing value from a stored one that equals the default, so
    // IsStored is checked on its own.
    EXPECT_FALSE(kFlagFile.IsStored());
    EXPECT_FALSE(kNameIni.IsStored());
    // Reading writes nothing.
    EXPECT_FALSE(KwFileExists(IniPath()));
}

// What a stored text of the settings record's file reads as: malformed values give the default, values
// out of range the default or the nearest end (clamping ranges); the other keys of the file are read
// as they are.
TEST_F(KwSettingTest, StoredTextsReadByTheTypeAndRange)
{
    struct Case
    {
        // Goes into the "Settings" section verbatim, so a row may hold text that Set would not
        // write.
        const char* line;
        // Called after the row's file has been written. Building the table reads nothing.
        std::function<bool()> holds;
    };
    // Worked rows: testSize=7 clamps to 2, but 1.5 is no integer and gives the default 1.
    // 99999999999999 does not fit an int32_t and still clamps to 2. testFlag takes "undefined" as
    // true, while "yes" gives false. In the last row "a" and four 2-byte characters make 9 bytes;
    // the limit of 8 leaves room for three of them, so 7 bytes remain.
    const std::vector<Case> cases = {
        {"testFlag=true", [] { return kFlagIni.Get(); }},
        {"testFlag=TRUE", [] { return kFlagIni.Get(); }},
        {"testFlag=1", [] { return kFlagIni.Get(); }},
        {"testFlag=-1", [] { return kFlagIni.Get(); }},
        {"testFlag=undefined", [] { return kFlagIni.Get(); }},
        {"testFlag=yes", [] { return !kFlagIni.Get(); }},
        {"testFlag=0.5", [] { return !kFlagIni.Get(); }},
        {"testFlag=", [] { return !kFlagIni.Get(); }},
        {"testSize=2", [] { return kSizeIni.Get() == 2; }},
        {"testSize=2.0", [] { return kSizeIni.Get() == 2; }},
        {"testSize=7", [] { return kSizeIni.Get() == 2; }},
        {"testSize=-3", [] { return kSizeIni.Get() == 0; }},
        {"testSize=1.5", [] { return kSizeIni.Get() == 1; }},
        {"testSize=big", [] { return kSizeIni.Get() == 1; }},
        {"testSize=99999999999999", [] { return kSizeIni.Get() == 2; }},
        {"testMode=1", [] { return kModeIni.Get() == 1; }},
        {"testMode=5", [] { return kModeIni.Get() == -1; }},
        {"testMode=2x", [] { return kModeIni.Get() == -1; }},
        {"testQuality=0.5", [] { return kQualityIni.Get() == 0.5f; }},
        {"testQuality= 0.5 ", [] { return kQualityIni.Get() == 0.5f; }},
        {"testQuality=0.5x", [] { return kQualityIni.Get() == 0.954f; }},
        {"testQuality=1.5", [] { return kQualityIni.Get() == 0.954f; }},
        {"testQuality=nan", [] { return kQualityIni.Get() == 0.954f; }},
        {"testQuality=1e999", [] { return kQualityIni.Get() == 0.954f; }},
        {"testBrightness=-0.25", [] { return kBrightnessIni.Get() == -0.25f; }},
        {"testBrightness=-3", [] { return kBrightnessIni.Get() == -1; }},
        {"testBrightness=inf", [] { return kBrightnessIni.Get() == 1; }},
        {"testBrightness=nan", [] { return kBrightnessIni.Get() == 0; }},
        {"testName=", [] { return kNameIni.Get() == QStringLiteral("Tessaro+"); }},
        {"testName=Album", [] { return kNameIni.Get() == QStringLiteral("Album"); }},
        {"testName=abcdefghijk", [] { return kNameIni.Get() == QStringLiteral("abcdefgh"); }},
        // 2-byte characters: a cut at 8 bytes after one byte would split the fourth.
        {"testName=a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         [] { return kNameIni.Get() == QString::fromUtf8("a\xC3\xA9\xC3\xA9\xC3\xA9"); }},
    };
    for (const Case& c : cases) {
        // The row's line stands between an unrelated key and a second section that holds
        // testSize=0. A reader that ran on past its own section would answer 0 for the row
        // testSize=2.
        WriteBytes(IniPath(),
                   QByteArray("[Settings]\n\nother=kept\n") + c.line + "\n[Later]\n\ntestSize=0\n");
        EXPECT_TRUE(c.holds()) << c.line;
    }
    // Another section's key is not the setting.
    WriteBytes(IniPath(), "[Other]\n\ntestSize=2\n");
    // The file's single testSize is 2 and belongs to another section, so the answer is the default
    // 1.
    EXPECT_EQ(kSizeIni.Get(), 1);
}

// The number files: a file of the wrong size, a value that is not a number, a fraction for an integer
// and a value out of range read by the rules; each key is its own file, so a bad one spoils no other.
TEST_F(KwSettingTest, StoredNumbersReadByTheTypeAndRange)
{
    struct Case
    {
        // Printed when a row fails, since the raw bytes would say little.
        const char* what;
        QByteArray bytes; // the file's content; a float in the processor's byte order
        std::function<bool()> holds;
    };
    // Copies the float's four bytes as they lie in memory. QByteArray takes its own copy, so the
    // parameter may go out of scope.
    const auto f = [](float value) { return QByteArray(reinterpret_cast<const char*>(&value), 4); };
    // 2.5 gives the default 0, not a rounded 2 or 3, and 5 gives 0 instead of the upper end 4. The
    // 3-byte content needs its explicit length: it begins with zero bytes, at which a plain C
    // string would end.
    const std::vector<Case> cases = {
        {"a mode", f(3), [] { return kModeFile.Get() == 3; }},
        {"a fraction for a mode", f(2.5f), [] { return kModeFile.Get() == 0; }},
        {"a mode out of range", f(5), [] { return kModeFile.Get() == 0; }},
        {"a negative mode", f(-1), [] { return kModeFile.Get() == 0; }},
        {"not a number", f(NAN), [] { return kModeFile.Get() == 0; }},
        {"a file of 3 bytes", QByteArray("\0\0\x40", 3), [] { return kModeFile.Get() == 0; }},
        {"an empty file", QByteArray(), [] { return kModeFile.Get() == 0; }},
        {"a huge number", f(FLT_MAX), [] { return kModeFile.Get() == 0; }},
    };
    // 400 differs from the default 296, so reading it back in each round shows that the width's
    // own file was used and not a fallback.
    ASSERT_TRUE(kWidthFile.Set(400));
    for (const Case& c : cases) {
        // The file's name is the key with a dot in front.
        WriteBytes(KwFilePath::GetSettingsPath(KwStr(".test-mode")), c.bytes);
        EXPECT_TRUE(c.holds()) << c.what;
        EXPECT_EQ(kWidthFile.Get(), 400) << c.what;
    }

    // Pairs of stored value and expected answer. Minus infinity still has a nearest end, 220; NaN
    // has none and gives the default 296.
    const std::vector<std::pair<float, float>> widths = {
        {100, 220}, {999, 560}, {NAN, 296}, {-INFINITY, 220}};
    for (const auto& [stored, read] : widths) {
        WriteBytes(KwFilePath::GetSettingsPath(KwStr(".test-width")), f(stored));
        EXPECT_EQ(kWidthFile.Get(), read) << stored;
    }
    // 0 reads as false, so the true that follows for NaN is the default and not a value left from
    // before.
    WriteBytes(KwFilePath::GetSettingsPath(KwStr(".test-flag")), f(0));
    EXPECT_FALSE(kFlagFile.Get());
    WriteBytes(KwFilePath::GetSettingsPath(KwStr(".test-flag")), f(NAN));
    EXPECT_TRUE(kFlagFile.Get());
}

TEST_F(KwSettingTest, UserDefaultsReadByTheTypeAndRange)
{
    // The setting's default is true, so the rows that expect false can pass only if the stored
    // value was understood, be it a bool, a number or a text.
    const std::vector<std::pair<QVariant, bool>> flags = {{QVariant(false), false},
                                                          {QVariant(true), true},
                                                          {QVariant(QStringLiteral("false")), false},
                                                          {QVariant(QStringLiteral("0")), false},
                                                          {QVariant(QStringLiteral("maybe")), true},
                                                          {QVariant(0), false}};
    for (const auto& [stored, read] : flags) {
        // Stored directly through QSettings, which lets the test plant types and texts that the
        // typed Set does not accept.
        QSettings().setValue(QString::fromUtf8(kFlagDefaults.key), stored);
        EXPECT_EQ(kFlagDefaults.Get(), read) << stored.toString().toStdString();
    }
    // 9 is a number out of range and clamps to 2; "large" is no number and gives the default 1.
    QSettings().setValue(QString::fromUtf8(kSizeDefaults.key), 9);
    EXPECT_EQ(kSizeDefaults.Get(), 2);
    QSettings().setValue(QString::fromUtf8(kSizeDefaults.key), QStringLiteral("large"));
    EXPECT_EQ(kSizeDefaults.Get(), 1);
}

// The signal tells once for each change of the value a getter answers: never for the same value again,
// nor for a value the range turns into the one already there.
TEST_F(KwSettingTest, TheChangeSignalComesOnceForARealChange)
{
    // Keys in the order in which their signals arrive, repeats included.
    QStringList changed;
    const QMetaObject::Connection connection =
        QObject::connect(&KwSettingsNotifier::Get(), &KwSettingsNotifier::Changed,
                         [&changed](const QString& key) { changed.append(key); });
    // Hands the list over and leaves it empty, so each check covers just the writes since the
    // previous one.
    const auto keys = [&changed] { return std::exchange(changed, QStringList()); };

    ASSERT_TRUE(kModeFile.Set(2));
    // The list is read right after Set with no event loop in between, so the signal has to arrive
    // before Set returns.
    EXPECT_EQ(keys(), QStringList{"test-mode"});
    ASSERT_TRUE(kModeFile.Set(2));
    EXPECT_EQ(keys(), QStringList()) << "the same value again";
    // Going from 2 to 0 is a change. The 9 that follows is stored as the default 0, which is
    // already there, so two writes give one key.
    ASSERT_TRUE(kModeFile.Set(0));
    ASSERT_TRUE(kModeFile.Set(9)) << "out of range: stored as the default";
    EXPECT_EQ(keys(), QStringList{"test-mode"});
    ASSERT_TRUE(kModeFile.Delete());
    EXPECT_EQ(keys(), QStringList()) << "deleting leaves the default, as before";

    ASSERT_TRUE(kFlagFile.Set(true));
    EXPECT_EQ(keys(), QStringList()) << "the default written over nothing changes no value";
    // The value goes from true to false, and Delete brings the default true back: two changes, two
    // keys.
    ASSERT_TRUE(kFlagFile.Set(false));
    ASSERT_TRUE(kFlagFile.Delete());
    EXPECT_EQ(keys(), (QStringList{"test-flag", "test-flag"}));

    ASSERT_TRUE(kSizeIni.Set(2));
    ASSERT_TRUE(kSizeIni.Set(5)); // clamped to 2
    ASSERT_TRUE(kBrightnessIni.Set(-0.5f));
    ASSERT_TRUE(kBrightnessIni.Set(-0.5f));
    EXPECT_EQ(keys(), (QStringList{"testSize", "testBrightness"}));

    // From the default to "Album" is one change and back to the default by the empty text is
    // another. The repeated "Album" and the written-out default add none.
    ASSERT_TRUE(kNameIni.Set(QStringLiteral("Album")));
    ASSERT_TRUE(kNameIni.Set(QStringLiteral("Album")));
    ASSERT_TRUE(kNameIni.Set(QString())); // empty: the default
    ASSERT_TRUE(kNameIni.Set(QStringLiteral("Tessaro+")));
    EXPECT_EQ(keys(), (QStringList{"testName", "testName"}));

    // The text has to come back from the store exactly, percent sign and space included, or the
    // second write would count as a change.
    ASSERT_TRUE(kFolderDefaults.Set(QStringLiteral("/home/u/50% off")));
    ASSERT_TRUE(kFolderDefaults.Set(QStringLiteral("/home/u/50% off")));
    // 1 is the default and nothing was stored, so this write adds no key to the list.
    ASSERT_TRUE(kSizeDefaults.Set(1));
    EXPECT_EQ(keys(), QStringList{"Test/Folder"});

    ASSERT_TRUE(kCountFamily.Set("1.0", 3));
    ASSERT_TRUE(kCountFamily.Set("1.0", 3));
    EXPECT_EQ(keys(), QStringList{"test-count-1.0"});
    // The lambda refers to the local list, and the notifier lives on after the test.
    QObject::disconnect(connection);
}

// The stores keep the formats older versions wrote: the number files 4 bytes of float, the record's
// file "key=value" lines in its "Settings" section (every other key and section kept), the user
// defaults Qt's INI file. What one version writes, the next reads unchanged.
TEST_F(KwSettingTest, WhatIsWrittenKeepsItsFormatAndLoadsUnchanged)
{
    ASSERT_TRUE(kWidthFile.Set(356));
    const float width = 356;
    EXPECT_EQ(ReadBytes(KwFilePath::GetSettingsPath(KwStr(".test-width"))),
              QByteArray(reinterpret_cast<const char*>(&width), 4));
    // The plain number functions read the same file by the same key, so typed and untyped callers
    // can share a value.
    EXPECT_EQ(KwFileLoadNumSetting("test-width", 0), 356);
    ASSERT_TRUE(kFlagFile.Set(false));
    // The fallback -1 is no value a flag is stored as, so 0 proves that the file was read.
    EXPECT_EQ(KwFileLoadNumSetting("test-flag", -1), 0);
    ASSERT_TRUE(kCountFamily.Set("1.0", 12));
    EXPECT_EQ(KwFileLoadNumSetting("test-count-1.0", -1), 12);

    // The seed holds a foreign key whose value contains a space and a semicolon, an old testSize,
    // extra blank lines and a second section. All but the old testSize must survive the four
    // writes.
    WriteBytes(IniPath(), "[Settings]\n\nhidden=my secret;1\ntestSize=0\n\n\n[Later]\n\nkey=value\n");
    ASSERT_TRUE(kSizeIni.Set(2));
    ASSERT_TRUE(kQualityIni.Set(0.954f));
    ASSERT_TRUE(kFlagIni.Set(true));
    ASSERT_TRUE(kNameIni.Set(QStringLiteral("50% off")));
    // testSize is replaced where it stands, and the new keys take the exact places shown here.
    // 0.954f is really 0.95399999618530..., written with 13 decimals, enough for the exact
    // comparison below to hold. The percent sign is stored unescaped.
    EXPECT_EQ(ReadBytes(IniPath()).toStdString(), std::string("[Settings]\n\n"
                                                              "testName=50% off\n"
                                                              "testQuality=0.9539999961853\n"
                                                              "hidden=my secret;1\n"
                                                              "testSize=2\n"
                                                              "testFlag=true\n"
                                                              "\n\n[Later]\n\nkey=value\n"));
    EXPECT_EQ(kSizeIni.Get(), 2);
    EXPECT_EQ(kQualityIni.Get(), 0.954f);
    EXPECT_TRUE(kFlagIni.Get());
    EXPECT_EQ(kNameIni.Get(), QStringLiteral("50% off"));

    ASSERT_TRUE(kFlagDefaults.Set(false));
    ASSERT_TRUE(kFolderDefaults.Set(QStringLiteral("/home/u/Pictures")));
    // A separate QSettings object reads the values by their plain keys, without the setting's own
    // conversion.
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("Test/Flag")).toString(), QStringLiteral("false"));
    EXPECT_EQ(settings.value(QStringLiteral("Test/Folder")).toString(), QStringLiteral("/home/u/Pictures"));
    EXPECT_FALSE(kFlagDefaults.Get());
    EXPECT_EQ(kFolderDefaults.Get(), QStringLiteral("/home/u/Pictures"));
    ASSERT_TRUE(kFolderDefaults.Delete());
    // Delete removes the key itself and does not store an empty text in its place.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Test/Folder")));
}

// A first write while only the legacy copy in Documents exists takes its keys along into the shared
// data root; the legacy copy is read, never written.
TEST_F(KwSettingTest, AFirstWriteKeepsTheLegacyCopysKeys)
{
    const KwFilePath legacy = KwFilePath::GetDocsPath(KwStr(kKwAppSettingsFileName));
    // If both names led to one file, the test would pass without proving anything.
    ASSERT_NE(legacy.GetQString(), IniPath().GetQString());
    WriteBytes(legacy, "[Settings]\n\ntestSize=0\ntestMode=1\n");
    // The default is 1, so 0 can come only from the legacy copy.
    EXPECT_EQ(kSizeIni.Get(), 0);
    ASSERT_TRUE(kSizeIni.Set(2));
    EXPECT_EQ(ReadBytes(legacy), QByteArray("[Settings]\n\ntestSize=0\ntestMode=1\n"));
    EXPECT_EQ(kSizeIni.Get(), 2);
    // testMode was not written in this test, and its default is -1, so 1 shows that the legacy
    // value outlived the first write of another key.
    EXPECT_EQ(kModeIni.Get(), 1);
}

// A write to a settings file that cannot be read whole fails and leaves the file as it is: writing it
// would drop what stands after the malformed line.
TEST_F(KwSettingTest, AWriteNeverRewritesAFileThatCannotBeReadWhole)
{
    // The malformed line stands between two valid ones, so a rewrite from what was read up to
    // there would lose testMode.
    const QByteArray text = "[Settings]\n\ntestSize=0\nthis line is no setting\ntestMode=1\n";
    WriteBytes(IniPath(), text);
    EXPECT_FALSE(kSizeIni.Set(2));
    EXPECT_EQ(ReadBytes(IniPath()), text);
}

} // namespace
