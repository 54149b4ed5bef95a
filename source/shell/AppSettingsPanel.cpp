#include "AppSettingsPanel.h"

#include "MainPanel.h"

#include "appkit/KwAppPR.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwSkin.h"
#include "core/KwCNumber.h"
#include "core/KwFile.h"
#include "core/KwFileType.h"
#include "core/KwGeometry.h"
#include "core/KwIniFile.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwSettings.h"
#include "core/KwStrValid.h"
#include "model/WatermarkStore.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

std::mutex gSettingsLock;
std::optional<AppSettings> gSettings; // the record; unset until the first use

// The name cut to the stored length at a character boundary.
std::string CutFolderName(std::string name)
{
    if (name.size() <= size_t(AppSettings::kExportFolderNameMaxBytes)) return name;
    size_t end = size_t(AppSettings::kExportFolderNameMaxBytes);
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
    return name;
}

// An integer setting: the default when missing or empty, else the integer at the start of the text
// (0 when there is none).
int32_t ReadInt(KwIniFile& ini, const char* key, int32_t defaultValue)
{
    const KwStr text = ini.GetStr(key, "");
    if (text.IsEmpty()) return defaultValue;
    char* end = nullptr;
    const long long value = KwCStrToLongLong(text, &end, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

float ReadFloat(KwIniFile& ini, const char* key, float defaultValue)
{
    return float(ini.GetFloat(AppSettingsPanel::kSection, key, defaultValue));
}

bool ReadBool(KwIniFile& ini, const char* key, bool defaultValue)
{
    return ini.GetBool(AppSettingsPanel::kSection, key, defaultValue);
}

void PutBool(KwIniFile& ini, const char* key, bool value)
{
    ini.SetStr(AppSettingsPanel::kSection, key, value ? "true" : "false");
}

void PutFloat(KwIniFile& ini, const char* key, float value)
{
    ini.SetStr(AppSettingsPanel::kSection, key, KwStr("%.14g", double(value)));
}

void PutInt(KwIniFile& ini, const char* key, int32_t value)
{
    ini.SetStr(AppSettingsPanel::kSection, key, KwStr("%d", value));
}

// The sound layer's switches follow the record.
void ApplySoundSwitches(const AppSettings& settings)
{
    enableUISounds = settings.enableFeedbackSounds4;
    enableUIHaptics = settings.hapticsOn;
    KwApp_EnableSystemHaptics(settings.hapticsOn);
}

// Loads the record when missing; the lock is held.
AppSettings& LockedRecord()
{
    if (!gSettings) {
        KwFilePath path = AppSettingsPanel::GetSettingsFilePath();
        if (!KwFileExists(path, true)) path = AppSettingsPanel::GetLegacySettingsFilePath();
        gSettings = AppSettingsPanel::ReadSettingsFile(path);
        if (gSettings->exportFolderName.empty())
            gSettings->exportFolderName = AppSettings::kDefaultExportFolderName;
        ApplySoundSwitches(*gSettings);
    }
    return *gSettings;
}

template <class T>
T Read(T AppSettings::*field)
{
    const std::lock_guard<std::mutex> lock(gSettingsLock);
    return LockedRecord().*field;
}

const Watermark* LastActive(int32_t type)
{
    KW_ASSERT_MAIN_THREAD();
    return gWatermarkStore ? gWatermarkStore->FindLastActiveWatermark(type) : nullptr;
}

} // namespace

KwFilePath AppSettingsPanel::GetSettingsFilePath()
{
    return KwFilePath::GetAppGroupPath(kFileName);
}

KwFilePath AppSettingsPanel::GetLegacySettingsFilePath()
{
    return KwFilePath::GetDocsPath(kFileName);
}

AppSettings AppSettingsPanel::ReadSettingsFile(const KwFilePath& path)
{
    KwIniFile ini;
    if (KwFileExists(path)) ini.Load(path);
    ini.SelectSection(kSection);
    AppSettings s;
    s.retinaPreview = ReadBool(ini, "retinaPreview", s.retinaPreview);
    s.finalJpegQuality = ReadFloat(ini, "finalJpegQuality", s.finalJpegQuality);
    s.betterJpegCompression = ReadBool(ini, "betterJpegCompression", s.betterJpegCompression);
    s.signatureScanContrast = ReadFloat(ini, "signatureScanContrast", s.signatureScanContrast);
    s.removeGPSLocationMetadata = ReadBool(ini, "removeGPSLocationMetadata", s.removeGPSLocationMetadata);
    s.keepOriginalCreatedDate = ReadBool(ini, "keepOriginalCreatedDate", s.keepOriginalCreatedDate);
    s.keepOriginalModifiedDate = ReadBool(ini, "keepOriginalModifiedDate", s.keepOriginalModifiedDate);
    s.magnifyingGlassZoomLevel = ReadFloat(ini, "magnifyingGlassZoomLevel", s.magnifyingGlassZoomLevel);
    const KwStr folder = ini.GetStr("exportFolderName", AppSettings::kDefaultExportFolderName);
    s.exportFolderName = CutFolderName(std::string(static_cast<const char*>(folder)));
    s.checkersBrightness2 = ReadFloat(ini, "checkersBrightness2", s.checkersBrightness2);
    s.enableFeedbackSounds4 = ReadBool(ini, "enableFeedbackSounds4", s.enableFeedbackSounds4);
    s.warnAboutGenericNames = ReadBool(ini, "warnAboutGenericNames", s.warnAboutGenericNames);
    s.darkSkinMode = ReadInt(ini, "darkSkinMode", s.darkSkinMode);
    s.navBarIconSize = ReadInt(ini, "navBarIconSize", s.navBarIconSize);
    s.hapticsOn = ReadBool(ini, "hapticsOn", s.hapticsOn);
    s.useAppleColorPicker = ReadBool(ini, "useAppleColorPicker", s.useAppleColorPicker);
    s.extraTesterFeedback = ReadBool(ini, "extraTesterFeedback", s.extraTesterFeedback);
    return s;
}

bool AppSettingsPanel::WriteSettingsFile(const AppSettings& s, const KwFilePath& path)
{
    // Each key goes to the front of its section, so the file lists them in the reverse of this order.
    KwIniFile ini;
    ini.SelectSection(kSection);
    PutBool(ini, "retinaPreview", s.retinaPreview);
    PutFloat(ini, "finalJpegQuality", s.finalJpegQuality);
    PutBool(ini, "betterJpegCompression", s.betterJpegCompression);
    PutFloat(ini, "signatureScanContrast", s.signatureScanContrast);
    PutBool(ini, "removeGPSLocationMetadata", s.removeGPSLocationMetadata);
    PutBool(ini, "keepOriginalCreatedDate", s.keepOriginalCreatedDate);
    PutBool(ini, "keepOriginalModifiedDate", s.keepOriginalModifiedDate);
    ini.SetStr(kSection, "exportFolderName", CutFolderName(s.exportFolderName).c_str());
    PutFloat(ini, "magnifyingGlassZoomLevel", s.magnifyingGlassZoomLevel);
    PutFloat(ini, "checkersBrightness2", s.checkersBrightness2);
    PutBool(ini, "enableFeedbackSounds4", s.enableFeedbackSounds4);
    PutBool(ini, "warnAboutGenericNames", s.warnAboutGenericNames);
    PutInt(ini, "darkSkinMode", s.darkSkinMode);
    PutInt(ini, "navBarIconSize", s.navBarIconSize);
    PutBool(ini, "hapticsOn", s.hapticsOn);
    PutBool(ini, "useAppleColorPicker", s.useAppleColorPicker);
    PutBool(ini, "extraTesterFeedback", s.extraTesterFeedback);
    return ini.Save(path);
}

void AppSettingsPanel::LoadAppSettings()
{
    const std::lock_guard<std::mutex> lock(gSettingsLock);
    LockedRecord();
}

bool AppSettingsPanel::SaveAppSettings()
{
    AppSettings copy;
    {
        const std::lock_guard<std::mutex> lock(gSettingsLock);
        if (!gSettings) return false;
        copy = *gSettings;
    }
    if (WriteSettingsFile(copy, GetSettingsFilePath())) return true;
    KwPrint("AppSettings: the settings could not be saved to %@", GetSettingsFilePath().GetQString());
    return false;
}

AppSettings AppSettingsPanel::GetAppSettings()
{
    const std::lock_guard<std::mutex> lock(gSettingsLock);
    return LockedRecord();
}

void AppSettingsPanel::ChangeAppSettings(const std::function<void(AppSettings&)>& change)
{
    KW_ASSERT_MAIN_THREAD();
    {
        const std::lock_guard<std::mutex> lock(gSettingsLock);
        AppSettings& record = LockedRecord();
        change(record);
        record.exportFolderName = CutFolderName(record.exportFolderName);
        ApplySoundSwitches(record);
    }
    (void)SaveAppSettings();
}

void AppSettingsPanel::ForgetAppSettings()
{
    const std::lock_guard<std::mutex> lock(gSettingsLock);
    gSettings.reset();
}

int AppSettingsPanel::GetDarkSkinMode()
{
    return Read(&AppSettings::darkSkinMode);
}

void AppSettingsPanel::SetDarkSkinMode(int mode)
{
    ChangeAppSettings([mode](AppSettings& s) { s.darkSkinMode = mode; });
    ApplyDarkSkinMode(mode);
}

void AppSettingsPanel::ApplyDarkSkinMode(int mode)
{
    KW_ASSERT_MAIN_THREAD();
    // The skin follows the desktop for any mode but 0 and 1; it recolours the open pages itself.
    KwApp_SetDarkSkinMode(mode == 0 || mode == 1 ? mode : -1, true);
    if (gMainPanel) gMainPanel->UpdateCheckersView();
}

int AppSettingsPanel::GetNavBarIconSize()
{
    return Read(&AppSettings::navBarIconSize);
}

void AppSettingsPanel::SetNavBarIconSize(int size)
{
    ChangeAppSettings([size](AppSettings& s) { s.navBarIconSize = std::clamp(size, 0, 2); });
}

bool AppSettingsPanel::IsRetinaMode()
{
    return Read(&AppSettings::retinaPreview);
}

float AppSettingsPanel::GetRetinaScaleFactor()
{
    return IsRetinaMode() ? gScreenScale.load() : 1.0f;
}

float AppSettingsPanel::GetJpegCompressionLevel()
{
    return Read(&AppSettings::finalJpegQuality);
}

bool AppSettingsPanel::IsJpegPressitoMode()
{
    return Read(&AppSettings::betterJpegCompression);
}

float AppSettingsPanel::GetSignatureScanContrast()
{
    return Read(&AppSettings::signatureScanContrast);
}

void AppSettingsPanel::SetSignatureScanContrast(float contrast)
{
    if (GetSignatureScanContrast() == contrast) return;
    ChangeAppSettings([contrast](AppSettings& s) { s.signatureScanContrast = contrast; });
}

bool AppSettingsPanel::IsStripGPSMode()
{
    return Read(&AppSettings::removeGPSLocationMetadata);
}

bool AppSettingsPanel::GetKeepOriginalCreatedDate()
{
    if (const Watermark* options = LastActive(Watermark::TYPE_EXPORT_OPS))
        return options->exportKeepCreatedDate;
    return Read(&AppSettings::keepOriginalCreatedDate);
}

bool AppSettingsPanel::GetKeepOriginalModifiedDate()
{
    if (const Watermark* options = LastActive(Watermark::TYPE_EXPORT_OPS))
        return options->exportKeepModifiedDate;
    return Read(&AppSettings::keepOriginalModifiedDate);
}

KwStr AppSettingsPanel::GetExportedAssetFileType()
{
    const bool video = gMainPanel && gMainPanel->DidPickVideo();
    const KwStr imported = gMainPanel ? gMainPanel->GetImportedFileType() : KwStr();
    return ChooseExportedFileType(imported, video, LastActive(Watermark::TYPE_STEGO),
                                  LastActive(Watermark::TYPE_EXPORT_OPS));
}

KwStr AppSettingsPanel::ChooseExportedFileType(const KwStr& imported, bool video, const Watermark* hiddenText,
                                               const Watermark* options)
{
    if (imported.IsEmpty()) return KwStr(video ? kUTTypeQuickTimeMovie : kUTTypeJPEG);
    if (strcmp(imported, kUTTypePDF) == 0) return KwStr(kUTTypeJPEG);
    if (!video && hiddenText && hiddenText->stegoForceJpegExport) return KwStr(kUTTypeJPEG);
    if (options) {
        const KwStr& chosen = video ? options->exportVideoFileType : options->exportPhotoFileType;
        if (!chosen.IsEmpty()) return chosen;
    }
    return imported;
}

QString AppSettingsPanel::GetExportFolderName0()
{
    ValidateExportFolderName();
    return QString::fromStdString(Read(&AppSettings::exportFolderName));
}

QString AppSettingsPanel::GetExportFolderName()
{
    if (const Watermark* options = LastActive(Watermark::TYPE_EXPORT_OPS))
        if (!options->exportCustomAlbumName.IsEmpty()) return options->exportCustomAlbumName.GetQString();
    return GetExportFolderName0();
}

float AppSettingsPanel::GetMagnifyingGlassZoomLevel()
{
    return Read(&AppSettings::magnifyingGlassZoomLevel);
}

float AppSettingsPanel::GetCheckersBrightness()
{
    return Read(&AppSettings::checkersBrightness2);
}

bool AppSettingsPanel::IsGenericNamesWarningMode()
{
    return Read(&AppSettings::warnAboutGenericNames);
}

bool AppSettingsPanel::IsUISoundOn()
{
    return Read(&AppSettings::enableFeedbackSounds4);
}

bool AppSettingsPanel::IsHapticsOn()
{
    return Read(&AppSettings::hapticsOn);
}

bool AppSettingsPanel::IsAppleColorPicker()
{
    return Read(&AppSettings::useAppleColorPicker);
}

bool AppSettingsPanel::IsExtraTesterMode()
{
    return Read(&AppSettings::extraTesterFeedback);
}

bool AppSettingsPanel::ValidateExportFolderName()
{
    const std::lock_guard<std::mutex> lock(gSettingsLock);
    AppSettings& record = LockedRecord();
    if (record.exportFolderName.empty()) {
        record.exportFolderName = AppSettings::kDefaultExportFolderName;
        return false;
    }
    return KwStrContainsValidFileName(record.exportFolderName.c_str());
}

AppSettings AppSettingsPanel::TakeDefaultSettings()
{
    KW_ASSERT_MAIN_THREAD();
    LoadAppSettings();
    // The user's values move to the shared data root before the legacy copy goes, so no crash in
    // between can lose them; the defaults are made in memory.
    const KwFilePath legacy = GetLegacySettingsFilePath();
    if (KwFileExists(legacy) && !KwFileExists(GetSettingsFilePath(), true)) {
        if (SaveAppSettings()) (void)KwFileDelete(legacy);
    } else if (KwFileExists(legacy)) {
        (void)KwFileDelete(legacy);
    }
    return AppSettings();
}

void AppSettingsPanel::ResetAppSettingsToDefaults(const AppSettings& defaults)
{
    KW_ASSERT_MAIN_THREAD();
    ChangeAppSettings([&defaults](AppSettings& s) { s = defaults; });
    for (const char* key : kSuppressedWarnings) (void)KwFileDeleteSetting(key);
    KwAppPR::ResetAppStoreRater();
    ApplyDarkSkinMode(defaults.darkSkinMode);
    SetNavBarIconSize(defaults.navBarIconSize);
}
