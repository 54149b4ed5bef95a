#include "AppMain.h"

#include "AppDelegate.h"
#include "CommandLineArguments.h"
#include "MainPanel.h"
#include "MainWindow.h"
#include "PhotoEditExt.h"
#include "SingleInstance.h"
#include "TSTextEffectsLab.h"

#include "core/KwFilePath.h"
#include "core/KwPrint.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"
#include "platform/PlatformBundle.h"
#include "redaction/VisionFaceDetector.h"

#include <QtWidgets/QApplication>

#include <cstring>
#include <exception>

namespace {

// Logs what ended the process when an exception leaves it.
[[noreturn]] void HandleUncaughtException()
{
    QString description = QStringLiteral("unknown");
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            description = QString::fromUtf8(e.what());
        } catch (...) {}
    }
    KwPrint("Exception - %@", description);
    std::abort();
}

// The arguments a second copy hands over: its quick actions and its files, made absolute (as bytes).
QList<QByteArray> ForwardedArguments(const QList<QByteArray>& arguments)
{
    QList<QByteArray> forwarded;
    for (const QByteArray& argument : arguments.mid(1))
        if (argument.startsWith(AppDelegate::kQuickActionOption)) forwarded.append(argument);
    forwarded += SingleInstance::FilesOfArguments(arguments);
    return forwarded;
}

// Whether an active cover of the store is placed on faces.
bool HasActiveFaceCover()
{
    if (!gWatermarkStore) return false;
    for (const Watermark& record : gWatermarkStore->watermarks)
        if (record.selected && WatermarkKinds::Draws(record.type, WatermarkDrawing::Cover) &&
            record.coverPlacement != 0)
            return true;
    return false;
}

} // namespace

void TessaroNameApplication()
{
    QCoreApplication::setOrganizationName(PlatformBundle::ExecutableName());
    QCoreApplication::setApplicationName(PlatformBundle::ExecutableName());
    QGuiApplication::setApplicationDisplayName(PlatformBundle::DisplayName());
    QCoreApplication::setApplicationVersion(PlatformBundle::Version());
    QGuiApplication::setDesktopFileName(QStringLiteral("tessaro"));
}

int TessaroMain(int argc, char** argv, void (*installLibraries)())
{
    std::set_terminate(HandleUncaughtException);
    // The editing command runs beside a running copy, without a window.
    if (PhotoEditExt::IsEditCommand(argc, argv)) return PhotoEditExt::Main(argc, argv, installLibraries);
    // The effects lab's test render: its presets as pictures in the folder given (else the current one).
    if (argc > 1 && std::strcmp(argv[1], TSTextEffectsLab::kCiTestOption) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        TessaroNameApplication();
        return TSTextEffectsLab::RunCiTest(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("."));
    }
    const QString lockFolder = KwFilePath::GetAppGroupContainerText();
    bool listen = false;
    switch (SingleInstance::AcquireLock(lockFolder)) {
    case SingleInstance::LockResult::Acquired: listen = true; break;
    case SingleInstance::LockResult::HeldElsewhere: {
        bool handedOver = false;
        {
            QCoreApplication app(argc, argv);
            const QList<QByteArray> forwarded = ForwardedArguments(CommandLineArguments::Of(argc, argv));
            handedOver = forwarded.isEmpty() || SingleInstance::ForwardFiles(lockFolder, forwarded);
        }
        if (handedOver) return 0;
        // Files that cannot reach the running copy are opened here rather than lost.
        KwPrint("Tessaro+ could not hand its files to the running copy; opening them in this one");
        break;
    }
    case SingleInstance::LockResult::Failed:
        // A data folder that cannot hold the lock (read-only, say) still lets the user work; the store
        // tells the user when it cannot save.
        KwPrint("Tessaro+ carries on without its single-instance lock");
        break;
    }

    KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
    QApplication app(argc, argv);
    TessaroNameApplication();
    if (installLibraries) installLibraries();

    AppDelegate delegate;
    SingleInstance instance;
    // Only the copy that holds the lock listens: another's socket is never replaced.
    if (listen) (void)instance.Listen(lockFolder); // without a socket, files opened later start a copy

    QObject::connect(&instance, &SingleInstance::filesReceived, &delegate,
                     &AppDelegate::OnForwardedArguments);

    MainWindow window;
    delegate.window = &window;
    delegate.DidFinishLaunching(CommandLineArguments::Of(argc, argv));
    // The face model (about 100 MB in memory) is read when a face scan first needs it: at once, on a
    // worker, when the store already holds an active cover on faces (the first photo will need it).
    if (HasActiveFaceCover()) VisionFaceDetector::PrepareLandmarker();
    window.LoadMainPage();
    window.show();
    if (gMainPanel) gMainPanel->UpdateUI();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { AppDelegate::WillTerminate(); });
    return QApplication::exec();
}
