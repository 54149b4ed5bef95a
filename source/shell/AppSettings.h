#pragma once

#include "ShellSettingsTable.h"

#include "model/WatermarkSettingsTable.h"

#include <cstdint>
#include <string>

// The user's application preferences: one fixed record, stored as the INI file "AppSettings" (section
// "Settings") in the shared data root, every field under its own key. Keys, defaults and ranges are
// declared in ShellSettingsTable (and WatermarkSettingsTable for the scan contrast). The record is
// reached through AppSettingsPanel only; this is its plain value form, a copy a caller may keep.
struct AppSettings
{
    static constexpr const char* kDefaultExportFolderName =
        ShellSettingsTable::kExportFolderName.defaultValue;
    // The album name keeps at most this many bytes of UTF-8 (cut at a character boundary).
    static constexpr int kExportFolderNameMaxBytes = ShellSettingsTable::kExportFolderName.maxBytes;

    int32_t darkSkinMode = ShellSettingsTable::kDarkSkinMode.defaultValue;
    int32_t navBarIconSize = ShellSettingsTable::kNavBarIconSize.defaultValue;
    bool retinaPreview = ShellSettingsTable::kRetinaPreview.defaultValue;
    float finalJpegQuality = ShellSettingsTable::kFinalJpegQuality.defaultValue;
    bool betterJpegCompression = ShellSettingsTable::kBetterJpegCompression.defaultValue;
    float signatureScanContrast = WatermarkSettingsTable::kSignatureScanContrast.defaultValue;
    bool removeGPSLocationMetadata = ShellSettingsTable::kRemoveGPSLocationMetadata.defaultValue;
    bool keepOriginalModifiedDate = ShellSettingsTable::kKeepOriginalModifiedDate.defaultValue;
    bool keepOriginalCreatedDate = ShellSettingsTable::kKeepOriginalCreatedDate.defaultValue;
    std::string exportFolderName = kDefaultExportFolderName; // UTF-8
    float magnifyingGlassZoomLevel = ShellSettingsTable::kMagnifyingGlassZoomLevel.defaultValue;
    float checkersBrightness2 = ShellSettingsTable::kCheckersBrightness.defaultValue;
    bool enableFeedbackSounds4 = ShellSettingsTable::kEnableFeedbackSounds.defaultValue;
    bool warnAboutGenericNames = ShellSettingsTable::kWarnAboutGenericNames.defaultValue;
    bool hapticsOn = ShellSettingsTable::kHapticsOn.defaultValue;
    bool useAppleColorPicker = ShellSettingsTable::kUseAppleColorPicker.defaultValue;
    bool extraTesterFeedback = ShellSettingsTable::kExtraTesterFeedback.defaultValue;

    bool operator==(const AppSettings&) const = default;
};
