/*
 * Exports the current item with its watermarks and hands the result to the photo library or leaves
 * it as a file. WatermarkPhoto copies what it needs on the main thread, makes sure an export run
 * is held, and sends the item either to WatermarkVideo or to PhotoExportJob_Run. The branches meet
 * in watermarkingStatus and then in a finishing step that ends the run and tidies the screen. A
 * library export parks its ending in pendingExportEnd_, which ReportPendingExportEnd delivers
 * once, either after a delay or at the start of the next export.
 */
#include "MainPanel.h"

#include "AppSettingsPanel.h"
#include "CatalystAutotest.h"
#include "ExportActivityProvider.h"
#include "PhotoExportJob.h"
#include "ShellSettingsTable.h"

#include "appkit/KwApp.h"
#include "appkit/KwPagePresentation.h"
#include "canvas/CanvasView.h"
#include "canvas/StillPhotoLayerBuilder.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwSettings.h"
#include "imaging/KwImageMetadata.h"
#include "media/KwMediaAssets.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"
#include "widgets/KwUIProgressPage.h"

#include <QtWidgets/QLabel>

#include <chrono>
#include <cstring>

namespace {

// The work runs after the caller has gone on, perhaps after the panel is gone, so callers capture
// a QPointer or nothing of the panel.
void OnMainLater(double delay, std::function<void()> work)
{
    _KwAsyncCreateTask("photo export", __FILE__, __LINE__, "MAIN-QUEUE", delay, false, true, std::move(work));
}

} // namespace

// Gathers on the main thread what a photo export reads, so that the job can work from copies while
// the panel changes. Optional parts stay unset when their source is missing, such as the version
// text without a label.
PhotoExportRequest MainPanel::TakePhotoExportRequest()
{
    KW_ASSERT_MAIN_THREAD();
    PhotoExportRequest request;
    // An unset source path takes the preview's and the other way round.
    {
        const std::lock_guard<std::mutex> lock(lazyLock_);
        if (imageFilePath0.isEmpty()) imageFilePath0 = imageFilePath;
        if (imageFilePath.isEmpty()) imageFilePath = imageFilePath0;
    }
    request.sourcePath = KwFilePath(GetImageFilePath());
    request.itemType = GetImportedFileType();
    // The item's metadata when it has been read; otherwise the job reads it from the file with the pixels.
    if (currPhotoMetadata && currPhotoMetadata->GetProperties()) {
        request.metadata = std::make_shared<KwImageMetadata>();
        // An empty copy makes the job read the metadata from the file.
        (void)request.metadata->Clone(currPhotoMetadata.get());
    }
    request.snapshot = StillPhotoLayerBuilder_TakeSnapshot();
    PhotoExportJob_TakeSettings(&request);
    if (versionInfoLabel) request.versionText = versionInfoLabel->text();
    // The index counts from 0 and the progress messages from 1: index 2 is shown as item 3.
    request.itemNumber = currPhotoIndex + 1;
    request.batch = watermarkingBatchMode;
    return request;
}

