/*
 * Brings the process-wide application state up once and then keeps it in step with the main
 * window. The start-up runs as one main-queue task, ordered so that later steps can read what
 * earlier ones filled: the version before the launch counters, the screen before the device.
 * Afterwards an event filter on the root window turns each resize into an orientation check, and
 * an accepted change passes through a chain of delayed tasks that measure, tell the root page and
 * count the change as settled. Keeping the screen awake is a separate switch with its own lock.
 */
#include "KwApp.h"

#include "KwAppSettingsTable.h"
#include "KwKeyboard.h"
#include "KwMemoryMonitor.h"
#include "KwPresentedPages.h"
#include "KwSkin.h"
#include "KwViewTree.h"

#include "core/KwAsyncQueue.h"
#include "core/KwFilePath.h"
#include "core/KwGeometry.h"
#include "core/KwPrint.h"
#include "core/KwSettings.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QStorageInfo>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <QtCore/QUuid>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusReply>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <mutex>

double gAppStartupTime = 0;
int32_t gAppArgCount = 0;
QString gAppArg0, gAppArg1, gAppArg2, gAppArg3;
QString gAppPath;
QString gAppBuild;
QString gAppBuildCount;
KwImage gAppIcon;
QDateTime gAppBuildDate0;
QString gAppBuildDate;
// 0 means not read yet. A value of 1 or more keeps both counters from being read and raised again.
std::atomic<int32_t> gAppLaunchCount{0};
std::atomic<int32_t> gLastVersionLaunchCount{0};
std::atomic<bool> gMemoryIsLow{false}, gMemoryIsCritical{false};
uint32_t enabledOrientationsMask = 0;
std::atomic<bool> gIsPortrait{false}, gIsLandscape{false};
std::atomic<int32_t> gOrientationChanged{0};
std::atomic<float> gStatusBarHeight{0};
bool gIsPhone = false, gIsPad = false, gIsPhone5 = false, gIsPhone6 = false, gIsPhone6Plus = false,
     gIsPhoneX = false, gIsPadPro = false, gIsRetinaScreen = false;
KwDeviceInfo* gDeviceInfo = nullptr;

namespace {

// Each bit is 1 shifted left by its orientation number, 1 to 4, and together they make 0x1E.
constexpr uint32_t kAllOrientations = 2 | 4 | 8 | 0x10;
// How long the stored launch counters wait for the orientation to be known at most.
constexpr double kLaunchCountWaitLimit = 60;

// This is wall-clock time, so a difference between two readings also contains any adjustment of
// the system clock made between them.
double SecondsSinceReferenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

// A number outside 1 to 4 gives 0, which matches no mask, so the mask tests of the callers reject
// it without a range check of their own.
uint32_t OrientationBit(int64_t orientation)
{
    switch (orientation) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4: return 0x10;
    default: return 0;
    }
}

// The leading number of a version text ("12.4.1" gives 12.4), 0 when it has none.
float LeadingNumber(const QString& text)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^\\s*(\\d+(\\.\\d+)?)")).match(text);
    return match.hasMatch() ? match.captured(1).toFloat() : 0.0f;
}

// Falls back to the kernel when the product version has no leading number, as with the text
// "unknown": a kernel "6.8.0-31-generic" then gives 6.8. When neither has one the result is 0,
// which the launch counter task reads as not known yet.
float SystemVersion()
{
    const float product = LeadingNumber(QSysInfo::productVersion());
    return product > 0 ? product : LeadingNumber(QSysInfo::kernelVersion());
}

// Null when there is no root page. FindScreenState then measures the primary screen instead, and
// the watcher watches nothing.
QWidget* RootWindow()
{
    KwPage* root = gRootPage ? gRootPage.data() : KwApp_GetRootPage();
    return root ? root->window() : nullptr;
}

// Both flags are false for a number outside 1 to 4, so neither can stand for the opposite of the
// other.
void SetOrientationFlags(int64_t orientation)
{
    gIsPortrait = orientation == 1 || orientation == 2;
    gIsLandscape = orientation == 3 || orientation == 4;
}

// Follows the root window's shape.
class WindowWatcher : public QObject
{
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // FindScreenState runs as the argument, so the screen globals follow every resize, even
        // one that OnOrientationChange then ignores because the orientation is unchanged. The
        // false below lets the window handle the event itself.
        if (event->type() == QEvent::Resize && object == watched_) OnOrientationChange(FindScreenState(), 0);
        return false;
    }
    // Moves the filter from the old window to the new one, so that resizes of a former root window
    // no longer count. Null is accepted and ends the watching.
    void Watch(QWidget* window)
    {
        if (window == watched_) return;
        if (watched_) watched_->removeEventFilter(this);
        watched_ = window;
        if (window) window->installEventFilter(this);
    }

