#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <atomic>

class QWidget;

// The application's delegate: the start-up step when launching has finished (the framework, the
// relaunch markers, the two global stores; the services were installed before, by the libraries' install
// calls that the application makes), the quick actions
// of the desktop entry, files opened from outside, changes of the system fonts and the termination.
// Main thread.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // A quick action arrives as this option followed by its suffix ("--quick-action=Manual").
    static constexpr const char* kQuickActionOption = "--quick-action=";
    // The prefix of the quick actions' types; the suffix says which action it is.
    static constexpr const char* kQuickActionTypePrefix = "tessaro.";

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;
    // The one delegate of the process; null before it is made.
    static AppDelegate* Get();

    // Launching finished: the start-up step, a quick action given at launch, the stored skin mode, and
    // the files of the arguments handed to the main page 0.5 s later. False when a quick action was
    // given (it is then picked up by the main page). The arguments are the process's, as bytes: file
    // names need not be UTF-8 (CommandLineArguments); the text form takes them as UTF-8.
    bool DidFinishLaunching(const QList<QByteArray>& arguments);
    bool DidFinishLaunching(const QStringList& arguments);
    // The start-up step, once per process.
    static void StartUp();
    // Makes and loads gClipArtStore's catalogue and gWatermarkStore when they do not exist yet.
    static void EnsureGlobalStores();

    // A quick action while running; false when its type is not one of ours.
    bool PerformQuickAction(const QString& type);
    // A file opened from outside: refused ("csv" in any case, or no path), else handed over.
    bool OpenURL(const QUrl& url);
    // With execute, hands the file to the main page (at once, or 0.25 s later when there is none yet,
    // then dropped); always true.
    bool OpenFile(const QUrl& url, bool execute);
    // Files opened from outside together (the launch's arguments, a second copy's): those OpenURL
    // refuses are left out, the others go to the main page as one set in their order (at once, or 0.25 s
    // later when there is none yet, then dropped). False when every file was refused.
    bool OpenURLs(const QList<QUrl>& urls);
    // Arguments forwarded by a second copy (files, as bytes, and quick actions), in their order.
    void OnForwardedArguments(const QList<QByteArray>& arguments);

    void OpenManual();
    void OpenWatermarkList();
    void WatermarkLatestPhoto();
    // The system's fonts changed: the font catalogue's cached interface fonts go, so each is made again.
    void OnSystemFontsChange();
    // The process ends: the export marker is reset.
    static void WillTerminate();

    // The application's window.
    QPointer<QWidget> window;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A shortcut asked for the newest photo (1) and whether its export goes to Instagram; read by the
// current-photo sequence.
extern std::atomic<int> gWatermarkLatestTask;
extern std::atomic<bool> gWatermarkAndInstagram;