// Returns true only when the item was written and, for a library export, also saved there. A false
// result comes with a status that was ended, a cancel, or a refusal already reported.
bool MainPanel::WatermarkPhoto(const KwFilePath& path)
{
    // 1. The route and everything the export reads, copied on the main thread.
    bool video = false, toLibrary = false, toInstagram = false, skipping = false;
    QString album;
    KwStr itemType;
    int itemCount = 0;
    std::shared_ptr<PhotoExportRequest> request;
    // The locals are captured by reference, which relies on this call returning only after the
    // work has run.
    KwAsyncOnMainAndWait("photo export", [&] {
        // An ending still parked by the previous export is delivered first, while
        // watermarkingEndReported still describes that export; the flag is reset further down.
        ReportPendingExportEnd();
        video = DidPickVideo();
        const QString activity = ExportActivityProvider::GetLastActivityId();
        toInstagram = ExportActivityProvider::DoesPostToInstagram();
        // Three conditions must hold together: the last activity saves to the library, saving is
        // on in general or Instagram needs it, and this is neither a clipboard render nor a
        // self-test.
        toLibrary = ExportActivityProvider::DoesSaveToLibrary(activity) &&
                    (ExportActivityProvider::DoesSaveToLibrary() || toInstagram) &&
                    !(gTSCopyToClipboardRender || gTSAutotestRequested);
        skipping = ExportActivityProvider::DoesSkip(activity);
        if (toLibrary) album = AppSettingsPanel::GetExportFolderName();
        itemType = GetImportedFileType();
        itemCount = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
        // For a video the request stays null, so only the photo branch below may dereference it.
        if (!video) request = std::make_shared<PhotoExportRequest>(TakePhotoExportRequest());
    });
    // 2. A cancel asked for before anything started.
    if (KwUIProgressPage::DidCancel()) return AbortWatermarkPhotoForCancel();

    // 3. One export at a time, for every route: a command has begun the run this render belongs to;
    // a render asked for without one (the self-test, the latest item) holds a run of its own.
    const uint64_t commanded = exportTicket_.load();
    // Stays 0 when the command's run is used. With ticket 7 and current run 7, ownRun is 0 and run
    // is 7; with ticket 0, a run is begun here and run takes its number.
    uint64_t ownRun = 0;
    if (commanded == 0 || commanded != ExportRun::Current()) {
        ownRun = ExportRun::TryBegin();
        // A 0 from TryBegin means that another export holds the run, so this one fails as busy
        // before it touches the sleep mode or the progress page.
        if (ownRun == 0) {
            watermarkingStatus.BeginToWork(KwStr(KwLocalize("EXPORT > TO-WATERMARK")));
            watermarkingStatus.EndWorkFailure(KwStr(KwLocalize("EXPORT > BUSY")));
            return false;
        }
    }
    const uint64_t run = ownRun != 0 ? ownRun : commanded;
    watermarkingEndReported = false;
    watermarkingStatus.BeginToWork(KwStr(KwLocalize("EXPORT > TO-WATERMARK")));
    const bool batch = watermarkingBatchMode;
    OnMainLater(0, [] { KwApp_DisableDeviceSleepMode(); });

    bool result = false;
    KwFilePath written = path;
    // A cancel that arrived during the steps above. Unlike the first check it doesn't return,
    // because the finishing step must still end the run and turn sleep mode back on.
    if (KwUIProgressPage::DidCancel()) {
        result = AbortWatermarkPhotoForCancel();
    } else if (video) {
        result = WatermarkVideo(path);
        // WatermarkVideo found the unit of work begun above already running and so leaves its
        // successful end to the caller.
        if (result && watermarkingStatus.IsRunning()) watermarkingStatus.EndWorkSuccess();
        result = result && !watermarkingStatus.IsFailure();
    } else {
        const auto start = std::chrono::steady_clock::now();
        const int index = request->itemNumber;
        QString message;
        if (skipping)
            message = itemCount > 1 ? QString(KwLocalize("EXPORT > SKIP-02")).arg(index).arg(itemCount)
                                    : KwLocalize("EXPORT > SKIP-01");
        else
            message = itemCount > 1 ? QString(KwLocalize("EXPORT > WAIT-02")).arg(index).arg(itemCount)
                                    : KwLocalize("EXPORT > WAIT-01");
        if (!batch)
            KwUIProgressPage::Present(message, 0);
        else
            KwPrint(
                "[Ts+ Batch] item %d progress UI: %.0f ms\n", index,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());

        PhotoExportOutcome outcome;
        result = PhotoExportJob_Run(
            *request, path, &watermarkingStatus, [this] { return closing_ || KwUIProgressPage::DidCancel(); },
            &outcome);
        written = outcome.path;
        // The job may write under another name than the one asked for. lastExportPath follows only
        // if it still names this export, so a newer value is not overwritten.
        if (written != path) {
            KwAsyncOnMainAndWait("photo export", [&] {
                if (lastExportPath == path) lastExportPath = written;
            });
        }
        // Cancel is tested first because a cancelled job also has no good result. A plain failure
        // cancels the activity, while a hidden-text refusal gets its own alert; in all three cases
        // result ends up false and the library step is skipped.
        if (watermarkingStatus.IsCancel()) {
            result = AbortWatermarkPhotoForCancel();
        } else if (!result && !outcome.hiddenTextRefused) {
            ExportActivityProvider::Cancel();
        } else if (outcome.hiddenTextRefused) {
            result = EncodeTextInJpegFile(written.GetQString().toUtf8().constData(),
                                          request->hiddenText ? &*request->hiddenText : nullptr);
        }
        // Photos only: WatermarkVideo does its own saving to the library. The saving is a second
        // unit of work, so its failure is reported as its own.
        if (result && toLibrary) {
            watermarkingStatus.BeginToWork(
                KwStr("Add the exported (read: watermarked) asset to the Photo Library album"));
            result = KwMediaAssets::SaveAssetToLibrary(written, outcome.writtenType, KwStr(album),
                                                       &watermarkingStatus);
            if (result && watermarkingStatus.IsRunning()) watermarkingStatus.EndWorkSuccess();
            // The library holds its copy by now, so the file can go, unless Instagram still has to
            // pick it up.
            if (result && !toInstagram) (void)KwFileEnsureDeleted(written);
        }
    }

    // The finishing step.
    const QPointer<MainPanel> self(this);
    OnMainLater(2.5, [] {
        if (gCanvasView) gCanvasView->UpdateProgressWheel();
    });
    if (toLibrary) {
        // Marks that cannot be written only miss a relaunch's warning.
        (void)ShellSettingsTable::kExporting.Set(false);
        (void)ShellSettingsTable::kActionExtensionStarted.Set(false);
        // The end is handed to the main thread before the run ends, so that no next export begins first.
        KwAsyncOnMainAndWait("photo export", [this] {
            pendingExportEnd_ = [this] {
                KwApp_ClearPage();
                UpdateUI();
                WatermarkingComplete();
            };
        });
        ExportRun::End(ownRun);
        KwApp_ReEnableDeviceSleepMode();
        // If the next export starts before this fires, it has already delivered the ending, and
        // this call finds nothing to do.
        OnMainLater(batch ? 0 : 1.0, [self] {
            if (self) self->ReportPendingExportEnd();
        });
    } else {
        ExportRun::End(ownRun);
        OnMainLater(1.0, [self, run] {
            // A newer run owns the progress page and the sleep mode. If run 7 has ended and run 8
            // is going, run 7's delayed tidying must leave both alone.
            if (self && ExportRun::IsRunning() && ExportRun::Current() != run) return; // a new export began
            KwUIProgressPage::Dismiss(false);
            KwApp_ReEnableDeviceSleepMode();
            OnMainLater(1.5, [] {
                if (!ShellSettingsTable::kActionExtensionStarted.Get()) return;
                OnMainLater(2.5, [] {
                    KwUIProgressPage::Dismiss(true);
                    (void)ShellSettingsTable::kActionExtensionStarted.Set(false); // as above
                });
            });
        });
        // Only a single photo is reloaded after its export; a batch's items and videos skip this.
        if (!batch && !video) {
            OnMainLater(0, [self] {
                if (!self) return;
                if (gWatermarkStore) gWatermarkStore->GotModified(0);
                self->LoadCurrentPhoto();
            });
        }
    }
    return result;
}

