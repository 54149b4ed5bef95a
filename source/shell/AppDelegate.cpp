/*
 * Turns launch arguments, quick actions and files from outside into calls on the main page. Since
 * that page may not exist yet, requests either wait in a delayed main-queue task or stay in the
 * two shared flags until the page's next refresh. DidFinishLaunching runs the start-up step before
 * it handles any argument, while OnForwardedArguments serves a copy that is already running.
 * WillTerminate writes what the stores still hold back.
 */
#include "AppDelegate.h"

#include "AppSettingsPanel.h"
#include "CommandLineArguments.h"
#include "MainNavPage.h"
#include "MainPanel.h"
#include "ShellSettingsTable.h"
#include "VantorNewsletterManager.h"

#include "appkit/KwApp.h"
#include "core/KwAsyncQueue.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwSettings.h"
#include "imaging/KwSystemFonts.h"
#include "model/ClipArtStore.h"
#include "model/WatermarkStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

// Set before UpdateMainPage is called, so a request made while there is no main page outlasts that
// call and is there for a later refresh. Nothing in this code sets the task back to 0.
std::atomic<int> gWatermarkLatestTask{0};
std::atomic<bool> gWatermarkAndInstagram{false};

namespace {

AppDelegate* gAppDelegate = nullptr;

// Asks the main page for its refresh, which picks up a requested shortcut.
void UpdateMainPage()
{
    if (gMainPanel) gMainPanel->UpdateUI();
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent)
{
    // The first delegate made stays the registered one; a later one does not replace it.
    if (!gAppDelegate) gAppDelegate = this;
    // The application object must exist before the delegate, or no filter is installed and font
    // changes go unnoticed.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

AppDelegate::~AppDelegate()
{
    if (gAppDelegate == this) gAppDelegate = nullptr;
}

AppDelegate* AppDelegate::Get()
{
    return gAppDelegate;
}

bool AppDelegate::DidFinishLaunching(const QStringList& arguments)
{
    QList<QByteArray> bytes;
    for (const QString& argument : arguments) bytes.append(QFile::encodeName(argument));
    return DidFinishLaunching(bytes);
}

bool AppDelegate::DidFinishLaunching(const QList<QByteArray>& arguments)
{
    KW_ASSERT_MAIN_THREAD();
    StartUp();
    bool result = true;
    // The first argument is the program's own name. The loop stops at the first quick action, so
    // further ones are ignored.
    for (const QByteArray& argument : arguments.mid(1)) {
        if (!argument.startsWith(kQuickActionOption)) continue;
        // The option is cut off and the type prefix put in its place: "--quick-action=Manual"
        // becomes "tessaro.Manual".
        const QString type = QLatin1String(kQuickActionTypePrefix) +
                             QString::fromUtf8(argument.mid(qsizetype(strlen(kQuickActionOption))));
        KwPrint("didFinishLaunchingWithOptions: shortcut = %@", type);
        if (type.endsWith(QLatin1String("Manual"))) {
            OpenManual();
        } else if (type.endsWith(QLatin1String("WatermarkList"))) {
            OpenWatermarkList();
        } else {
            // At launch any other suffix asks for the newest photo, whereas PerformQuickAction
            // answers false for a type it does not know.
            gWatermarkLatestTask = 1;
            gWatermarkAndInstagram = type.endsWith(QLatin1String("Instagram"));
        }
        result = false;
        break;
    }
    UpdateMainPage();
    AppSettingsPanel::ApplyDarkSkinMode(AppSettingsPanel::GetDarkSkinMode());
    // Files given at launch reach the main page once it has started.
    QList<QUrl> files;
    for (const QByteArray& argument : arguments.mid(1))
        if (CommandLineArguments::IsFileArgument(argument))
            files.append(CommandLineArguments::UrlOf(argument));
    // The task holds its own copy of the list and looks the delegate up when it runs, since the
    // delegate may be gone by then.
    if (!files.isEmpty())
        _KwAsyncCreateTask("AppDelegate: launch files", __FILE__, __LINE__, "MAIN-QUEUE", 0.5, false, true,
                           [files] {
                               if (AppDelegate* delegate = AppDelegate::Get()) delegate->OpenURLs(files);
                           });
    return result;
}

void AppDelegate::StartUp()
{
    KW_ASSERT_MAIN_THREAD();
    static bool done = false;
    if (done) return;
    // Set before the work begins, so a call made from within the steps below returns at once.
    done = true;
    // Stays null without a window or a navigation page in it, so the window must be assigned
    // before launching finishes, as TessaroMain does.
    KwPage* root = nullptr;
    if (AppDelegate* delegate = Get(); delegate && delegate->window)
        root = delegate->window->findChild<MainNavPage*>();
    KwApp_Init(root);
    (void)ShellSettingsTable::kExporting.Set(false);
    (void)ShellSettingsTable::kActionExtensionStarted.Set(false);
    EnsureGlobalStores();
    InitGoogleAnalytics();
}

void AppDelegate::EnsureGlobalStores()
{
    KW_ASSERT_MAIN_THREAD();
    // Each store is checked on its own, so this can be called repeatedly without loading one
    // twice.
    ClipArtStore& clipArt = GetClipArtStore();
    if (!clipArt.IsLoaded()) clipArt.Load();
    if (!gWatermarkStore) {
        // The store makes itself gWatermarkStore and lives for the rest of the process.
        auto* store = new WatermarkStore;
        store->Load();
    }
}

bool AppDelegate::PerformQuickAction(const QString& type)
{
    KwPrint("performActionForShortcutItem: shortcut = %@", type);
    bool handled = true;
    // The end of the type is compared, not its prefix, so "tessaro.Manual" and "Manual" act alike.
    if (type.endsWith(QLatin1String("Manual"))) {
        OpenManual();
    } else if (type.endsWith(QLatin1String("WatermarkList"))) {
        OpenWatermarkList();
    } else if (type.endsWith(QLatin1String("WatermarkLatest"))) {
        gWatermarkLatestTask = 1;
        gWatermarkAndInstagram = false;
    } else if (type.endsWith(QLatin1String("WatermarkInstagram"))) {
        gWatermarkLatestTask = 1;
        gWatermarkAndInstagram = true;
    } else {
        handled = false;
    }
    UpdateMainPage();
    return handled;
}

namespace {

// A file the delegate does not take from outside: a table ("csv", in any case) or no path.
bool IsRefusedURL(const QUrl& url)
{
    // The suffix is what follows the last dot: "list.CSV" is refused, "list.csv.png" is not. An
    // address that is not a local file skips this test.
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String("csv"))
        return true;
    return url.adjusted(QUrl::NormalizePathSegments).path().isEmpty();
}

} // namespace

bool AppDelegate::OpenURL(const QUrl& url)
{
    if (IsRefusedURL(url)) return false;
    return OpenFile(url, true);
}

bool AppDelegate::OpenURLs(const QList<QUrl>& urls)
{
    QList<QUrl> accepted;
    for (const QUrl& url : urls)
        if (!IsRefusedURL(url)) accepted << url;
    if (accepted.isEmpty()) return false;
    if (gMainPanel) {
        gMainPanel->OpenExternalImages(accepted);
        return true;
    }
    // The page is looked up again when the task runs. True therefore means that the files were
    // accepted, not that they were opened.
    _KwAsyncCreateTask("AppDelegate: open files", __FILE__, __LINE__, "MAIN-QUEUE", 0.25, false, true,
                       [accepted] {
                           if (gMainPanel) gMainPanel->OpenExternalImages(accepted);
                       });
    return true;
}

bool AppDelegate::OpenFile(const QUrl& url, bool execute)
{
    if (!execute) return true;
    if (gMainPanel) {
        gMainPanel->OpenExternalImage(url);
        return true;
    }
    _KwAsyncCreateTask("AppDelegate: open file", __FILE__, __LINE__, "MAIN-QUEUE", 0.25, false, true, [url] {
        if (gMainPanel) gMainPanel->OpenExternalImage(url);
    });
    return true;
}

void AppDelegate::OnForwardedArguments(const QList<QByteArray>& arguments)
{
    // The files are one set, in their order.
    QList<QUrl> files;
    // The list comes without a program name, so no element is skipped. Quick actions run during
    // the loop and the files follow after it, even where a file stands before an action.
    for (const QByteArray& argument : arguments) {
        if (argument.startsWith(kQuickActionOption))
            PerformQuickAction(QLatin1String(kQuickActionTypePrefix) +
                               QString::fromUtf8(argument.mid(qsizetype(strlen(kQuickActionOption)))));
        else if (!argument.isEmpty())
            files << CommandLineArguments::UrlOf(argument);
    }
    // With no files this answers false and does nothing; the window is still brought to the front.
    OpenURLs(files);
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

void AppDelegate::OpenManual()
{
    // Posted rather than called because TessaroMain loads the main page after DidFinishLaunching
    // returns. If there is still no page when the task runs, the request is dropped.
    _KwAsyncCreateTask("AppDelegate: manual", __FILE__, __LINE__, "MAIN-QUEUE", 0.5, false, true, [] {
        if (gMainPanel) gMainPanel->OnHelpButton();
    });
}

void AppDelegate::OpenWatermarkList()
{
    _KwAsyncCreateTask("AppDelegate: watermark list", __FILE__, __LINE__, "MAIN-QUEUE", 0.5, false, true, [] {
        if (gMainPanel) gMainPanel->OnWatermarksButton();
    });
}

void AppDelegate::WatermarkLatestPhoto()
{
    gWatermarkLatestTask = 1;
    UpdateMainPage();
}

// The cached fonts go before the pages close, so whatever is laid out afterwards asks for fresh
// ones.
void AppDelegate::OnSystemFontsChange()
{
    (void)gSystemFonts.GetFontOfType(KwSystemFonts::FONT_TYPE_DROP_CACHE, 1, nullptr);
    // The pages above the main page were laid out with the old fonts.
    if (gMainPanel) gMainPanel->CloseAll();
}

// Static because the quit handler calls it without a delegate. The page's deferred save is flushed
// first, so that the check for unsaved changes comes after it.
void AppDelegate::WillTerminate()
{
    // The last change is written before the process ends: the save a burst of activations deferred,
    // then the store's own delayed write.
    if (gMainPanel) gMainPanel->FlushDeferredStoreSave();
    // A store whose last write failed is written once more; the window asked the user already (a quit
    // that comes without the window's close has no one left to tell).
    if (gWatermarkStore && WatermarkStore::HasUnsavedChanges() && !gWatermarkStore->SaveNow(nullptr, false))
        KwPrint("AppDelegate: the watermarks' last changes could not be saved");
    (void)ShellSettingsTable::kExporting.Set(false);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application sees the events of its other objects too. Without the second
    // test, the same font change delivered to another object would drop the cache and close the
    // pages again.
    if (event->type() == QEvent::ApplicationFontChange && watched == QCoreApplication::instance())
        OnSystemFontsChange();
    return QObject::eventFilter(watched, event);
}
