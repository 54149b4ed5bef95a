#include "CatalystAutotest.h"

#include "MainPanel.h"

#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwPrint.h"
#include "media/KwMediaAssets.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include <cstdio>
#include <unistd.h>

std::atomic<bool> gTSAutotestRequested{false};
std::atomic<bool> gTSAutotestFilesRequested{false};
std::atomic<bool> gTSAutotestVideoShareRequested{false};

namespace {

void ExitAtOnce(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

} // namespace

KwService<CatalystAutotestExit> gCatalystAutotestExit("self-test run's exit",
                                                      "tests (ending the process serves)", &ExitAtOnce);

namespace {

constexpr int kImportPolls = 40;      // polls of the import and of the Files tray
constexpr double kPollInterval = 0.5; // seconds between polls
constexpr double kExitDelay = 0.25;   // after the photo run's last step
constexpr double kPickerHandOffDelay = 0.75;
constexpr double kVideoShareTimeout = 70; // seconds the share route has to render the video
constexpr double kShotDelay = 1.0;        // from the activation to the window picture
constexpr const char* kShotVariable = "TESSARO_AUTOTEST_SHOT";

// Ends the run: the exit runs on the main thread, where the run's other steps run.
void EndRun(int status)
{
    KwRunOnMainQueue("Autotest: exit", 0, [status] { gCatalystAutotestExit(status); });
}

void Fail(const char* step)
{
    CatalystAutotestReport(step, false);
    EndRun(1);
}

bool IsReadableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// The first record of the store, in store order, that draws on the photo: none of hidden text, metadata,
// export options, crop and filter.
Watermark* FindWatermarkToActivate(WatermarkStore& store)
{
    for (Watermark& record : store.watermarks)
        if (!WatermarkKinds::IsPlacementFree(record.type)) return &record;
    return nullptr;
}

// The test seam of TESSARO_AUTOTEST_SHOT: a picture of the main window as it shows now.
void SaveWindowShot(MainPanel* page)
{
    const QString path = qEnvironmentVariable(kShotVariable);
    if (path.isEmpty()) return;
    QWidget* window = page->window();
    window->repaint();
    QCoreApplication::processEvents();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QPixmap shot = screen ? screen->grabWindow(window->winId()) : QPixmap();
    if (shot.isNull()) shot = window->grab();
    if (!shot.save(path, "PNG")) KwPrint("[Ts+ Autotest] could not save the window picture to %@", path);
}

void ExportPhoto(MainPanel* page)
{
    const KwFilePath output = CatalystAutotestFile("ts-autotest-output.jpg");
    // The render below replaces it, or reports that it cannot.
    (void)KwFileDelete(output);
    const bool rendered = page->WatermarkPhoto(output);
    if (rendered && KwFileExists(output) && KwFileGetSize(output, 'F') > 0) {
        CatalystAutotestReport("export", true);
        CatalystAutotestReport("complete", true);
        KwRunOnMainQueue("Autotest: exit", kExitDelay, [] { gCatalystAutotestExit(0); });
        return;
    }
    if (!rendered)
        KwPrint("[Ts+ Autotest] the export failed: %@", page->watermarkingStatus.GetMessage());
    else
        KwPrint("[Ts+ Autotest] the export wrote no file at %@", output.GetQString());
    Fail("export");
}

void ShareOrExport(MainPanel* page)
{
    if (gTSAutotestVideoShareRequested) {
        page->OnCatalystShare();
        KwRunOnMainQueue("Autotest: video share timeout", kVideoShareTimeout,
                         [] { Fail("video-share-timeout"); });
        return;
    }
    const QPointer<MainPanel> guarded(page);
    _KwAsyncCreateTask("Autotest: export", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true, [guarded] {
        if (guarded)
            ExportPhoto(guarded);
        else
            Fail("export");
    });
}

// The steps after the import: the watermark is made active, then the photo is exported or the video
// shared.
void ActivateAndExport(MainPanel* page)
{
    CatalystAutotestReport("import", true);
    Watermark* record = gWatermarkStore ? FindWatermarkToActivate(*gWatermarkStore) : nullptr;
    if (!record) {
        Fail("activate-watermark");
        return;
    }
    // There is no watermark list page on this desktop: the record is activated directly.
    const double id = record->id;
    gWatermarkStore->SetWatermarkActive(id, true);
    gWatermarkStore->ActivateWatermark(id);
    page->OnWatermarkActivated(gWatermarkStore->FindWatermark(id));
    page->GetCanvasView()->SyncWatermarks(true);
    if (page->GetActiveWatermarkCount() == 0) {
        Fail("activate-watermark");
        return;
    }
    CatalystAutotestReport("activate-watermark", true);
    if (qEnvironmentVariableIsEmpty(kShotVariable)) {
        ShareOrExport(page);
        return;
    }
    // The picture waits until the canvas has drawn the watermark and the import's progress page is gone.
    const QPointer<MainPanel> guarded(page);
    KwRunOnMainQueue("Autotest: window picture", kShotDelay, [guarded] {
        if (!guarded) return;
        SaveWindowShot(guarded);
        ShareOrExport(guarded);
    });
}

} // namespace

void CatalystAutotestParseSwitches(const QStringList& arguments)
{
    gTSAutotestRequested = arguments.contains(QStringLiteral("--ts-autotest"));
    gTSAutotestFilesRequested = arguments.contains(QStringLiteral("--ts-autotest-files"));
    gTSAutotestVideoShareRequested = arguments.contains(QStringLiteral("--ts-autotest-video-share"));
}

void CatalystAutotestReport(const char* step, bool ok)
{
    std::fprintf(stderr, "AUTOTEST %s: %s\n", ok ? "PASS" : "FAIL", step);
    std::fflush(stderr);
}

QString CatalystAutotestFolder()
{
    return QDir::homePath() + QStringLiteral("/tmp/");
}

KwFilePath CatalystAutotestFile(const char* name)
{
    return KwFilePath(CatalystAutotestFolder() + QString::fromUtf8(name));
}

void MainPanel_StartCatalystAutotest(MainPanel* page)
{
    MainPanel::ParseLaunchArgs(QCoreApplication::arguments());
    if (!gTSAutotestRequested || !page) return;
    CatalystAutotestReport("start", true);
    if (gTSAutotestFilesRequested) {
        page->OnPickImportFile();
        return;
    }
    if (!gWatermarkStore || gWatermarkStore->watermarks.numberOfItems < 1) {
        Fail("watermark-store");
        return;
    }
    CatalystAutotestReport("watermark-store", true);
    QDir().mkpath(CatalystAutotestFolder());
    const KwFilePath input = CatalystAutotestFile(gTSAutotestVideoShareRequested ? "ts-autotest-input.mov"
                                                                                 : "ts-autotest-input.png");
    if (!IsReadableFile(input.GetQString())) {
        Fail("test-image-missing");
        return;
    }
    CatalystAutotestReport("test-image", true);
    page->OpenExternalImage(QUrl::fromLocalFile(input.GetQString()));
    MainPanel_RunCatalystAutotestStep(page, 0);
}

void MainPanel_RunCatalystAutotestStep(MainPanel* page, int attempt)
{
    if (attempt >= kImportPolls) {
        Fail("import-timeout");
        return;
    }
    // The item is prepared (its facts read, its preview made on a worker) before it is exported.
    if (!page->IsLoadingPhoto() && !page->catalystAwaitingPhotoImportCompletion &&
        (gTSAutotestVideoShareRequested ? page->HasVideoToWatermark() : page->HasPhotoToWatermark())) {
        ActivateAndExport(page);
        return;
    }
    const QPointer<MainPanel> guarded(page);
    KwRunOnMainQueue("Autotest: import poll", kPollInterval, [guarded, attempt] {
        if (guarded)
            MainPanel_RunCatalystAutotestStep(guarded, attempt + 1);
        else
            Fail("import-timeout");
    });
}

void MainPanel_CatalystAutotestPickerShown(MainPanel* page, QFileDialog* picker)
{
    if (!gTSAutotestRequested || !gTSAutotestFilesRequested || !page || !picker) return;
    if (picker->fileMode() != QFileDialog::ExistingFiles) {
        Fail("files-picker-multiple");
        return;
    }
    CatalystAutotestReport("files-picker-multiple", true);
    const QPointer<MainPanel> guarded(page);
    const QPointer<QFileDialog> shownPicker(picker);
    KwRunOnMainQueue("Autotest: files picked", kPickerHandOffDelay, [guarded, shownPicker] {
        // The two files are chosen in the dialog itself, which is then accepted, as a user does.
        auto* field =
            shownPicker ? shownPicker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!guarded || !field) {
            if (shownPicker) shownPicker->close();
            Fail("files-picker-tray");
            return;
        }
        shownPicker->setDirectory(
            QFileInfo(CatalystAutotestFile("ts-autotest-file-1.png").GetQString()).absolutePath());
        field->setText(QStringLiteral("\"ts-autotest-file-1.png\" \"ts-autotest-file-3.png\""));
        // QFileDialog keeps accept() protected; QDialog's public one runs it.
        static_cast<QDialog*>(shownPicker.data())->accept();
        MainPanel_RunCatalystFilesAutotestStep(guarded, 0);
    });
}

