/*
 * Keeps the preferences in one lazily loaded record behind a mutex and moves it to and from an INI
 * file through a table that pairs each field with its declaration. A getter locks, loads the
 * record if it is unset and copies out one field; some first ask the watermark store for an
 * override. A change runs under the lock, is brought into range and compared with the former
 * values, and only after the lock is released is it saved and announced. The mutex is not
 * recursive, so code that holds it must not call a getter, a save or a change.
 */
#include "AppSettingsPanel.h"

#include "MainPanel.h"
#include "ShellSettingsTable.h"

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
#include "core/KwSettingsNotifier.h"
#include "core/KwStrValid.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkSettingsTable.h"
#include "model/WatermarkStore.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace {

// Guards gSettings. Helpers that hand out a reference to the record expect the caller to hold it
// already; the file reader and writer work on plain values and do not take it.
std::mutex gSettingsLock;
std::optional<AppSettings> gSettings; // the record; unset until the first use

// One stored field of the record and its declaration.
template <class T>
struct SettingField
{
    T AppSettings::*member;
    const KwSetting<T>* setting;
};
// Text has its own alternative because its declaration is a KwTextSetting, with no Parse or Format
// step: the string is only sanitised on its way in and out.
struct TextField
{
    std::string AppSettings::*member;
    const KwTextSetting* setting;
};
using SettingsField = std::variant<SettingField<bool>, SettingField<float>, SettingField<int32_t>, TextField>;

// Every stored field, in the order they are written (each written key goes to the front of its
// section, so the file lists them in the reverse of this order).
namespace S = ShellSettingsTable;
// Loading, saving, sanitising and change detection all walk this table. A field added to
// AppSettings without a row here would keep its default after a load, never reach the file and
// never be announced as changed.
const SettingsField kSettingsFields[] = {
    SettingField<bool>{&AppSettings::retinaPreview, &S::kRetinaPreview},
    SettingField<float>{&AppSettings::finalJpegQuality, &S::kFinalJpegQuality},
    SettingField<bool>{&AppSettings::betterJpegCompression, &S::kBetterJpegCompression},
    SettingField<float>{&AppSettings::signatureScanContrast, &WatermarkSettingsTable::kSignatureScanContrast},
    SettingField<bool>{&AppSettings::removeGPSLocationMetadata, &S::kRemoveGPSLocationMetadata},
    SettingField<bool>{&AppSettings::keepOriginalCreatedDate, &S::kKeepOriginalCreatedDate},
    SettingField<bool>{&AppSettings::keepOriginalModifiedDate, &S::kKeepOriginalModifiedDate},
    TextField{&AppSettings::exportFolderName, &S::kExportFolderName},
    SettingField<float>{&AppSettings::magnifyingGlassZoomLevel, &S::kMagnifyingGlassZoomLevel},
    SettingField<float>{&AppSettings::checkersBrightness2, &S::kCheckersBrightness},
    SettingField<bool>{&AppSettings::enableFeedbackSounds4, &S::kEnableFeedbackSounds},
    SettingField<bool>{&AppSettings::warnAboutGenericNames, &S::kWarnAboutGenericNames},
    SettingField<int32_t>{&AppSettings::darkSkinMode, &S::kDarkSkinMode},
    SettingField<int32_t>{&AppSettings::navBarIconSize, &S::kNavBarIconSize},
    SettingField<bool>{&AppSettings::hapticsOn, &S::kHapticsOn},
    SettingField<bool>{&AppSettings::useAppleColorPicker, &S::kUseAppleColorPicker},
    SettingField<bool>{&AppSettings::extraTesterFeedback, &S::kExtraTesterFeedback},
};

// Works for every alternative because each one has a setting pointer whose target has a key.
const char* KeyOf(const SettingsField& field)
{
    return std::visit([](const auto& f) { return f.setting->key; }, field);
}