void MainPanel::ReportPendingExportEnd()
{
    KW_ASSERT_MAIN_THREAD();
    if (!pendingExportEnd_) return;
    // Moved out and cleared before the call, so that an ending which leads back here finds nothing
    // pending and cannot run twice.
    const std::function<void()> end = std::move(pendingExportEnd_);
    pendingExportEnd_ = nullptr;
    // An end reported already (the hidden-text refusal) keeps its alert on screen.
    if (!watermarkingEndReported) end();
}

// Ends the unit of work only if one is running, since a cancel can come before any has begun. It
// returns false so that callers can use it directly as their result.
bool MainPanel::AbortWatermarkPhotoForCancel()
{
    if (watermarkingStatus.IsRunning()) watermarkingStatus.EndWorkCancel();
    OnMainLater(0, [] { KwUIProgressPage::Dismiss(); });
    return false;
}

bool MainPanel::EncodeTextInJpegFile(const char* path, const Watermark* record)
{
    (void)path;
    (void)record;
    // The export's own error report: it marks the end as reported, so no route shows a success after it.
    KwAsyncOnMainAndWait("photo export", [this] {
        ReportWatermarkingError(HiddenTextRefusalTitle(), HiddenTextRefusalMessage());
    });
    return false;
}

// Shared with the command line, where PhotoEditExt::EditPhoto joins this title and the message
// into one line of error text.
QString MainPanel::HiddenTextRefusalTitle()
{
    return KwLocalize("Veilprint export is not available in this build");
}

QString MainPanel::HiddenTextRefusalMessage()
{
    return KwLocalize("Your hidden message and password are saved, but the Veilprint encoding engine is not "
                      "included in this build. Deselect the Veilprint watermark to export other watermarks. "
                      "Your original photo has not been changed.");
}

bool MainPanel::DecodeTextFromJpegFile(const char* path, const char* password, char* decodedText,
                                       int decodedTextMaxSize)
{
    // A null path or password is passed on as an empty string; the buffer and its size go through
    // as given.
    return WatermarkStore::DecodeVeilprint(KwFilePath(path ? path : ""), KwStr(password ? password : ""),
                                           decodedText, decodedTextMaxSize);
}
