#include "AppSettingsPanel.h"

#include "MainPanel.h"

#include "appkit/KwAppPR.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwSkin.h"
#include "canvas/CanvasView.h"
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
#include <variant>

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

// Every stored field under its key, in the order they are written (each written key goes to the front
// of its section, so the file lists them in the reverse of this order).
using SettingsField = std::variant<bool AppSettings::*, float AppSettings::*, int32_t AppSettings::*,
                                   std::string AppSettings::*>;
struct SettingsKey
{
    const char* key;
    SettingsField field;
};
const SettingsKey kSettingsKeys[] = {
    {"retinaPreview", &AppSettings::retinaPreview},
    {"finalJpegQuality", &AppSettings::finalJpegQuality},
    {"betterJpegCompression", &AppSettings::betterJpegCompression},
    {"signatureScanContrast", &AppSettings::signatureScanContrast},
    {"removeGPSLocationMetadata", &AppSettings::removeGPSLocationMetadata},
    {"keepOriginalCreatedDate", &AppSettings::keepOriginalCreatedDate},
    {"keepOriginalModifiedDate", &AppSettings::keepOriginalModifiedDate},
    {"exportFolderName", &AppSettings::exportFolderName},
    {"magnifyingGlassZoomLevel", &AppSettings::magnifyingGlassZoomLevel},
    {"checkersBrightness2", &AppSettings::checkersBrightness2},
    {"enableFeedbackSounds4", &AppSettings::enableFeedbackSounds4},
    {"warnAboutGenericNames", &AppSettings::warnAboutGenericNames},
    {"darkSkinMode", &AppSettings::darkSkinMode},
    {"navBarIconSize", &AppSettings::navBarIconSize},
    {"hapticsOn", &AppSettings::hapticsOn},
    {"useAppleColorPicker", &AppSettings::useAppleColorPicker},
    {"extraTesterFeedback", &AppSettings::extraTesterFeedback},
};

// Reads the field from the selected section; a missing key keeps the field's value.
void ReadField(KwIniFile& ini, const char* key, SettingsField field, AppSettings& s)
{
    const char* section = AppSettingsPanel::kSection;
    if (auto* b = std::get_if<bool AppSettings::*>(&field)) {
        s.** b = ini.GetBool(section, key, s.**b);
    } else if (auto* f = std::get_if<float AppSettings::*>(&field)) {
        s.** f = float(ini.GetFloat(section, key, s.**f));
    } else if (auto* i = std::get_if<int32_t AppSettings::*>(&field)) {
        s.** i = ReadInt(ini, key, s.**i);
    } else if (auto* t = std::get_if<std::string AppSettings::*>(&field)) {
        const KwStr text = ini.GetStr(key, (s.**t).c_str());
        s.** t = CutFolderName(std::string(static_cast<const char*>(text)));
    }
}

void WriteField(KwIniFile& ini, const char* key, SettingsField field, const AppSettings& s)
{
    const char* section = AppSettingsPanel::kSection;
    if (auto* b = std::get_if<bool AppSettings::*>(&field)) {
        ini.SetStr(section, key, s.**b ? "true" : "false");
    } else if (auto* f = std::get_if<float AppSettings::*>(&field)) {
        ini.SetStr(section, key, KwStr("%.14g", double(s.**f)));
    } else if (auto* i = std::get_if<int32_t AppSettings::*>(&field)) {
        ini.SetStr(section, key, KwStr("%d", s.**i));
    } else if (auto* t = std::get_if<std::string AppSettings::*>(&field)) {
        ini.SetStr(section, key, CutFolderName(s.**t).c_str());
    }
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
    for (const SettingsKey& k : kSettingsKeys) ReadField(ini, k.key, k.field, s);
    return s;
}

bool AppSettingsPanel::WriteSettingsFile(const AppSettings& s, const KwFilePath& path)
{
    // The file may hold keys this record does not own (the hidden-text password, settings of other
    // parts): they are kept as they are, and only the record's own keys are written.
    KwIniFile ini;
    if (KwFileExists(path)) ini.Load(path);
    ini.SelectSection(kSection);
    for (const SettingsKey& k : kSettingsKeys) WriteField(ini, k.key, k.field, s);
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
    if (gMainPanel) gMainPanel->UpdateCatalystBottomBarButtonSizes();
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
    // The photo and the watermarks are drawn again with the default preview and quality settings.
    if (gMainPanel) {
        if (gMainPanel->HasMediaToWatermark()) gMainPanel->LoadCurrentPhoto();
        gMainPanel->GetCanvasView()->ReloadWatermarks();
    }
    for (const char* key : kSuppressedWarnings) (void)KwFileDeleteSetting(key);
    KwAppPR::ResetAppStoreRater();
    ApplyDarkSkinMode(defaults.darkSkinMode);
    SetNavBarIconSize(defaults.navBarIconSize);
}