// Reads the field from the selected section: a missing or malformed value keeps the field's value (the
// default), one out of range follows the declaration's range.
void ReadField(KwIniFile& ini, const SettingsField& field, AppSettings& s)
{
    // The string must outlive the view made from it below, so it is held in a local and not used
    // as a temporary.
    const KwStr text = ini.GetStr(KeyOf(field), "");
    const std::string_view stored(static_cast<const char*>(text));
    if (const auto* t = std::get_if<TextField>(&field)) {
        // An empty text counts as missing, so the default already in the record stays.
        if (!stored.empty()) s.*(t->member) = t->setting->Sanitise(std::string(stored));
        return;
    }
    std::visit(
        [&](const auto& f) {
            // Text has returned above, yet the visitor is still compiled for TextField; the
            // constexpr test keeps Parse from being instantiated for it.
            if constexpr (!std::is_same_v<std::decay_t<decltype(f)>, TextField>) {
                if (const auto value = f.setting->Parse(stored)) s.*(f.member) = f.setting->Sanitise(*value);
            }
        },
        field);
}

// Replaces one key in the loaded INI data in memory; nothing reaches the disk until the caller
// saves.
void WriteField(KwIniFile& ini, const SettingsField& field, const AppSettings& s)
{
    std::visit(
        [&](const auto& f) {
            if constexpr (std::is_same_v<std::decay_t<decltype(f)>, TextField>)
                ini.SetStr(kKwAppSettingsSection, f.setting->key, f.setting->Sanitise(s.*(f.member)).c_str());
            else
                ini.SetStr(kKwAppSettingsSection, f.setting->key, f.setting->Format(s.*(f.member)).c_str());
        },
        field);
}

// Every field after its declaration's rules.
void SanitiseRecord(AppSettings& s)
{
    for (const SettingsField& field : kSettingsFields)
        std::visit([&](const auto& f) { s.*(f.member) = f.setting->Sanitise(s.*(f.member)); }, field);
}

// The keys whose values differ between the records.
QStringList ChangedKeys(const AppSettings& before, const AppSettings& after)
{
    // The result follows the table's order, which is also the order in which the changes are
    // announced.
    QStringList keys;
    for (const SettingsField& field : kSettingsFields)
        std::visit(
            [&](const auto& f) {
                if (!(before.*(f.member) == after.*(f.member)))
                    keys.append(QString::fromUtf8(f.setting->key));
            },
            field);
    return keys;
}

// The sound layer's switches follow the record.
void ApplySoundSwitches(const AppSettings& settings)
{
    // These switches are globals outside the record, so they have to be set again after each load
    // and each change. After the record is dropped they keep their old values until the next use
    // loads it.
    enableUISounds = settings.enableFeedbackSounds4;
    enableUIHaptics = settings.hapticsOn;
    KwApp_EnableSystemHaptics(settings.hapticsOn);
}

// Set while the record tells its own changes.
thread_local bool tellingOwnChanges = false;

// A key of the record written through its declaration, not through the record, makes the record load
// again at its next use.
void FollowWritesOfTheKeys()
{
    // A static local is initialised once even when several threads arrive together, so there is a
    // single connection for the life of the process.
    static const bool connected = [] {
        QObject::connect(&KwSettingsNotifier::Get(), &KwSettingsNotifier::Changed, [](const QString& key) {
            // A lambda connected without a context object runs in the thread that emits the
            // signal, so a flag per thread is enough to recognise the record's own announcements.
            if (tellingOwnChanges) return;
            for (const SettingsField& field : kSettingsFields)
                if (key == QLatin1String(KeyOf(field))) {
                    // This takes the settings lock, so a key must not be announced by a thread
                    // that holds it. Keys outside the table leave the record alone.
                    AppSettingsPanel::ForgetAppSettings();
                    return;
                }
        });
        return true;
    }();
    (void)connected;
}

// Loads the record when missing; the lock is held.
AppSettings& LockedRecord()
{
    // Connected before the load, so that a key written after the record was read is not missed.
    FollowWritesOfTheKeys();
    if (!gSettings) {
        KwFilePath path = AppSettingsPanel::GetSettingsFilePath();
        // The legacy path is only a fallback for reading. When neither file exists, the reader
        // still returns a record, made of the defaults.
        if (!KwFileExists(path, true)) path = AppSettingsPanel::GetLegacySettingsFilePath();
        gSettings = AppSettingsPanel::ReadSettingsFile(path);
        ApplySoundSwitches(*gSettings);
    }
    return *gSettings;
}

// Returns by value: the copy is made while the lock is held, so a string cannot change under its
// reader.
template <class T>
T Read(T AppSettings::*field)
{
    const std::lock_guard<std::mutex> lock(gSettingsLock);
    return LockedRecord().*field;
}