private:
    // Turns null by itself when the window is destroyed, so Watch does not touch a dead window.
    QPointer<QWidget> watched_;
};

WindowWatcher* gWindowWatcher = nullptr;

// Screen saver inhibition over the desktop's session bus.
std::mutex gSleepLock;
// The number the screen saver service gave for the inhibition in force; 0 means there is nothing
// to release.
uint32_t gSleepCookie = 0;
// The state last asked for. It is set before the bus is tried, so it can be true on a desktop
// without the service.
bool gSleepDisabled = false;

// Requests are not counted: after two calls with true, one with false ends the inhibition. The
// lock is held across the bus calls, so an Inhibit and its UnInhibit cannot overtake each other
// and the cookie stays matched to the state.
void SetSleepDisabled(bool disabled)
{
    const std::lock_guard<std::mutex> lock(gSleepLock);
    if (disabled == gSleepDisabled) return;
    gSleepDisabled = disabled;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"),
                         QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (!saver.isValid()) return;
    if (disabled) {
        const QDBusReply<uint32_t> reply =
            saver.call(QStringLiteral("Inhibit"), KwApp_GetName(true), QStringLiteral("Watermarking"));
        // A failed reply leaves 0, so the later release sends nothing for an inhibition that was
        // not granted.
        gSleepCookie = reply.isValid() ? reply.value() : 0;
    } else if (gSleepCookie) {
        saver.call(QStringLiteral("UnInhibit"), gSleepCookie);
        gSleepCookie = 0;
    }
}

void InitBuildDate()
{
    // The compiler's texts look like "Nov 18 2026" (a day below 10 padded with a space) and "16:05:49".
    const QLocale english(QStringLiteral("en_US"));
    // The macros are fixed when this source file is compiled, so a build that does not recompile
    // it keeps the older date. simplified() reduces a double space to one, which lets the single
    // "d" of the format read "Nov 8" as well as "Nov 18".
    const QString text = QString::fromLatin1(__DATE__ " " __TIME__).simplified();
    gAppBuildDate0 = english.toDateTime(text, QStringLiteral("MMM d yyyy HH:mm:ss"));
    gAppBuildDate =
        gAppBuildDate0.isValid() ? english.toString(gAppBuildDate0.date(), QLocale::ShortFormat) : QString();
}

void InitOrientation()
{
    FindScreenState();
    const int64_t current = FindScreenState();
    // The mask starts at 0, and while it is 0 OnOrientationChange turns down every orientation, so
    // it has to be set before the call below.
    enabledOrientationsMask = kAllOrientations;
    int64_t orientation = current;
    if (!(enabledOrientationsMask & OrientationBit(orientation))) {
        orientation = 0;
        for (int64_t candidate : {1, 2, 3})
            if (enabledOrientationsMask & OrientationBit(candidate)) {
                orientation = candidate;
                break;
            }
        if (!orientation) return;
    }
    OnOrientationChange(orientation, 0);
}

} // namespace

// Counts in memory only: a stored 3 becomes 4 here and reaches the settings with
// KwApp_StoreLaunchCounts. gAppVersion is the key of the second counter, so it must be set before
// this call.
void KwApp_InitLaunchCounts()
{
    if (gAppLaunchCount >= 1) return;
    gAppLaunchCount = KwAppSettingsTable::kLaunchCount.Get() + 1;
    gLastVersionLaunchCount = KwAppSettingsTable::kVersionLaunchCount.Get(gAppVersion.toStdString()) + 1;
}

// Writes the counters as they stand without adding, so repeating it does no harm. Before
// KwApp_InitLaunchCounts it would write zeros over the stored counts.
void KwApp_StoreLaunchCounts()
{
    // Counts that cannot be written count this launch again next time.
    (void)KwAppSettingsTable::kLaunchCount.Set(gAppLaunchCount.load());
    (void)KwAppSettingsTable::kVersionLaunchCount.Set(gAppVersion.toStdString(),
                                                      gLastVersionLaunchCount.load());
}

// Leaves gOrientation alone; only OnOrientationChange takes a new one. A window of 1200 by 800
// gives 4, while a square one gives 1, and so does a size of 0 by 0 when there is neither a window
// nor a screen.
int64_t FindScreenState()
{
    QWidget* window = RootWindow();
    QSizeF size;
    qreal ratio = 1;
    if (window) {
        size = window->size();
        ratio = window->devicePixelRatioF();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = screen->size();
        ratio = screen->devicePixelRatio();
    }
    gScreenScale = ratio > 0 ? float(ratio) : 1.0f;
    gScreenWidth = float(size.width());
    gScreenHeight = float(size.height());
    gStatusBarHeight = 0;
    const int64_t orientation = size.width() > size.height() ? 4 : 1;
    SetOrientationFlags(orientation);
    return orientation;
}

