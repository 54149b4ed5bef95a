/*
 * Number settings are saved, loaded and deleted through the plain functions, each value in its own
 * file in the settings folder. Some tests plant files directly, to check double values, wrong
 * sizes and a legacy file in Documents; the last passes keys that would lead out of the folder. No
 * fixture empties the folder, so the tests delete their keys themselves.
 */
#include "core/KwSettings.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// KwFileLoad hands over a block that the caller must free, so the bytes are copied into the vector
// first.
std::vector<unsigned char> SettingFileBytes(const KwFilePath& path)
{
    unsigned char* block = nullptr;
    const int size = KwFileLoad(path, &block);
    std::vector<unsigned char> bytes(block, block + size);
    std::free(block);
    return bytes;
}

TEST(KwSettingsTest, SavesFourBytesAndTellsWhetherTheValueChanged)
{
    (void)KwFileDeleteSetting("k");
    // The result says whether the value changed, not whether the write worked: 2.5 saved twice
    // gives true, then false.
    EXPECT_TRUE(KwFileSaveNumSetting("k", 2.5f));
    EXPECT_FALSE(KwFileSaveNumSetting("k", 2.5f)) << "the same value again";
    // 2.5f is 0x40200000, stored with the lowest byte first.
    EXPECT_EQ(SettingFileBytes(KwFilePath::GetSettingsPath(KwStr(".k"))),
              (std::vector<unsigned char>{0x00, 0x00, 0x20, 0x40}));
    EXPECT_EQ(KwFileLoadNumSetting("k", 0), 2.5f);
    EXPECT_EQ(KwFileLoadNumSetting(".k", 0), 2.5f) << "x and .x name one file";
    EXPECT_TRUE(KwFileSaveNumSetting(".k", -1.0f));
    EXPECT_EQ(KwFileLoadNumSetting("k", 0), -1.0f);

    (void)KwFileDeleteSetting("m");
    EXPECT_FALSE(KwFileSaveNumSetting("m", FLT_MAX)) << "a missing value reads as FLT_MAX";
    EXPECT_EQ(KwFileLoadNumSetting("m", 0), FLT_MAX) << "written all the same";
    EXPECT_FALSE(KwFileSaveNumSetting("m", NAN));
    EXPECT_TRUE(std::isnan(KwFileLoadNumSetting("m", 0)));
    EXPECT_FALSE(KwFileSaveNumSetting("m", 1.0f)) << "NaN on either side counts as unchanged";

    EXPECT_TRUE(KwFileDeleteSetting("k"));
    EXPECT_EQ(KwFileLoadNumSetting("k", 7), 7.0f);
    EXPECT_TRUE(KwFileDeleteSetting("none")) << "nothing to delete";
}

TEST(KwSettingsTest, ReadsDoublesAndRefusesOtherSizes)
{
    // An 8-byte file is read as a double and narrowed to float: 1.25 stays exact, while 1e300 is
    // beyond a float and becomes infinity.
    const double wide = 1.25;
    ASSERT_TRUE(KwFileSave(KwFilePath::GetSettingsPath(KwStr("wide")), &wide, 8));
    EXPECT_EQ(KwFileLoadNumSetting("wide", 0), 1.25f);
    const double huge = 1e300;
    ASSERT_TRUE(KwFileSave(KwFilePath::GetSettingsPath(KwStr("huge")), &huge, 8));
    EXPECT_EQ(KwFileLoadNumSetting("huge", 0), INFINITY);
    // Five bytes are neither a float nor a double, so the caller's default comes back.
    ASSERT_TRUE(KwFileSave(KwFilePath::GetSettingsPath(KwStr("five")), "12345", 5));
    EXPECT_EQ(KwFileLoadNumSetting("five", 3), 3.0f);
    ASSERT_TRUE(KwFileSave(KwFilePath::GetSettingsPath(KwStr("empty")), "", 0));
    EXPECT_EQ(KwFileLoadNumSetting("empty", 3), 3.0f);
    for (const char* key : {"wide", "huge", "five", "empty"}) (void)KwFileDeleteSetting(key);
}

TEST(KwSettingsTest, MovesALegacyFileFromDocuments)
{
    const KwFilePath legacy = KwFilePath::GetDocsPath(KwStr(".k2"));
    const float value = 4.5f;
    ASSERT_TRUE(KwFileSave(legacy, &value, 4));
    // The first load answers the value and also moves the file.
    EXPECT_EQ(KwFileLoadNumSetting("k2", 0), 4.5f);
    EXPECT_FALSE(KwFileExists(legacy));
    EXPECT_TRUE(KwFileExists(KwFilePath::GetSettingsPath(KwStr("k2"))));

    ASSERT_TRUE(KwFileDeleteSetting("k2"));
    // The settings file is gone by now, so the delete finds nothing but the legacy copy.
    ASSERT_TRUE(KwFileSave(legacy, &value, 4));
    EXPECT_TRUE(KwFileDeleteSetting("k2"));
    EXPECT_FALSE(KwFileExists(legacy)) << "a delete takes the legacy file too";
}

TEST(KwSettingsTest, RefusesKeysOutsideTheFolder)
{
    const KwFilePath outside = KwFilePath::GetAppGroupPath(KwStr(".escape"));
    // The cast gives the null entry the same type as the literals, without which the list's type
    // could not be deduced.
    for (const char* key : {"../.escape", "a/b", "..", ".", "", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(KwFileSaveNumSetting(key, 1.0f)) << (key ? key : "null");
        EXPECT_EQ(KwFileLoadNumSetting(key, 9), 9.0f);
        EXPECT_FALSE(KwFileDeleteSetting(key));
    }
    EXPECT_FALSE(KwFileExists(outside));
    // Keys such as "." and ".." name folders, so a delete that let them through could hit the
    // folder itself.
    EXPECT_TRUE(KwFileExists(KwFilePath::GetSettingsPath(KwStr("x")).GetPathParentDirs().GetChars(), true))
        << "the settings folder itself is still there";
}

} // namespace