// Gives a pointer to a watermark of the store, not a copy, hence the main thread check. It is null
// when there is no store yet, and callers treat that like no active watermark.
const Watermark* LastActive(WatermarkDrawing drawing)
{
    KW_ASSERT_MAIN_THREAD();
    return gWatermarkStore ? gWatermarkStore->FindLastActiveWatermark(drawing) : nullptr;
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

// Takes no lock and leaves the process's record alone, which is why it can be called while the
// lock is held.
AppSettings AppSettingsPanel::ReadSettingsFile(const KwFilePath& path)
{
    KwIniFile ini;
    // A file that cannot be read gives the defaults (logged by the reader).
    if (KwFileExists(path)) (void)ini.Load(path);
    ini.SelectSection(kSection);
    AppSettings s;
    for (const SettingsField& field : kSettingsFields) ReadField(ini, field, s);
    return s;
}

bool AppSettingsPanel::WriteSettingsFile(const AppSettings& s, const KwFilePath& path)
{
    // The file may hold keys this record does not own (the hidden-text password, settings of other
    // parts): they are kept as they are, and only the record's own keys are written.
    KwIniFile ini;
    // A missing file is no failure: the INI data then starts empty and the save below creates the
    // file.
    if (KwFileExists(path) && !ini.Load(path)) {
        // Writing now would drop the keys that could not be read.
        KwPrint("AppSettings: %@ cannot be read; it is left as it is", path.GetQString());
        return false;
    }
    ini.SelectSection(kSection);
    for (const SettingsField& field : kSettingsFields) WriteField(ini, field, s);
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
        // A save does not load a record first; with none in memory there is nothing to write and
        // the answer is false.
        if (!gSettings) return false;
        // The file is written from a copy after the lock is released, so getters on other threads
        // do not wait for the disk.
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

// Saves even when no value changed in the end; only the announcements depend on a difference.
void AppSettingsPanel::ChangeAppSettings(const std::function<void(AppSettings&)>& change)
{
    KW_ASSERT_MAIN_THREAD();
    QStringList changed;
    {
        const std::lock_guard<std::mutex> lock(gSettingsLock);
        AppSettings& record = LockedRecord();
        const AppSettings before = record;
        // The callback runs with the lock held, so it must work on the record it is given: calling
        // a getter of this class from it would deadlock.
        change(record);
        SanitiseRecord(record);
        ApplySoundSwitches(record);
        // Compared after sanitising, so a value forced back to the stored one is no change. With a
        // bar size range of 0..2 and 2 stored, asking for 5 gives 2 again and no key is announced.
        changed = ChangedKeys(before, record);
    }
    (void)SaveAppSettings();
    // Without the flag the first announcement would drop the record and force a reload, and after
    // a failed save that would lose the new values. The lock is free by now, so listeners may call
    // the getters.
    tellingOwnChanges = true;
    for (const QString& key : changed) KwSettingsNotifier::Tell(key);
    tellingOwnChanges = false;
}

// Whatever was changed in memory but not saved is lost with the record.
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

// Leaves the record untouched, so a mode can be applied without storing it.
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
    // The bar update below is passed no size, so the record is changed first.
    ChangeAppSettings([size](AppSettings& s) { s.navBarIconSize = size; });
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
    // An exact comparison: an equal value costs neither a file write nor an announcement.
    if (GetSignatureScanContrast() == contrast) return;
    ChangeAppSettings([contrast](AppSettings& s) { s.signatureScanContrast = contrast; });
}

bool AppSettingsPanel::IsStripGPSMode()
{
    return Read(&AppSettings::removeGPSLocationMetadata);
}

bool AppSettingsPanel::GetKeepOriginalCreatedDate()
{
    // An active export-options watermark decides alone, even when its flag is false; the stored
    // preference counts only without one.
    if (const Watermark* options = LastActive(WatermarkDrawing::ExportOptions))
        return options->exportKeepCreatedDate;
    return Read(&AppSettings::keepOriginalCreatedDate);
}

bool AppSettingsPanel::GetKeepOriginalModifiedDate()
{
    if (const Watermark* options = LastActive(WatermarkDrawing::ExportOptions))
        return options->exportKeepModifiedDate;
    return Read(&AppSettings::keepOriginalModifiedDate);
}

KwStr AppSettingsPanel::GetExportedAssetFileType()
{
    const bool video = gMainPanel && gMainPanel->DidPickVideo();
    // Without a main panel the type is empty and the item counts as a photo, which ends in the
    // JPEG type.
    const KwStr imported = gMainPanel ? gMainPanel->GetImportedFileType() : KwStr();
    return GetExportedFileTypeOf(imported, video);
}

KwStr AppSettingsPanel::GetExportedFileTypeOf(const KwStr& importedType, bool video)
{
    return ChooseExportedFileType(importedType, video, LastActive(WatermarkDrawing::HiddenText),
                                  LastActive(WatermarkDrawing::ExportOptions));
}

// The order of the tests is the rule, and the first match wins. A PNG photo with PNG chosen in the
// options still becomes JPEG when the hidden text forces it, and a PDF becomes JPEG before the
// options are looked at. The watermarks come in as arguments, either may be null, and the store is
// not consulted here.
KwStr AppSettingsPanel::ChooseExportedFileType(const KwStr& imported, bool video, const Watermark* hiddenText,
                                               const Watermark* options)
{
    if (imported.IsEmpty()) return KwStr(video ? kUTTypeQuickTimeMovie : kUTTypeJPEG);
    if (strcmp(imported, kUTTypePDF) == 0) return KwStr(kUTTypeJPEG);
    if (!video && hiddenText && hiddenText->stegoForceJpegExport) return KwStr(kUTTypeJPEG);
    if (options) {
        const KwStr& chosen = video ? options->exportVideoFileType : options->exportPhotoFileType;
        // An empty choice means that the options name no type for this kind of item, so the
        // source's type decides below.
        if (!chosen.IsEmpty()) return video ? WrittenVideoType(chosen) : chosen;
    }
    return video ? WrittenVideoType(imported) : imported;
}

KwStr AppSettingsPanel::WrittenVideoType(const KwStr& wanted)
{
    // The comparison ignores case and a match returns the caller's own spelling, not the
    // constant's.
    for (const char* written : {kUTTypeQuickTimeMovie, kUTTypeMPEG4, AVFileTypeAppleM4V, AVFileType3GPP})
        if (wanted.IsEqualNoCase(KwStr(written))) return wanted;
    return KwStr(kUTTypeMPEG4);
}

QString AppSettingsPanel::GetExportFolderName0()
{
    // Called for its repair of an empty name; the answer is ignored, so a name that is not a valid
    // file name is still returned. It takes and releases the lock itself before the read takes it
    // again.
    ValidateExportFolderName();
    return QString::fromStdString(Read(&AppSettings::exportFolderName));
}

QString AppSettingsPanel::GetExportFolderName()
{
    if (const Watermark* options = LastActive(WatermarkDrawing::ExportOptions))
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
        // Changes the record in memory only: nothing is saved or announced here, and the default
        // reaches the file with the next save.
        record.exportFolderName = AppSettings::kDefaultExportFolderName;
        return false;
    }
    return KwStrContainsValidFileName(record.exportFolderName.c_str());
}