void OnOrientationChange(int64_t orientation, double duration)
{
    // Off the main thread the call only posts itself again and returns, so the caller must not
    // expect the new orientation to be in place afterwards.
    if (!KwApp_IsMainThread()) {
        _KwAsyncCreateTask("OnOrientationChange", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                           [orientation, duration] { OnOrientationChange(orientation, duration); });
        return;
    }
    if (!(enabledOrientationsMask & OrientationBit(orientation))) return;
    // 0 means that none was taken yet, so the first orientation passes; after that a repeated one
    // ends here and starts no tasks.
    if (gOrientation != 0 && gOrientation == orientation) return;
    KwApp_EndTextInput(nullptr);
    // The last task of the chain below takes this back, so nothing between here and there may
    // return without queuing the next step.
    ++gOrientationChanged;
    gOrientation = orientation;
    SetOrientationFlags(orientation);
    const double start = SecondsSinceReferenceDate();
    _KwAsyncCreateTask(
        "WillChangeOrientation", __FILE__, __LINE__, "MAIN-QUEUE", 0.15, false, true, [start, duration] {
            FindScreenState();
            if (KwPage* root = KwApp_GetRootPage()) root->WillChangeOrientation();
            const double spent = SecondsSinceReferenceDate() - start;
            // Aims DidChangeOrientation at 0.15 s plus the duration after the start, but at least
            // 0.15 s from now. With a duration of 0.4 and 0.2 s already spent the wait is 0.35 s;
            // with a duration of 0 it is 0.15 s.
            const double wait = std::max(0.15, 0.15 - spent + duration);
            _KwAsyncCreateTask("DidChangeOrientation", __FILE__, __LINE__, "MAIN-QUEUE", wait, false, true,
                               [] {
                                   if (KwPage* root = KwApp_GetRootPage()) root->DidChangeOrientation();
                                   _KwAsyncCreateTask("OrientationChanged", __FILE__, __LINE__, "AUTO-QUEUE",
                                                      0.25, false, true, [] {
                                                          // Lowers the counter by one without going below 0: 3
                                                          // becomes 2, 1 and 0 become 0. When another thread
                                                          // changed it meanwhile, the exchange fails, reloads
                                                          // the value and works out the result again, so no
                                                          // change is lost.
                                                          int32_t changes = gOrientationChanged;
                                                          while (!gOrientationChanged.compare_exchange_weak(
                                                              changes, changes < 2 ? 0 : changes - 1)) {}
                                                      });
                               });
        });
}