void MainPanel_RunCatalystFilesAutotestStep(MainPanel* page, int attempt)
{
    KwMediaAssets* assets = page->GetPickedMediaAssets();
    if (assets && assets->GetNumberOfAssets() == 2 &&
        assets->GetFileName(0).GetQString() == QStringLiteral("ts-autotest-file-1.png") &&
        assets->GetFileName(1).GetQString() == QStringLiteral("ts-autotest-file-3.png") &&
        !page->IsLoadingPhoto() && page->HasPhotoToWatermark()) {
        CatalystAutotestReport("files-picker-tray", true);
        EndRun(0);
        return;
    }
    if (attempt >= kImportPolls) {
        Fail("files-picker-tray");
        return;
    }
    const QPointer<MainPanel> guarded(page);
    KwRunOnMainQueue("Autotest: tray poll", kPollInterval, [guarded, attempt] {
        if (guarded)
            MainPanel_RunCatalystFilesAutotestStep(guarded, attempt + 1);
        else
            Fail("files-picker-tray");
    });
}

bool MainPanel_CatalystAutotestVideoShared(const KwFilePath& renderedVideo)
{
    if (!gTSAutotestRequested || !gTSAutotestVideoShareRequested) return false;
    const KwFilePath output = CatalystAutotestFile("ts-autotest-output.mov");
    KwStatus status;
    const bool copied = KwFileCopy(renderedVideo, output, &status);
    if (!copied) KwPrint("[Ts+ Autotest] the shared video could not be copied: %@", status.GetMessage());
    CatalystAutotestReport("video-share", copied);
    EndRun(copied ? 0 : 1);
    return true;
}
