/*
 * Checks that WatermarkServices takes the hidden-text password and the scan contrast from the
 * settings file, and falls back to defaults when a value is absent or unusable. One services
 * object serves the whole test while the file is rewritten beneath it, so each getter must reflect
 * the file's present content.
 */
#include "model/WatermarkServices.h"

#include "core/KwFile.h"
#include "core/KwFilePath.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

TEST(WatermarkServices, DefaultsReadTheApplicationSettingsFile)
{
    WatermarkServices services;
    const KwFilePath settings = KwFilePath::GetAppGroupPath(KwStr("AppSettings"));
    (void)KwFileEnsureDeleted(settings);
    EXPECT_EQ(services.GetHiddenTextDefaultPassword(), KwStr(WatermarkServices::kHiddenTextDefaultPassword));
    EXPECT_FLOAT_EQ(services.GetSignatureScanContrast(), 0.74f);

    // An empty password and a contrast of 1.5 both yield the defaults, as do keys outside
    // [Settings].
    const struct
    {
        const char* file;
        const char* password;
        float contrast;
    } cases[] = {
        {"[Settings]\nhiddenTextDefaultPassword=my own veil\nsignatureScanContrast=0.5\n", "my own veil",
         0.5f},
        {"[Settings]\nhiddenTextDefaultPassword=\nsignatureScanContrast=1.5\n",
         WatermarkServices::kHiddenTextDefaultPassword, 0.74f},
        {"[Other]\nhiddenTextDefaultPassword=elsewhere\nsignatureScanContrast=0.2x\n",
         WatermarkServices::kHiddenTextDefaultPassword, 0.74f},
    };
    for (const auto& c : cases) {
        QFile file(settings.GetQString());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        // Closing flushes the text to disk before the getters read it.
        file.close();
        EXPECT_EQ(services.GetHiddenTextDefaultPassword(), KwStr(c.password)) << c.file;
        EXPECT_FLOAT_EQ(services.GetSignatureScanContrast(), c.contrast) << c.file;
    }
    (void)KwFileEnsureDeleted(settings);
}