void KwApp_GetDeviceInfo()
{
    gIsPhone = false;
    gIsPad = true;
    gIsPhone5 = gIsPhone6 = gIsPhone6Plus = gIsPhoneX = false;
    // Reads the size that FindScreenState stored, so the screen must be measured first. A window
    // of 1280 by 800 passes, one of 1024 by 768 does not.
    gIsPadPro = std::max(gScreenWidth.load(), gScreenHeight.load()) >= 1194;

    // Kept for the life of the process; a new call replaces it (main thread, where it is read).
    static std::unique_ptr<KwDeviceInfo> kept;
    auto made = std::make_unique<KwDeviceInfo>();
    KwDeviceInfo* info = made.get();
    info->localizedModel = QStringLiteral("Computer");
    struct utsname names;
    if (uname(&names) == 0) info->machine = QString::fromUtf8(names.machine);
    info->platform = QStringLiteral("Linux");
    QFile product(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (product.open(QIODevice::ReadOnly)) info->modelName = QString::fromUtf8(product.read(256)).trimmed();
    if (info->modelName.isEmpty()) info->modelName = info->platform;
    info->deviceName = QSysInfo::machineHostName();
    // Derived from the machine's identifier without revealing it.
    const QUuid space(QStringLiteral("{7d2c1f0e-5b8a-4c3e-9a61-2f4d8e0b1c57}"));
    // A version 5 UUID is a hash of the namespace and the name, so the same computer gets the same
    // text at each start. Another namespace would give every computer a new identifier.
    info->vendorId =
        QUuid::createUuidV5(space, QSysInfo::machineUniqueId()).toString(QUuid::WithoutBraces).toUpper();

    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long freePages = sysconf(_SC_AVPHYS_PAGES);
    if (cpus < 1 || pageSize < 1 || pages < 1) KwPrint("sysconf: %s", strerror(errno));
    // sysconf answers -1 when it does not know a value: the processor count then becomes 1 and the
    // memory sizes 0.
    info->cpuCount = int32_t(std::max(1L, cpus));
    info->physicalMemory = pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : 0;
    info->userMemory = freePages > 0 && pageSize > 0 ? int64_t(freePages) * pageSize : 0;

    info->isRetina = gScreenScale > 1;
    gIsRetinaScreen = info->isRetina;
    // This frees the information of the previous call, so gDeviceInfo is moved on at once, and a
    // pointer that a caller kept from before is no longer valid.
    kept = std::move(made);
    gDeviceInfo = info;

    // Comes after the information is in place, so an unreadable home folder only leaves the two
    // file system sizes at 0.
    const QStorageInfo home(QDir::homePath());
    if (!home.isValid() || !home.isReady()) return;
    info->fileSystemSize = home.bytesTotal();
    info->fileSystemFreeSize = home.bytesFree();
}

// The flag is set before the task is queued, so a second call is dropped even while the first
// still waits. The page is captured as a plain pointer and must live until the task has run.
void KwApp_Init(KwPage* rootPage)
{
    static bool done = false;
    if (done) return;
    done = true;
    _KwAsyncCreateTask("KwApp_Init", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, false, [rootPage] {
        gRootPage = rootPage;
        gOSVersion = SystemVersion();
        if (gAppStartupTime == 0) gAppStartupTime = SecondsSinceReferenceDate() - 0.2;

        if (gAppPath.isEmpty()) {
            gAppName = QString::fromLocal8Bit(program_invocation_short_name);
            const QStringList arguments = QCoreApplication::arguments();
            gAppArgCount = int32_t(std::max<qsizetype>(0, arguments.size() - 1));
            gAppArg0 = arguments.value(0);
            gAppPath = QFileInfo(gAppArg0).absolutePath();
            if (arguments.size() > 1) gAppArg1 = arguments[1];
            if (arguments.size() > 2) gAppArg2 = arguments[2];
            if (arguments.size() > 3) gAppArg3 = arguments[3];
        }
        // Each one that the program has not set yet: a version set early leaves no title empty.
        if (gAppTitle.isEmpty()) gAppTitle = PlatformBundle::DisplayName();
        if (gAppVersion.isEmpty()) gAppVersion = PlatformBundle::Version();
        if (gAppBuild.isEmpty()) gAppBuild = PlatformBundle::Version();
        if (gAppBuildCount.isEmpty()) gAppBuildCount = PlatformBundle::Version();
        if (gAppBuildDate.isEmpty()) InitBuildDate();

        KwApp_InitKeyboard();

        if (gAppLaunchCount < 1) {
            KwApp_InitLaunchCounts();
            _KwAsyncCreateTask("KwApp_StoreLaunchCounts", __FILE__, __LINE__, "AUTO-QUEUE", 12, false, true,
                               [] {
                                   const double began = SecondsSinceReferenceDate();
                                   // Holds the writing back until the system version and the
                                   // orientation are known, but for 60 s at most. With the 12 s
                                   // delay the counts are therefore written about 72 s after this
                                   // point at the latest.
                                   _KwAsyncYieldWhile([began] {
                                       return (gOSVersion <= 0 || gOrientation == 0) &&
                                              SecondsSinceReferenceDate() - began < kLaunchCountWaitLimit;
                                   });
                                   KwApp_StoreLaunchCounts();
                               });
        }

        // The order matters: this measures the screen, and KwApp_GetDeviceInfo reads the width,
        // height and scale from it.
        InitOrientation();
        KwApp_GetDeviceInfo();
        KwApp_InitMemoryWarnings();

        if (!gWindowWatcher) gWindowWatcher = new WindowWatcher;
        gWindowWatcher->Watch(RootWindow());
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::applicationStateChanged, gWindowWatcher,
                             [](Qt::ApplicationState state) {
                                 if (state != Qt::ApplicationActive) return;
                                 // The root page may sit in another window by now, so the filter
                                 // is moved before the pages are refreshed.
                                 gWindowWatcher->Watch(RootWindow());
                                 KwApp_RefreshPage(KwApp_GetRootPage());
                             });
    });
}

void KwApp_DisableDeviceSleepMode()
{
    _KwAsyncCreateTask("KwApp_DisableDeviceSleepMode", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                       [] { SetSleepDisabled(true); });
}

void KwApp_ReEnableDeviceSleepMode()
{
    _KwAsyncCreateTask("KwApp_ReEnableDeviceSleepMode", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                       [] { SetSleepDisabled(false); });
}

// Gives the state the main-queue task last set, so right after a call to disable or re-enable it
// can still be the old one.
bool KwApp_IsDeviceSleepDisabled()
{
    const std::lock_guard<std::mutex> lock(gSleepLock);
    return gSleepDisabled;
}
