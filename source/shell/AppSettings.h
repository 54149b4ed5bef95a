#pragma once

#include <cstdint>
#include <string>

// The user's application preferences: one fixed record, stored as the INI file "AppSettings" (section
// "Settings") in the shared data root, every field under its own name as key. The record is reached
// through AppSettingsPanel only; this is its plain value form, a copy a caller may keep.
struct AppSettings
{
    static constexpr const char* kDefaultExportFolderName = "Tessaro+";
    // The album name keeps at most this many bytes of UTF-8 (cut at a character boundary).
    static constexpr int kExportFolderNameMaxBytes = 254;

    int32_t darkSkinMode = -1;  // -1 follow the desktop, 0 light, 1 dark
    int32_t navBarIconSize = 1; // bottom bar: 0 small, 1 medium, 2 large
    bool retinaPreview = true;  // preview and layers at the screen scale
    float finalJpegQuality = 0.954f;
    bool betterJpegCompression = false;
    float signatureScanContrast = 0.74f;
    bool removeGPSLocationMetadata = false;
    bool keepOriginalModifiedDate = false;
    bool keepOriginalCreatedDate = true;
    std::string exportFolderName = kDefaultExportFolderName; // UTF-8
    float magnifyingGlassZoomLevel = 3;
    float checkersBrightness2 = 0; // -1 to 1
    bool enableFeedbackSounds4 = true;
    bool warnAboutGenericNames = true;
    bool hapticsOn = true;
    bool useAppleColorPicker = false;
    bool extraTesterFeedback = false;

    bool operator==(const AppSettings&) const = default;
};
