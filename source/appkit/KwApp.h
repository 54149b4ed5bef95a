#pragma once

#include "KwPage.h"

#include "core/KwAppServices.h"
#include "core/KwGeometry.h"
#include "imaging/KwImage.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>

// The application framework's start-up and the process-wide globals it fills. KwApp_Init runs once per
// process on the main thread; the globals are read-only afterwards (the orientation ones change with
// the window's shape). gAppName, gAppTitle, gAppVersion, gOSVersion and gOrientation are the core's
// (core/KwAppServices.h); gScreenScale is in core/KwGeometry.h.

extern double gAppStartupTime; // seconds since 1 January 2001 UTC, 0.2 s before the initialisation
extern int32_t gAppArgCount;   // command-line arguments without the program
extern QString gAppArg0, gAppArg1, gAppArg2, gAppArg3;
extern QString gAppPath;  // the folder of the program (argument 0)
extern QString gAppBuild; // the build text ("CFBundleVersion" in the bundle's terms)
extern QString gAppBuildCount;
extern KwImage gAppIcon;                             // null when the bundle names no icon
extern QDateTime gAppBuildDate0;                     // when the program was compiled
extern QString gAppBuildDate;                        // that date as a short en_US date ("11/18/26")
extern std::atomic<int32_t> gAppLaunchCount;         // launches, this one included
extern std::atomic<int32_t> gLastVersionLaunchCount; // launches of this version, this one included

// Memory pressure: low after a memory warning, critical after a second one (or a critical one), both
// false again 3.5 s after the last warning (appkit/KwMemoryMonitor.h).
extern std::atomic<bool> gMemoryIsLow, gMemoryIsCritical;

// Orientation: bits 2 portrait, 4 upside down, 8 landscape right, 0x10 landscape left. A desktop
// window may take any shape, so all four are enabled; the window's aspect gives the orientation (wider
// than high: landscape left, 4; else portrait, 1).
extern uint32_t enabledOrientationsMask;
extern std::atomic<bool> gIsPortrait, gIsLandscape;
extern std::atomic<int32_t> gOrientationChanged; // orientation changes under way

// The screen: the main window's size in points, gScreenWidth and gScreenHeight (core/KwGeometry.h, where
// the lower libraries read them; gScreenScale is its device pixel ratio), and the status bar's height.
extern std::atomic<float> gStatusBarHeight;

// The device: a desktop computer counts as a tablet-class device.
extern bool gIsPhone, gIsPad, gIsPhone5, gIsPhone6, gIsPhone6Plus, gIsPhoneX, gIsPadPro, gIsRetinaScreen;

struct KwDeviceInfo
{
    bool isSimulator = false; // never on Linux
    QString platform;         // "Linux"
    QString machine;          // the processor architecture (uname's machine), empty when unknown
    QString localizedModel;   // "Computer"
    QString modelName;        // the computer's product name, else the platform text
    QString deviceName;       // the host name
    QString vendorId;         // an identifier of this computer for the application (a UUID text)
    int32_t cpuCount = 1;
    int64_t physicalMemory = 0, userMemory = 0; // bytes
    int64_t fileSystemSize = 0, fileSystemFreeSize = 0;
    bool isRetina = false;
    bool hasAudioInput = false; // not probed: no audio input is used
};
extern KwDeviceInfo* gDeviceInfo;

// Fills the globals once per process: identity, arguments, build date, launch counters (stored 12 s
// later), screen and orientation, device, and the keyboard. The services come earlier, from the libraries'
// install calls (KwAppKit_Install, KwAppKitInstall.h). Follows the root page's window: its shape sets the
// orientation, and whenever the application becomes active every page is refreshed. Later calls do nothing.
// Main thread.
void KwApp_Init(KwPage* rootPage = nullptr);

// Sets the device flags and makes gDeviceInfo (anew on each call).
void KwApp_GetDeviceInfo();
// Reads the screen: gScreenScale, gScreenWidth, gScreenHeight from the root page's window (else the
// primary screen); answers the orientation its shape gives and sets gIsPortrait and gIsLandscape.
int64_t FindScreenState();
// Takes an orientation when it is enabled and new: sets gOrientation and the flags, and 0.15 s later
// tells the root page (WillChangeOrientation, DidChangeOrientation after the duration). Any thread.
void OnOrientationChange(int64_t orientation, double duration);

// The launch counters: reads and counts this launch (once per process), and stores them. Exposed for
// the start-up and its tests.
void KwApp_InitLaunchCounts();
void KwApp_StoreLaunchCounts();

// Keeps the desktop from blanking the screen and idling (a long export), and lets it again. Any thread.
void KwApp_DisableDeviceSleepMode();
void KwApp_ReEnableDeviceSleepMode();
bool KwApp_IsDeviceSleepDisabled();
