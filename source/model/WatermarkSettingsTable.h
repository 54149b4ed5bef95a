#pragma once

#include "core/KwSetting.h"

// The settings the watermark model is the lowest reader or writer of (the rule in
// docs/ARCHITECTURE.md, Settings). Upper libraries use these declarations; none names the keys.
namespace WatermarkSettingsTable {

// The one-time crop record was added to the store.
inline constexpr KwSetting<bool> kHadInstagramWatermark{"HadInstagramWatermark4", KwSettingStore::NumberFile,
                                                        false};
// The clip-art bundle version whose thumbnails are cached.
inline constexpr KwSetting<float> kClipArtBundleVersion{"clip-art-bundle-version", KwSettingStore::NumberFile,
                                                        0.0f};
// Of the settings record (AppSettings): the contrast of a new signature scan.
inline constexpr KwSetting<float> kSignatureScanContrast{
    "signatureScanContrast", KwSettingStore::AppSettingsFile, 0.74f, 0.0f, 1.0f, KwSettingRange::ToDefault};
// In the settings record's file, outside the record: the password of hidden text that gives none.
inline constexpr KwTextSetting kHiddenTextDefaultPassword{
    "hiddenTextDefaultPassword", KwSettingStore::AppSettingsFile, "TESSARO VEIL-PRINT!"};

} // namespace WatermarkSettingsTable
