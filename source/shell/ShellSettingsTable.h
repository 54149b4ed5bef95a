#pragma once

#include "core/KwSetting.h"

// The settings the shell is the lowest reader or writer of (the rule in docs/ARCHITECTURE.md,
// Settings). Callers use these declarations; none names the keys.
namespace ShellSettingsTable {

// ---- The settings record (AppSettings.h, AppSettingsPanel): the file "AppSettings", section "Settings".
// The record also holds WatermarkSettingsTable::kSignatureScanContrast (the model reads it).

// -1 follows the desktop, 0 light, 1 dark, 2 the skin's own flag (KwAppSettingsTable::kDarkSkin).
inline constexpr KwSetting<int32_t> kDarkSkinMode{"darkSkinMode", KwSettingStore::AppSettingsFile, -1, -1, 2};
// The bottom bar's icons: 0 small, 1 medium, 2 large.
inline constexpr KwSetting<int32_t> kNavBarIconSize{
    "navBarIconSize", KwSettingStore::AppSettingsFile, 1, 0, 2, KwSettingRange::Clamp};
// The preview and layers at the screen scale.
inline constexpr KwSetting<bool> kRetinaPreview{"retinaPreview", KwSettingStore::AppSettingsFile, true};
inline constexpr KwSetting<float> kFinalJpegQuality{"finalJpegQuality", KwSettingStore::AppSettingsFile,
                                                    0.954f, 0.0f, 1.0f};
inline constexpr KwSetting<bool> kBetterJpegCompression{"betterJpegCompression",
                                                        KwSettingStore::AppSettingsFile, false};
inline constexpr KwSetting<bool> kRemoveGPSLocationMetadata{"removeGPSLocationMetadata",
                                                            KwSettingStore::AppSettingsFile, false};
inline constexpr KwSetting<bool> kKeepOriginalModifiedDate{"keepOriginalModifiedDate",
                                                           KwSettingStore::AppSettingsFile, false};
inline constexpr KwSetting<bool> kKeepOriginalCreatedDate{"keepOriginalCreatedDate",
                                                          KwSettingStore::AppSettingsFile, true};
// The album of exported items: at most 254 bytes of UTF-8; an empty name is the default.
inline constexpr KwTextSetting kExportFolderName{"exportFolderName", KwSettingStore::AppSettingsFile,
                                                 "Tessaro+", 254};
inline constexpr KwSetting<float> kMagnifyingGlassZoomLevel{
    "magnifyingGlassZoomLevel", KwSettingStore::AppSettingsFile, 3.0f, 1.0f, 10.0f, KwSettingRange::Clamp};
// The checkers backdrop's veil: -1 black to 1 white.
inline constexpr KwSetting<float> kCheckersBrightness{
    "checkersBrightness2", KwSettingStore::AppSettingsFile, 0.0f, -1.0f, 1.0f, KwSettingRange::Clamp};
inline constexpr KwSetting<bool> kEnableFeedbackSounds{"enableFeedbackSounds4",
                                                       KwSettingStore::AppSettingsFile, true};
inline constexpr KwSetting<bool> kWarnAboutGenericNames{"warnAboutGenericNames",
                                                        KwSettingStore::AppSettingsFile, true};
inline constexpr KwSetting<bool> kHapticsOn{"hapticsOn", KwSettingStore::AppSettingsFile, true};
inline constexpr KwSetting<bool> kUseAppleColorPicker{"useAppleColorPicker", KwSettingStore::AppSettingsFile,
                                                      false};
inline constexpr KwSetting<bool> kExtraTesterFeedback{"extraTesterFeedback", KwSettingStore::AppSettingsFile,
                                                      false};

// ---- Warnings the user chose not to see again (the settings reset deletes them).
inline constexpr KwSetting<bool> kSuppressOversizedPhotoWarning{"suppress-warning-open-oversized-photo",
                                                                KwSettingStore::NumberFile, false};
inline constexpr KwSetting<bool> kSuppressNoActiveWatermarksWarning{"suppress-warning-no-active-watermarks",
                                                                    KwSettingStore::NumberFile, false};
inline constexpr KwSetting<bool> kSuppressVeilprintNeedsJpegWarning{"suppress-warning-veilprint-needs-jpeg",
                                                                    KwSettingStore::NumberFile, false};
inline constexpr KwSetting<bool> kSuppressSignatureScanMessage{"suppress-message-after-signature_scan",
                                                               KwSettingStore::NumberFile, false};

// ---- Exports
// An export is running (left set by a process that ended during an export).
inline constexpr KwSetting<bool> kExporting{"Ts+Exporting", KwSettingStore::NumberFile, false};
// An export from the share route has started and not yet ended.
inline constexpr KwSetting<bool> kActionExtensionStarted{"Ts+ActExtStarted", KwSettingStore::NumberFile,
                                                         false};
// The folder the save dialog last saved into.
inline constexpr KwTextSetting kLastOutputFolder{"Export/LastOutputFolder", KwSettingStore::UserDefaults, ""};

// ---- Help
// The help site: its legal pages ("/legal").
inline constexpr KwTextSetting kHelpSiteAddress{"Help/SiteAddress", KwSettingStore::UserDefaults,
                                                "https://www.tessaro.app", 1024};
// The address of the support mail.
inline constexpr KwTextSetting kSupportEmailAddress{"Help/SupportEmail", KwSettingStore::UserDefaults,
                                                    "support@tessaro.app", 254};

// ---- The main window
// The window's size and place (QWidget::saveGeometry, in base64), kept when the window closes.
inline constexpr KwTextSetting kWindowGeometry{"TsCatalystWindowGeometry", KwSettingStore::UserDefaults, "",
                                               4096};
inline constexpr KwSetting<bool> kSidebarVisible{"TsCatalystSidebarVisible", KwSettingStore::NumberFile,
                                                 true};
// Widths in points; the pane rules (CatalystPaneMetrics.h) read the stored value.
inline constexpr KwSetting<float> kSidebarWidth{
    "TsCatalystSidebarWidth", KwSettingStore::NumberFile, 296.0f, 220.0f, 560.0f, KwSettingRange::Clamp};
inline constexpr KwSetting<float> kInspectorWidth{"TsCatalystInspectorWidth", KwSettingStore::NumberFile,
                                                  420.0f, 280.0f, 600.0f};
// The photo tray's sort mode (CatalystPhotoTray::SortModeTitles).
inline constexpr KwSetting<int32_t> kPhotoTraySort{"TsCatalystPhotoTraySort", KwSettingStore::NumberFile, 0,
                                                   0, 4};
// The tip about each item shows in the info banner.
inline constexpr KwSetting<bool> kShowPhotoTips{"TsCatalystShowPhotoTips", KwSettingStore::UserDefaults,
                                                true};

// ---- The newsletter and the usage counters (VantorNewsletterManager); the counters stay on the machine.
inline constexpr KwSetting<bool> kNewsletterSubscribed{"VantorNewsletter_Subscribed",
                                                       KwSettingStore::UserDefaults, false};
inline constexpr KwSetting<bool> kNewsletterDeclinedPermanent{"VantorNewsletter_DeclinedPermanent",
                                                              KwSettingStore::UserDefaults, false};
inline constexpr KwSetting<int32_t> kNewsletterExportCount{"VantorNewsletter_ExportCount",
                                                           KwSettingStore::UserDefaults, 0, 0};
inline constexpr KwSetting<int32_t> kNewsletterPromptCount{"VantorNewsletter_PromptCount",
                                                           KwSettingStore::UserDefaults, 0, 0};
// ISO 8601 date and time in UTC.
inline constexpr KwTextSetting kNewsletterLastPromptDate{"VantorNewsletter_LastPromptDate",
                                                         KwSettingStore::UserDefaults, ""};
// The maker's web service that takes the sign-up (https; plain http only to this machine).
inline constexpr KwTextSetting kNewsletterServiceAddress{
    "VantorNewsletter_ServiceAddress", KwSettingStore::UserDefaults, "https://www.tessaro.app"};
inline constexpr KwSetting<float> kUsageUserId{"GoogleAnalyticsUser_UserId", KwSettingStore::NumberFile,
                                               0.0f};
inline constexpr KwSetting<int32_t> kUsageRunCount{"GoogleAnalyticsUser_RunCount", KwSettingStore::NumberFile,
                                                   0, 0};

// ---- The text effects lab's saved experiment (TSTextEffectsLab): a JSON object.
inline constexpr KwTextSetting kTextReliefRecipe{"TsExperimentalTextReliefRecipeV1",
                                                 KwSettingStore::UserDefaults, ""};

// ---- The check for updates (MacDesktopSettings): the release page opened in the browser.
inline constexpr KwTextSetting kReleasePageAddress{"TsReleasePageAddress", KwSettingStore::UserDefaults,
                                                   "https://www.tessaro.app/releases/linux"};

} // namespace ShellSettingsTable
