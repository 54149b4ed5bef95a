#pragma once

#include "AppSettings.h"
#include "ShellSettingsTable.h"

#include "core/KwFilePath.h"
#include "core/KwSetting.h"
#include "core/KwStr.h"

#include <QtCore/QString>

#include <functional>

// The one settings record of the process and its file. Every reader of a preference calls a getter
// here; none keeps a copy. The record is loaded on first use (from the shared data root, else from the
// legacy copy in Documents, which is never written) and saved after each change.
//
// Threads: the record sits behind a lock, so every getter may be called from any thread. Changes and
// saves run on the main thread. The getters that consult the watermark store (the export-options
// watermark's overrides, the exported file type) run on the main thread: an export reads them when it
// takes its snapshot.
class Watermark;

class AppSettingsPanel
{
public:
    static constexpr const char* kFileName = kKwAppSettingsFileName;
    static constexpr const char* kSection = kKwAppSettingsSection;

    // Creates and loads the record when there is none; otherwise nothing. Loading never writes a file.
    static void LoadAppSettings();
    // Writes the whole record safely to the file in the shared data root; false when it could not be
    // written (the record stays valid and is written again at the next change).
    [[nodiscard]] static bool SaveAppSettings();
    // A copy of the record.
    static AppSettings GetAppSettings();
    // Changes the record under its lock (each field then follows its declaration's range), saves it and
    // tells KwSettingsNotifier of every key whose value changed. Main thread.
    static void ChangeAppSettings(const std::function<void(AppSettings&)>& change);

    static int GetDarkSkinMode();
    // Stores, saves and applies the mode.
    static void SetDarkSkinMode(int mode);
    // Applies a mode: the skin's own setting and the windows' appearance. Main thread.
    static void ApplyDarkSkinMode(int mode);
    static int GetNavBarIconSize();
    // Stores the size clamped to 0..2 and saves.
    static void SetNavBarIconSize(int size);
    static bool IsRetinaMode();
    // The screen scale with the retina preview on, else 1.
    static float GetRetinaScaleFactor();
    static float GetJpegCompressionLevel();
    static bool IsJpegPressitoMode();
    static float GetSignatureScanContrast();
    // Stores and saves the contrast when it differs from the stored one.
    static void SetSignatureScanContrast(float contrast);
    static bool IsStripGPSMode();
    // The last active export-options watermark's rule when there is one, else the record's. Main thread.
    static bool GetKeepOriginalCreatedDate();
    static bool GetKeepOriginalModifiedDate();
    // The type identifier of the file an export writes for the current item. Main thread.
    static KwStr GetExportedAssetFileType();
    // The same for an item of the set of that type, a video or a photo (a batch's items, each its own).
    // Main thread.
    static KwStr GetExportedFileTypeOf(const KwStr& importedType, bool video);
    // The rule behind it: a source of no known type gives the movie or the JPEG type; a PDF source, or a
    // photo under an active hidden-text watermark that forces JPEG, the JPEG type; else the
    // export-options watermark's type for the kind of item when it names one, else the source's type.
    // A video is written in a container that holds its H.264 video and AAC audio (WrittenVideoType).
    static KwStr ChooseExportedFileType(const KwStr& importedType, bool video, const Watermark* hiddenText,
                                        const Watermark* exportOptions);
    // The type of the file a video export writes for a wanted type: a QuickTime, MPEG-4, M4V or 3GPP
    // movie stays one; any other (WebM, Matroska, AVI ...) becomes MPEG-4, since those cannot hold the
    // H.264 video written or play it back everywhere.
    static KwStr WrittenVideoType(const KwStr& wantedType);
    // The stored album name (an empty one becomes the default first).
    static QString GetExportFolderName0();
    // The last active export-options watermark's album name when it names one, else the stored name.
    // Main thread.
    static QString GetExportFolderName();
    static float GetMagnifyingGlassZoomLevel();
    static float GetCheckersBrightness();
    static bool IsGenericNamesWarningMode();
    static bool IsUISoundOn();
    static bool IsHapticsOn();
    static bool IsAppleColorPicker();
    static bool IsExtraTesterMode();
    // An empty stored album name becomes the default (answer false); otherwise whether the name is a
    // valid file name. An invalid name stays stored.
    static bool ValidateExportFolderName();

    // The record of defaults, for the preferences page. The user's record is left as it is (written to
    // the shared data root when it came from the legacy copy) and the legacy copy in Documents is
    // removed once the shared file holds the values.
    static AppSettings TakeDefaultSettings();
    // Puts the defaults into the record and saves it, deletes the suppressed-warning settings, resets
    // the rating prompt's counter and applies the default skin mode and bar size. Main thread.
    static void ResetAppSettingsToDefaults(const AppSettings& defaults);
    // The numeric settings of warnings the user chose not to see again; the reset deletes them.
    static constexpr const KwSetting<bool>* kSuppressedWarnings[] = {
        &ShellSettingsTable::kSuppressOversizedPhotoWarning,
        &ShellSettingsTable::kSuppressNoActiveWatermarksWarning,
        &ShellSettingsTable::kSuppressVeilprintNeedsJpegWarning,
        &ShellSettingsTable::kSuppressSignatureScanMessage};

    // The file in the shared data root, and the legacy copy in Documents.
    static KwFilePath GetSettingsFilePath();
    static KwFilePath GetLegacySettingsFilePath();
    // Reads a record from an INI file (missing file, keys or values: the defaults), and writes one.
    static AppSettings ReadSettingsFile(const KwFilePath& path);
    [[nodiscard]] static bool WriteSettingsFile(const AppSettings& settings, const KwFilePath& path);

    // Drops the record, so that the next use loads the file again (tests).
    static void ForgetAppSettings();
};