AppSettings AppSettingsPanel::TakeDefaultSettings()
{
    KW_ASSERT_MAIN_THREAD();
    // The record must be in memory before the legacy copy is touched, since a save without a
    // record writes nothing.
    LoadAppSettings();
    // The user's values move to the shared data root before the legacy copy goes, so no crash in
    // between can lose them; the defaults are made in memory.
    const KwFilePath legacy = GetLegacySettingsFilePath();
    // With only the legacy copy present, it is deleted only after a successful save; a failed save
    // leaves it for another try. When the shared file exists too, the legacy copy is no longer
    // read and can go at once.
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
    // The whole record is replaced in one change, so there is one comparison and each key that
    // differs is announced once.
    ChangeAppSettings([&defaults](AppSettings& s) { s = defaults; });
    // The photo and the watermarks are drawn again with the default preview and quality settings.
    if (gMainPanel) {
        if (gMainPanel->HasMediaToWatermark()) gMainPanel->LoadCurrentPhoto();
        gMainPanel->GetCanvasView()->ReloadWatermarks();
    }
    // These settings are not fields of the record, so the assignment above does not reach them.
    for (const KwSetting<bool>* warning : kSuppressedWarnings) (void)warning->Delete();
    KwAppPR::ResetAppStoreRater();
    ApplyDarkSkinMode(defaults.darkSkinMode);
    // The record already holds this size, so the call leaves it as it is and serves to update the
    // bar's buttons.
    SetNavBarIconSize(defaults.navBarIconSize);
}
