// The export commands of the main page: the routes that get a watermarked copy of the current item out of
// the application (a file, the clipboard, the Share menu, the photo library, the whole tray as a batch),
// the warnings before an export, the completion and the error report.
//
// One export runs at a time, whatever the route: every route takes the export guard (an atomic flag) when
// it starts and gives it back once its result has been handed over.
#include "CatalystAutotest.h"
#include "CatalystPhotoTray.h"
#include "ExportActivityProvider.h"
#include "ExportDestinations.h"
#include "ExportNaming.h"
#include "FileNamePattern.h"
#include "MainPanel.h"
#include "PhotoExportJob.h"
#include "ShellSettingsTable.h"
#include "VantorNewsletterManager.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppInternet.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwMailComposer.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPresentedPages.h"
#include "appkit/KwProgressWheel.h"
#include "appkit/KwScreenCover.h"
#include "canvas/CanvasView.h"
#include "core/KwAppServices.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "core/KwFileType.h"
#include "core/KwFormat.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwSettings.h"
#include "core/KwStatus.h"
#include "core/KwStrFormat.h"
#include "core/KwSystemError.h"
#include "imaging/KwImageMetadata.h"
#include "media/KwMediaAssetType.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaLibrary.h"
#include "model/Watermark.h"
#include "model/WatermarkItemServices.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QImageReader>
#include <QtWidgets/QBoxLayout>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <thread>

std::atomic<bool> gTSCopyToClipboardRender{false};

namespace {

enum ExportRoute
{
    kRouteFile,
    kRouteClipboard,
    kRouteShare,
    kRouteLibrary,
    kRouteBatch,
    kRouteDeferredShare
};

// The status code of a photo library that cannot be opened.
constexpr int kLibraryUnavailableCode = 41015;
// How often the batch looks whether its first item is ready (every 0.25 s).
constexpr int kBatchStartAttempts = 80;

// The localised text of a key used as a format ("%@", "%d").
template <typename... Args>
QString LocalizedFormat(const char* key, const Args&... args)
{
    return QString::fromStdString(KwFormat(KwLocalize(key).toUtf8().constData(), args...));
}

void SetExportingMark(bool on)
{
    // A mark that cannot be written only misses a relaunch's warning.
    (void)ShellSettingsTable::kExporting.Set(on);
}

bool IsFile(const KwFilePath& path)
{
    return !path.IsPathEmpty() && QFileInfo(path.GetQString()).isFile();
}

// The folder library is there to write to, or can be made: that is the access the photo library grants.
bool HasPhotoLibraryAccess()
{
    const QString root = KwMediaLibrary::GetRootPath().GetQString();
    if (!QFileInfo(root).isDir() && !QDir().mkpath(root)) return false;
    return KwMediaLibrary::IsWritable();
}

// A warning that asks whether to go on: Cancel (the cancel button) and the go-on button (preferred), which
// runs next.
void AskToGoOn(const QString& message, const QString& goOnTitle, std::function<void()> next)
{
    KwAlertSpec spec =
        KwAlertSpec::FromTitles(QString(), message, QStringList{KwLocalize("COMMON_STR_CANCEL"), goOnTitle});
    spec.buttons[0].style = KwAlertButton::Style::Cancel;
    spec.cancelId = 0;
    spec.preferred = 1;
    KwApp_PresentAlertPage(spec, [next = std::move(next)](int id) {
        if (id == 1) next();
    });
}

// The support mail of an error report (extra-tester mode): the report's text and the environment report.
void OpenSupportReport(const QString& message)
{
    KwMailMessage mail;
    mail.recipient = MainPanel::GetCustomerSupportAddress();
    mail.subject =
        KwLocalize("APP > SUPPORT-TITLE").replace(QStringLiteral("%APP_NAME"), KwApp_GetName(true));
    mail.body = message + QStringLiteral("\n---------------------------------\n") + KwApp_GetDebugInfo();
    if (!KwApp_ComposeMail(mail)) KwApp_PlaySound(KwSoundCode("UIer"), false);
}

// An error alert with OK and, in extra-tester mode for a failure, the button that sends the report.
void PresentErrorAlert(const QString& title, const QString& message, const QString& reportButton)
{
    QStringList buttons{KwLocalize("COMMON_STR_OK")};
    if (!reportButton.isEmpty()) buttons << reportButton;
    KwAlertSpec spec = KwAlertSpec::FromTitles(title, message, buttons);
    QString plain = message;
    plain.remove(QStringLiteral("</DANGEROUS>"));
    plain = plain.trimmed();
    KwApp_PresentAlertPage(spec, [plain](int id) {
        if (id == 1) OpenSupportReport(plain);
    });
}

// An action sheet: the alert's buttons one under the other, as wide as the sheet.
void StackAlertButtons(KwAlertPage* alert)
{
    auto* column = alert ? qobject_cast<QBoxLayout*>(alert->layout()) : nullptr;
    if (!column || column->count() == 0) return;
    auto* row = qobject_cast<QBoxLayout*>(column->itemAt(column->count() - 1)->layout());
    if (!row) return;
    row->setDirection(QBoxLayout::TopToBottom);
    alert->adjustSize();
}

} // namespace

// ---- The batch's workers

struct MainPanel::BatchWork
{
    // Shared with the workers.
    std::mutex lock;
    int nextToSave = 0; // the sequence number whose save may run
    std::atomic<bool> cancel{false};
    // Saves whose turn had not come when their photo was written, by sequence number: the thread that
    // ends the turn before one runs it, so that no worker waits for a turn.
    std::map<int, std::function<void(bool myTurn)>> parked;

    // The main thread's.
    std::shared_ptr<const PhotoExportRequest> first; // the dispatched current item's request
    bool toLibrary = false, toInstagram = false;     // the route, taken with it
    KwStr album;
    int nextToFeed = -1; // the next photo to hand out without making it current (-1: none)
    // The last photo went to a worker without being current; the window makes it current meanwhile, and
    // its end is reported once it shows (lastShown), so that the batch ends on it as one at a time does.
    bool lastFed = false, lastShown = false;
    int dispatched = 0; // sequence numbers handed out
    int inFlight = 0;   // handed out, their ends not yet reported
    // Handed out and still rendering, and the memory counted for them (sequence number -> bytes).
    int rendering = 0;
    int64_t renderingBytes = 0;
    std::map<int, int64_t> bytesOf;
    int nextToReport = 0;
    struct Ended
    {
        int index = 0;
        bool ok = false;
        std::shared_ptr<const KwStatus> status; // the item's units of work and its first failure
    };
    std::map<int, Ended> arrived; // ends that came before an earlier one
    bool finished = false;        // the batch has ended: late ends change nothing

    // Runs the sequence number's save now when its turn has come (myTurn) or the batch is cancelled
    // (not myTurn), else parks it for the thread that ends the turn before it; that thread then runs
    // the parked saves that follow in turn (all of them once the batch is cancelled).
    void SaveInTurn(int sequence, std::function<void(bool myTurn)> save)
    {
        std::unique_lock<std::mutex> guard(lock);
        if (nextToSave != sequence && !cancel.load()) {
            parked.emplace(sequence, std::move(save));
            return;
        }
        for (;;) {
            const bool myTurn = nextToSave == sequence && !cancel.load();
            guard.unlock();
            save(myTurn);
            save = nullptr;
            guard.lock();
            nextToSave = std::max(nextToSave, sequence + 1);
            auto next = cancel.load() ? parked.begin() : parked.find(nextToSave);
            if (next == parked.end()) return;
            sequence = next->first;
            save = std::move(next->second);
            parked.erase(next);
        }
    }
    // Stops the batch: the saves parked for a turn end as cancelled, here.
    void Cancel()
    {
        cancel = true;
        std::map<int, std::function<void(bool)>> waiting;
        {
            const std::lock_guard<std::mutex> guard(lock);
            waiting.swap(parked);
        }
        for (auto& [sequence, save] : waiting) save(false);
    }
};

int MainPanel::CatalystBatchItemsInFlight() const
{
    return batchWork_ ? batchWork_->inFlight : 0;
}

void MainPanel::CatalystCancelBatchWorkers()
{
    if (batchWork_) batchWork_->Cancel();
}

MainPanel::BatchDispatch MainPanel::CatalystDispatchBatchItem()
{
    KW_ASSERT_MAIN_THREAD();
    const int index = currPhotoIndex;
    const int count = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
    if (!gExportRender.IsDefault() || DidPickVideo() || index < 0 || index >= count)
        return BatchDispatch::OneAtATime;
    const QString activity = ExportActivityProvider::GetLastActivityId();
    if (ExportActivityProvider::DoesSkip(activity) || gTSCopyToClipboardRender || gTSAutotestRequested)
        return BatchDispatch::OneAtATime;
    // A hidden-text watermark refuses JPEG files with its own alert: one item at a time.
    if (gWatermarkStore && gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::HiddenText))
        return BatchDispatch::OneAtATime;
    if (!batchWork_) batchWork_ = std::make_shared<BatchWork>();
    // A batch that has ended (its last report came, or it stopped) hands out no more items.
    if (batchWork_->finished) return BatchDispatch::Wait;
    const std::shared_ptr<BatchWork> work = batchWork_;
    if (work->rendering >= PhotoExportJob_WorkerLimit() && work->rendering > 0) return BatchDispatch::Wait;
    // What the photo export reads on the main thread, taken now: the item is current. The photos after
    // it reuse the route and the watermarks' snapshot.
    auto request = std::make_shared<const PhotoExportRequest>(TakePhotoExportRequest());
    const int64_t bytes = PhotoExportJob_MemoryEstimate(*request);
    if (work->rendering > 0 && work->renderingBytes + bytes > kPhotoExportMemoryBudget)
        return BatchDispatch::Wait;
    work->toInstagram = ExportActivityProvider::DoesPostToInstagram();
    work->toLibrary = ExportActivityProvider::DoesSaveToLibrary(activity) &&
                      (ExportActivityProvider::DoesSaveToLibrary() || work->toInstagram);
    work->album = work->toLibrary ? KwStr(AppSettingsPanel::GetExportFolderName()) : KwStr();
    work->first = request;
    const KwFilePath path = PrepareExportedAssetPath(true);
    watermarkingEndReported = false;
    CatalystHandBatchItemToWorker(request, path, index, bytes);
    work->nextToFeed = index + 1;
    CatalystFeedBatch();
    return BatchDispatch::Dispatched;
}

void MainPanel::CatalystFeedBatch()
{
    KW_ASSERT_MAIN_THREAD();
    const std::shared_ptr<BatchWork> work = batchWork_;
    if (!work || work->finished || work->cancel || !work->first || !watermarkingBatchMode ||
        !pickedMediaAssets || catalystBatchCancelRequested || KwUIProgressPage::DidCancel())
        return;
    const int count = pickedMediaAssets->GetNumberOfAssets();
    while (work->nextToFeed > 0 && work->nextToFeed < count) {
        const int index = work->nextToFeed;
        if (work->rendering >= PhotoExportJob_WorkerLimit()) return; // again when a render ends
        auto request = std::make_shared<PhotoExportRequest>();
        // A photo whose facts its file does not tell is made current and prepared as one at a time
        // prepares it; so is a video.
        if (!CatalystTakeBatchItemRequest(index, *work->first, request.get())) {
            work->nextToFeed = -1;
            KwUIProgressPage::Present(LocalizedFormat("EXPORT > BATCH-WAIT", index + 1, count),
                                      KwUIProgressPage::FLAG_CANCEL);
            currPhotoIndex = index - 1;
            NextPhoto();
            return;
        }
        const int64_t bytes = PhotoExportJob_MemoryEstimate(*request);
        if (work->rendering > 0 && work->renderingBytes + bytes > kPhotoExportMemoryBudget) return;
        ExportItemFacts facts;
        facts.index = index;
        facts.workingSize = request->snapshot.workingSize;
        const KwFilePath path = PrepareExportedAssetPath(true, &facts);
        CatalystHandBatchItemToWorker(std::move(request), path, index, bytes);
        ++work->nextToFeed;
        KwUIProgressPage::Present(LocalizedFormat("EXPORT > BATCH-WAIT", index + 1, count),
                                  KwUIProgressPage::FLAG_CANCEL);
        if (index == count - 1) {
            // The window shows the last photo when the batch ends: it is made current while it renders.
            work->lastFed = true;
            currPhotoIndex = index - 1;
            NextPhoto();
            return;
        }
    }
}

bool MainPanel::CatalystTakeBatchItemRequest(int index, const PhotoExportRequest& first,
                                             PhotoExportRequest* request)
{
    KW_ASSERT_MAIN_THREAD();
    KwMediaAssets* assets = pickedMediaAssets;
    if (!assets || index < 0 || index >= assets->GetNumberOfAssets() || assets->IsVideo(index)) return false;
    // A photo of a file of its own: a library item or a pasted picture gets its file when it is prepared.
    const QFileInfo file(assets->GetFilePath(index).GetQString());
    if (!file.isFile() || !file.isReadable()) return false;
    const KwFilePath source(file.absoluteFilePath());

    // Its metadata, as its preparation would take it: the set's, else the file's.
    auto metadata = std::make_shared<KwImageMetadata>();
    // Metadata that cannot be taken leaves the photo without it, as a file without any.
    if (const std::optional<KwPropDict> properties = assets->GetMetadata(index))
        (void)metadata->Init(&*properties);
    else
        (void)metadata->Load(source);
    // Its upright size: the set's, else the file's header (no decode).
    KwGSize realSize = assets->GetDimensions(index);
    if (!(realSize.width > 0 && realSize.height > 0)) {
        QImageReader reader(file.absoluteFilePath());
        reader.setAutoTransform(false);
        const QSize stored = reader.size();
        if (stored.isEmpty()) return false;
        const int orientation = metadata->GetOrientation(KwImageMetadata::ORIENT_UP);
        const bool turned = orientation == KwImageMetadata::ORIENT_LEFT ||
                            orientation == KwImageMetadata::ORIENT_RIGHT ||
                            orientation == KwImageMetadata::ORIENT_LEFT_MIRRORED ||
                            orientation == KwImageMetadata::ORIENT_RIGHT_MIRRORED;
        realSize = turned ? KwGSize{float(stored.height()), float(stored.width())}
                          : KwGSize{float(stored.width()), float(stored.height())};
    }
    const KwGSize workingSize = GetWorkingSizeOf(realSize);

    // The facts its texts' tokens read, as for the current item.
    WatermarkItemSnapshot item;
    item.hasMainPage = true;
    item.isVideo = false;
    item.createdTime = metadata->GetDateOf('C');
    if (item.createdTime == 0) item.createdTime = metadata->GetDateOf('M');
    if (item.createdTime == 0) item.createdTime = assets->GetDate(index);
    item.width = workingSize.width;
    item.height = workingSize.height;
    item.fileName = assets->GetFileName(index).GetQString();
    item.fileSize = int32_t(std::min<int64_t>(assets->GetDataSize(index), INT32_MAX));
    item.index = index;
    item.imageMetadata = metadata;

    *request = first;
    request->sourcePath = source;
    request->itemType = assets->GetTypeUTI(index);
    request->metadata.reset();
    if (metadata->GetProperties()) {
        request->metadata = std::make_shared<KwImageMetadata>();
        // A copy that fails leaves the request without metadata, as a photo without any.
        if (!request->metadata->Clone(metadata.get())) request->metadata.reset();
    }
    request->snapshot.workingSize = workingSize;
    request->snapshot.realSize = realSize;
    request->snapshot.canvasSize = realSize;
    request->snapshot.wholePhotoFaces.reset();
    request->snapshot.finalTexts.clear();
    if (gWatermarkStore) {
        for (const Watermark& record : request->snapshot.records)
            if (WatermarkKinds::Layout(record.type) == WatermarkLayout::Text)
                request->snapshot.finalTexts.emplace_back(
                    record.id, gWatermarkStore->FinalizeWatermarkText(record.text, &item));
        if (request->metadataTags)
            if (const Watermark* tags = gWatermarkStore->FindLastActiveWatermark(Watermark::TYPE_METADATA)) {
                request->metadataTags->keywords =
                    tags->keywordsTag.IsEmpty()
                        ? QString()
                        : gWatermarkStore->FinalizeWatermarkText(tags->keywordsTag, &item);
                request->metadataTags->comments =
                    tags->commentsTag.IsEmpty()
                        ? QString()
                        : gWatermarkStore->FinalizeWatermarkText(tags->commentsTag, &item);
            }
    }
    request->itemNumber = index + 1;
    return true;
}

void MainPanel::CatalystHandBatchItemToWorker(std::shared_ptr<const PhotoExportRequest> request,
                                              const KwFilePath& path, int index, int64_t bytes)
{
    KW_ASSERT_MAIN_THREAD();
    const std::shared_ptr<BatchWork> work = batchWork_;
    const int count = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
    const int sequence = work->dispatched++;
    ++work->inFlight;
    ++work->rendering;
    work->renderingBytes += bytes;
    work->bytesOf[sequence] = bytes;
    KwPrint("[Ts+ Batch] item %d/%d handed to a worker (%d in flight)", index + 1, count, work->inFlight);

    QPointer<MainPanel> page(this);
    const bool toLibrary = work->toLibrary, toInstagram = work->toInstagram;
    const KwStr album = work->album;
    OnExportQueue([work, page, request, path, sequence, index, toLibrary, toInstagram, album] {
        KwStatus status;
        PhotoExportOutcome outcome;
        const auto cancelled = [work] { return work->cancel.load() || KwUIProgressPage::DidCancel(); };
        const double start = KwGetReferenceTime();
        bool ok = !cancelled() && PhotoExportJob_Run(*request, path, &status, cancelled, &outcome);
        const double rendered = KwGetReferenceTime();
        const KwFilePath written = outcome.path.IsPathEmpty() ? path : outcome.path;
        const BatchWork* batch = work.get();
        KwRunOnMainQueue("export", 0, [page, batch, sequence] {
            if (page) page->CatalystBatchItemRendered(batch, sequence);
        });
        // The saves go in the items' order, as one at a time: the library names its files the same.
        const std::shared_ptr<KwStatus> kept = std::make_shared<KwStatus>(status);
        // The save holds no reference to the batch, which keeps it while it is parked.
        work->SaveInTurn(sequence, [batch, page, path, written, kept, ok, sequence, index, start, rendered,
                                    toLibrary, toInstagram, album,
                                    writtenType = outcome.writtenType](bool myTurn) mutable {
            KwStatus& status = *kept;
            const bool wasCancelled =
                status.IsCancel() || !myTurn || batch->cancel.load() || KwUIProgressPage::DidCancel();
            if (ok && !wasCancelled && toLibrary) {
                status.BeginToWork(
                    KwStr("Add the exported (read: watermarked) asset to the Photo Library album"));
                ok = KwMediaAssets::SaveAssetToLibrary(written, writtenType, album, &status);
                if (ok && status.IsRunning()) status.EndWorkSuccess();
                if (ok && !toInstagram) (void)KwFileEnsureDeleted(written);
            }
            if (wasCancelled && !status.IsCancel()) {
                status.Clear();
                status.BeginToWork(KwStr(KwLocalize("EXPORT > TO-WATERMARK")));
                status.EndWorkCancel();
                ok = false;
            } else if (!ok && status.IsSuccess()) {
                status.BeginToWork(KwStr(KwLocalize("EXPORT > TO-WATERMARK")));
                status.EndWorkFailure(KW_ERR_FAILED);
            }
            // A cancelled or failed item leaves no file of its own behind.
            if (!ok) {
                (void)KwFileEnsureDeleted(written);
                if (written != path) (void)KwFileEnsureDeleted(path);
            }
            KwPrint("[Ts+ Batch] item %d ended: ok=%d render %.0f ms, save %.0f ms", index + 1, int(ok),
                    (rendered - start) * 1000.0, (KwGetReferenceTime() - rendered) * 1000.0);
            auto ended = std::make_shared<const KwStatus>(status);
            KwRunOnMainQueue("export", 0, [page, batch, sequence, index, ok, ended] {
                if (page) page->CatalystBatchItemEnded(batch, sequence, index, ok, ended);
            });
        });
    });
}

void MainPanel::CatalystBatchItemRendered(const BatchWork* from, int sequence)
{
    KW_ASSERT_MAIN_THREAD();
    const std::shared_ptr<BatchWork> batch = batchWork_;
    // A late render of a batch that has been replaced changes nothing.
    if (!batch || batch.get() != from) return;
    const auto bytes = batch->bytesOf.find(sequence);
    if (bytes == batch->bytesOf.end()) return;
    --batch->rendering;
    batch->renderingBytes -= bytes->second;
    batch->bytesOf.erase(bytes);
    // A worker has room again.
    CatalystFeedBatch();
}

void MainPanel::CatalystBatchItemEnded(const BatchWork* from, int sequence, int index, bool ok,
                                       const std::shared_ptr<const KwStatus>& status)
{
    KW_ASSERT_MAIN_THREAD();
    const std::shared_ptr<BatchWork> batch = batchWork_;
    // A late end of a batch that has been replaced changes nothing.
    if (!batch || batch.get() != from) return;
    BatchWork::Ended ended;
    ended.index = index;
    ended.ok = ok;
    ended.status = status;
    batch->arrived[sequence] = ended;
    CatalystReportBatchEnds();
}

void MainPanel::CatalystReportBatchEnds()
{
    KW_ASSERT_MAIN_THREAD();
    const std::shared_ptr<BatchWork> batch = batchWork_;
    if (!batch) return;
    // In the items' order.
    while (!batch->arrived.empty() && batch->arrived.begin()->first == batch->nextToReport) {
        // The last photo's end waits for the window to show it, unless the batch is being cancelled.
        const int items = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
        if (batch->lastFed && !batch->lastShown && batch->arrived.begin()->second.index >= items - 1 &&
            !batch->finished && !batch->cancel && watermarkingBatchMode && !catalystBatchCancelRequested &&
            !KwUIProgressPage::DidCancel())
            break;
        ++batch->nextToReport;
        const BatchWork::Ended item = batch->arrived.begin()->second;
        batch->arrived.erase(batch->arrived.begin());
        --batch->inFlight;
        if (batch->finished || !watermarkingBatchMode) continue;
        watermarkingStatus = *item.status;
        const int count = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
        const bool last = item.index >= count - 1 && batch->inFlight == 0 && currPhotoIndex == item.index;
        if (last) {
            // The last item ends the batch as one at a time would: the summary, the alert.
            batch->finished = true;
            watermarkingEndReported = false;
            WatermarkingComplete();
            continue;
        }
        if (!CatalystCountBatchItem(item.index)) {
            batch->finished = true;
            batch->Cancel();
            continue;
        }
        KwUIProgressPage::SetProgress(
            count > 0 ? float(catalystBatchExported + catalystBatchFailed) / float(count) : 0.f);
    }
    // A worker has room again.
    if (batchWork_ == batch) CatalystFeedBatch();
}

// ---- The export guard and the export start

void MainPanel::OnExportQueue(std::function<void()> work)
{
    // The ticket counts the task until its closure is gone, whether it ran, was skipped or was dropped.
    struct Ticket
    {
        std::atomic<int>* count;
        explicit Ticket(std::atomic<int>* c) : count(c) { ++*count; }
        ~Ticket() { --*count; }
    };
    auto ticket = std::make_shared<Ticket>(&exportTasks_);
    _KwAsyncCreateTask("export", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true,
                       [this, ticket, work = std::move(work)]() mutable {
                           if (!closing_) work();
                           work = nullptr; // what it holds goes before the page may
                       });
}

bool MainPanel::TryBeginExport()
{
    KW_ASSERT_MAIN_THREAD();
    const uint64_t ticket = ExportRun::TryBegin();
    if (ticket == 0) return false;
    exportTicket_ = ticket;
    return true;
}

void MainPanel::EndExport()
{
    KW_ASSERT_MAIN_THREAD();
    ExportRun::End(exportTicket_.exchange(0));
    if (canvasView) canvasView->UpdateProgressWheel();
}

void MainPanel::BeginExportState(int route)
{
    KW_ASSERT_MAIN_THREAD();
    watermarkingStatus.Clear();
    watermarkingEndReported = false;
    // The line an earlier export left to point at its error does not outlive the next export.
    if (photoTray && !exportFailureLine_.isEmpty() && photoTray->GetStatus() == exportFailureLine_)
        CatalystSetPhotoTrayStatus(QString(), false);
    exportFailureLine_.clear();
    if (route == kRouteBatch) {
        watermarkingBatchMode = true;
        // A new batch: the workers of an earlier one (stopped, their ends late) are not its own.
        if (batchWork_) batchWork_->Cancel();
        batchWork_.reset();
    } else if (route != kRouteDeferredShare)
        watermarkingBatchMode = false;
    if (route == kRouteFile || route == kRouteShare) {
        ExportActivityProvider::ClearLastActivity();
        canvasView->SetCatalystExportBusy(true);
    }
    if (route == kRouteLibrary || route == kRouteBatch) ExportActivityProvider::BeginDirectLibrarySave();
    SetExportingMark(true);
    KwApp_ShowBusyWheel(canvasView, 0.25, 1);
}

namespace {

bool RenderPhoto(MainPanel* page, const KwFilePath& path)
{
    return page->WatermarkPhoto(path);
}

} // namespace

KwService<ExportRenderHook> gExportRender("export render", "tests (the photo render serves)", &RenderPhoto);

bool MainPanel::RenderExport(const KwFilePath& path)
{
    return gExportRender.Get()(this, path);
}

void MainPanel::RenderExportThen(std::function<void(bool ok)> done)
{
    const KwFilePath path = PrepareExportedAssetPath();
    QPointer<MainPanel> page(this);
    OnExportQueue([page, path, done = std::move(done)] {
        if (!page) return;
        const bool ok = page->RenderExport(path);
        KwRunOnMainQueue("export", 0, [page, ok, done] {
            if (page) done(ok);
        });
    });
}

void MainPanel::AfterExportWarnings(void (MainPanel::*command)())
{
    QPointer<MainPanel> page(this);
    PreExportNoWatermarksWarning([page, command] {
        if (!page) return;
        page->PreExportBadVeilprintWarning([page, command] {
            if (page) (page.data()->*command)();
        });
    });
}

bool MainPanel::StartExport(int route)
{
    // An item still being prepared has no file or metadata to export yet: the command is turned away
    // as while another export runs.
    if (catalystAwaitingPhotoImportCompletion || !TryBeginExport()) {
        KwApp_PlaySound(KwSoundCode("UIer"), false);
        return false;
    }
    BeginExportState(route);
    ++exportSerial_;
    return true;
}

// ---- Naming

KwFilePath MainPanel::PrepareExportedAssetPath(bool keepPrevious, const ExportItemFacts* item)
{
    const int i = item ? item->index : currPhotoIndex;
    KwMediaAssets* assets = pickedMediaAssets;
    const bool hasItem = assets && i >= 0 && i < assets->GetNumberOfAssets();
    // An item that is not current (a batch's) is written in its own type, not the current item's.
    const KwStr type = item ? AppSettingsPanel::GetExportedFileTypeOf(
                                  hasItem ? assets->GetTypeUTI(i) : KwStr(), hasItem && assets->IsVideo(i))
                            : AppSettingsPanel::GetExportedAssetFileType();

    ExportNameFacts facts;
    facts.fileName = hasItem ? assets->GetFileName(i).GetQString() : QString();
    facts.typeExtension = KwFileTypeGetExt(type).GetQString();
    facts.video = !item && HasVideoToWatermark();
    const Watermark* hiddenText =
        gWatermarkStore ? gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::HiddenText) : nullptr;
    facts.forceJpeg = hiddenText && hiddenText->stegoForceJpegExport && (item || !DidPickVideo());
    facts.postToFacebook = ExportActivityProvider::DoesPostToFacebook();
    facts.notAvailableWord = KwLocalize("COMMON_STR_NA");
    if (facts.video)
        facts.defaultName = KwLocalize("EXPORT > DEFAULT-FILE-NAME-03");
    else if (hasItem && assets->ContainsManyAssets())
        facts.defaultName = LocalizedFormat("EXPORT > DEFAULT-FILE-NAME-02", i + 1);
    else
        facts.defaultName = KwLocalize("EXPORT > DEFAULT-FILE-NAME-01");
    facts.dateTag = KwStrFormatDateTag(0).GetQString();
    facts.lastExportFileName =
        lastExportPath.IsPathEmpty() ? QString() : lastExportPath.GetPathNameNSString();
    facts.lastExportSuffix = lastExportSuffix;
    ExportName name = MakeExportName(facts);
    // An active export-options watermark with a file-name pattern names the file after the pattern.
    const QString patterned = PatternedExportFileName(type, item);
    if (!patterned.isEmpty()) name.fileName = patterned;

    KwFilePath folder = hasItem ? assets->GetTempDirPath(i) : KwFilePath::GetTempPath();
    const QString dir = KwFilePath(folder.GetQString() + QStringLiteral("/Export/")).EnsureRealDirPath();
    const KwFilePath path(
        QDir::cleanPath(QDir(dir.isEmpty() ? QDir::tempPath() : dir).filePath(name.fileName)));

    // The working files are the export's own: the one of this name and the previous export's.
    (void)KwFileEnsureDeleted(path);
    if (!keepPrevious && !lastExportPath.IsPathEmpty() && lastExportPath.IsTempPath() &&
        QFileInfo(lastExportPath.GetQString()).isFile())
        (void)KwFileEnsureDeleted(lastExportPath);
    lastExportPath = path;
    lastExportSuffix = name.lastExportSuffix;
    return path;
}

FileNamePatternFacts MainPanel::GetFileNamePatternFacts(const ExportItemFacts* item)
{
    const int i = item ? item->index : currPhotoIndex;
    KwMediaAssets* assets = pickedMediaAssets;
    const bool hasItem = assets && i >= 0 && i < assets->GetNumberOfAssets();
    FileNamePatternFacts facts;
    facts.fileName = hasItem ? assets->GetFileName(i).GetQString() : QString();
    facts.isVideo = !item && DidPickVideo();
    facts.videoDuration = item ? 0 : GetVideoDuration();
    if (hasItem) {
        const KwGSize size = item ? item->workingSize : GetImageSize();
        facts.imageWidth = size.width;
        facts.imageHeight = size.height;
    }
    return facts;
}

QString MainPanel::PatternedExportFileName(const KwStr& type, const ExportItemFacts* item)
{
    const Watermark* options =
        gWatermarkStore ? gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::ExportOptions) : nullptr;
    if (!options || options->exportFileNamePattern.IsEmpty() || ExportActivityProvider::DoesPostToFacebook())
        return QString();
    QString name = FileNamePattern_SafeFileName(
        FileNamePattern_Expand(options->exportFileNamePattern.GetQString(), GetFileNamePatternFacts(item)));
    if (name.isEmpty()) return QString();
    // The export type's extension: kept when the name ends with one of the same type, put in place of
    // another type's extension, added otherwise.
    const QString typeExt = KwFileTypeGetExt(type).GetQString();
    if (!typeExt.isEmpty()) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot > 0 ? name.mid(dot + 1) : QString();
        const KwStr extType = ext.isEmpty() ? KwStr() : KwFileTypeOfExt(KwStr(ext));
        if (extType.IsEmpty())
            name += QStringLiteral(".") + typeExt;
        else if (!extType.IsEqualNoCase(type))
            name = name.left(dot) + QStringLiteral(".") + typeExt;
    }
    return FileNamePattern_SafeFileName(name);
}

// ---- Warnings

void MainPanel::PreExportNoWatermarksWarning(std::function<void()> next)
{
    if (GetActiveWatermarkCount() >= 1 || ShellSettingsTable::kSuppressNoActiveWatermarksWarning.Get()) {
        next();
        return;
    }
    AskToGoOn(KwLocalize("L8E-9P-O9F.text"), KwLocalize("iUl-jP-sw3.normalTitle"), std::move(next));
}

void MainPanel::PreExportBadVeilprintWarning(std::function<void()> next)
{
    if (ShellSettingsTable::kSuppressVeilprintNeedsJpegWarning.Get()) {
        next();
        return;
    }
    const Watermark* hiddenText =
        gWatermarkStore ? gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::HiddenText) : nullptr;
    KwMediaAssets* assets = pickedMediaAssets;
    const int i = currPhotoIndex;
    const bool hasItem = assets && i >= 0 && i < assets->GetNumberOfAssets();
    // The item's own format (the family test would read the code as a mask of flags).
    const bool isJpeg = hasItem && assets->GetType(i).code == KW_MEDIA_JPEG;
    if (!hiddenText || (hiddenText->stegoForceJpegExport && !DidPickVideo()) || isJpeg) {
        next();
        return;
    }
    const QString kind = hasItem ? assets->GetShortDescription(i) : KwLocalize("COMMON_STR_NA");
    AskToGoOn(KwLocalize("ZWF-Gl-gHe.text").replace(QLatin1String("%1"), kind),
              KwLocalize("COMMON_STR_CONTINUE"), std::move(next));
}

// ---- Commands

void MainPanel::OnExportPhoto()
{
    CloseAll();
    AfterExportWarnings(&MainPanel::OnCatalystExportToFile);
}

void MainPanel::OnCatalystExportToFile()
{
    if (!HasMediaToWatermark()) return;
    if (!StartExport(kRouteFile)) return;
    QPointer<MainPanel> page(this);
    RenderExportThen([page](bool ok) {
        page->canvasView->SetCatalystExportBusy(false);
        KwApp_ShowBusyWheel(page->canvasView, 0, 0);
        SetExportingMark(false);
        const KwFilePath file = page->lastExportPath;
        if (!ok) {
            page->EndExport();
            // A render that reported its own refusal has told the user already.
            if (!page->watermarkingEndReported) page->ReportWatermarkingError();
            return;
        }
        if (!IsFile(file)) {
            page->EndExport();
            return;
        }
        // The user picks where the copy goes; the suggested name is one the folder does not hold yet.
        const QString folder = ExportDestinations::GetStartFolder();
        QString name = MakeFreeFileName(folder, file.GetPathNameNSString());
        if (name.isEmpty()) name = file.GetPathNameNSString();
        page->UpdateUI();
        ExportDestinations::ShowSavePanel(page->window(), folder, name, [page, file](const QString& chosen) {
            if (!page) return;
            page->EndExport();
            if (chosen.isEmpty()) return;
            KwStatus status;
            status.BeginToWork(KwStr(KwLocalize("EXPORT > SAVE-TO-FILE")));
            if (!ExportDestinations::SaveToChosenFile(file, chosen, &status)) {
                // The reason in words and the folder chosen (the status names the working file's).
                QString message = KwSystemErrorMessage(status.GetCode(), chosen);
                if (message.isEmpty()) message = status.GetMessage();
                KwStatus::ReportToUser(KwStr(KwLocalize("EXPORT > SAVE-ERROR-01")), KwStr(message));
                return;
            }
            const QString dir = QFileInfo(chosen).absolutePath();
            ExportDestinations::SetLastOutputFolder(dir);
            page->catalystLastOutputFolderUrl = QUrl::fromLocalFile(dir + QLatin1Char('/'));
            VantorNewsletterManager::RecordWatermarkExportAndCheckPromptFrom(page);
            page->CatalystSetPhotoTrayStatus(
                LocalizedFormat("EXPORT > SAVED-TO-FILE", QFileInfo(chosen).fileName()), false);
        });
    });
}

void MainPanel::OnCatalystCopyToClipboard()
{
    if (!HasPhotoToWatermark()) return;
    CloseAll();
    if (IsWatermarking()) return;
    AfterExportWarnings(&MainPanel::OnCatalystCopyToClipboard2);
}

void MainPanel::OnCatalystCopyToClipboard2()
{
    if (!HasPhotoToWatermark()) return;
    if (!StartExport(kRouteClipboard)) return;
    gTSCopyToClipboardRender = true;
    const KwFilePath path = PrepareExportedAssetPath();
    QPointer<MainPanel> page(this);
    OnExportQueue([page, path] {
        if (!page) return;
        QImage image;
        KwFilePath file;
        if (page->RenderExport(path)) {
            file = page->lastExportPath;
            if (IsFile(file)) {
                QImageReader reader(file.GetQString());
                reader.setAutoTransform(true);
                image = reader.read();
            }
        }
        gTSCopyToClipboardRender = false;
        KwRunOnMainQueue("export", 0, [page, image, file] {
            if (!page) return;
            KwApp_ShowBusyWheel(page->canvasView, 0, 0);
            SetExportingMark(false);
            page->EndExport();
            if (image.isNull()) {
                // The clipboard keeps what it held; the failure is only heard.
                KwApp_PlaySound(KwSoundCode("UIer"), false);
                return;
            }
            ExportDestinations::CopyToClipboard(image, file);
            KwApp_PlaySound(KwSoundCode("UIen"), false);
            page->UpdateUI();
        });
    });
}

void MainPanel::OnCatalystShare()
{
    if (IsWatermarking()) return;
    CloseAll();
    AfterExportWarnings(&MainPanel::OnCatalystShareRenderedMedia);
}

void MainPanel::OnCatalystShareRenderedMedia()
{
    if (!HasMediaToWatermark() || IsWatermarking()) return;
    if (!StartExport(kRouteShare)) return;
    QPointer<MainPanel> page(this);
    RenderExportThen([page](bool ok) {
        SetExportingMark(false);
        KwUIProgressPage::Dismiss(false);
        page->canvasView->SetCatalystExportBusy(false);
        KwApp_ShowBusyWheel(page->canvasView, 0, 0);
        page->UpdateUI();
        const KwFilePath file = page->lastExportPath;
        if (!ok || !IsFile(file)) {
            page->EndExport();
            if (page->watermarkingStatus.IsCancel() || page->watermarkingEndReported) return;
            if (page->watermarkingStatus.IsSuccess())
                page->watermarkingStatus.EndWorkFailure(KwStr("The watermarked file could not be created."));
            page->ReportWatermarkingError();
            return;
        }
        const bool video = page->DidPickVideo();
        ExportDestinations::ShowShareMenu(
            page->canvasView, ExportDestinations::GetShareEntries(),
            [page, file, video](const QString& type) {
                if (!page) return;
                page->EndExport();
                if (type.isEmpty()) return;
                ExportActivityProvider::SetLastActivityId(type);
                const QString subject = KwLocalize(video ? "EXPORT > EXTRA-STR-2" : "EXPORT > EXTRA-STR-3")
                                            .replace(QLatin1String("%@"), KwLocalize("EXPORT > EXTRA-STR-1"));
                if (!ExportDestinations::PerformShareActivity(type, file, subject))
                    KwApp_PlaySound(KwSoundCode("UIer"), false);
            });
        // The self-test's video share ends its run with the shared file.
        if (video) MainPanel_CatalystAutotestVideoShared(file);
    });
}

void MainPanel::OnCatalystExportChooser()
{
    if (IsWatermarking() || !HasMediaToWatermark()) return;
    const bool batch = pickedMediaAssets && pickedMediaAssets->GetNumberOfAssets() > 1;
    QStringList buttons{KwLocalize("Save Current to File…"),
                        KwLocalize("Save Current to Photos (One by One)")};
    if (batch) buttons << KwLocalize("Batch Process All to Photos");
    buttons << KwLocalize("EXPORT > MAC-SHARE") << KwLocalize("EXPORT > MAC-CANCEL");
    KwAlertSpec spec =
        KwAlertSpec::FromTitles(KwLocalize("Export Watermarked Media"),
                                KwLocalize("Choose one image or process the whole tray."), buttons);
    spec.buttons.last().style = KwAlertButton::Style::Cancel;
    spec.cancelId = int(buttons.size()) - 1;
    spec.preferred = 0;
    QPointer<MainPanel> page(this);
    KwAlertPage* sheet = KwApp_PresentAlertPage(spec, [page, batch](int id) {
        if (!page) return;
        const int share = batch ? 3 : 2;
        if (id == 0) {
            page->OnExportPhoto();
        } else if (id == 1) {
            page->CloseAll();
            page->AfterExportWarnings(&MainPanel::OnCatalystSaveToPhotos);
        } else if (batch && id == 2) {
            page->OnCatalystBatchProcessPhotos();
        } else if (id == share) {
            page->OnCatalystShare();
        }
    });
    StackAlertButtons(sheet);
}

void MainPanel::OnCatalystSaveToPhotos()
{
    if (HasPhotoLibraryAccess())
        OnCatalystSaveToPhotos2();
    else
        ReportNoPhotoLibraryAccess();
}

void MainPanel::OnCatalystSaveToPhotos2()
{
    if (!HasMediaToWatermark()) return;
    if (!StartExport(kRouteLibrary)) return;
    const KwFilePath path = PrepareExportedAssetPath();
    QPointer<MainPanel> page(this);
    const int serial = ++exportSerial_;
    OnExportQueue([page, path, serial] {
        if (!page) return;
        // The render reports a failure in its own finishing step.
        (void)page->RenderExport(path);
        // The render's finishing step reports the end a moment later; this one only stands in when it
        // did not (a render that gave up before it began).
        KwRunOnMainQueue("export", 1.05, [page, serial] {
            if (page && page->exportSerial_ == serial && !page->watermarkingEndReported)
                page->WatermarkingComplete();
        });
    });
}

void MainPanel::ReportNoPhotoLibraryAccess()
{
    QStringList buttons{KwLocalize("EXPORT > MAC-OPEN-SETTINGS"), KwLocalize("EXPORT > MAC-OK")};
    KwAlertSpec spec = KwAlertSpec::FromTitles(KwLocalize("EXPORT > MAC-NO-PHOTOS-TITLE"),
                                               KwLocalize("EXPORT > MAC-NO-PHOTOS-MSG"), buttons);
    spec.buttons[1].style = KwAlertButton::Style::Cancel;
    spec.cancelId = 1;
    KwApp_PresentAlertPage(spec, [](int id) {
        if (id != 0) return;
        // The desktop's counterpart of the privacy pane: the library's folder, or the folder above it.
        QString folder = KwMediaLibrary::GetRootPath().GetQString();
        while (!folder.isEmpty() && !QFileInfo(folder).isDir() && folder != QDir::rootPath())
            folder = QFileInfo(QDir::cleanPath(folder)).absolutePath();
        KwApp_OpenURL(QUrl::fromLocalFile(folder));
    });
}

void MainPanel::OnSkipPhoto()
{
    watermarkingBatchMode = false;
    watermarkingStatus.Clear();
    NextPhoto();
}

// ---- The batch

void MainPanel::OnCatalystBatchProcessPhotos()
{
    if (watermarkingBatchMode) {
        // Given again during a batch: the batch stops after (or inside) the current item.
        catalystBatchCancelRequested = true;
        KwUIProgressPage::RequestCancel();
        if (batchWork_) batchWork_->Cancel();
        CatalystSetPhotoTrayStatus(KwLocalize("Cancelling batch…"), true);
        return;
    }
    if (!pickedMediaAssets || pickedMediaAssets->GetNumberOfAssets() < 2) return;
    CloseAll();
    if (IsWatermarking()) return;
    AfterExportWarnings(&MainPanel::CatalystAuthorizeAndStartBatch);
}

void MainPanel::CatalystAuthorizeAndStartBatch()
{
    if (!HasPhotoLibraryAccess()) {
        ReportNoPhotoLibraryAccess();
        return;
    }
    CatalystStartBatchAtFirstPhoto(0);
}

void MainPanel::CatalystStartBatchAtFirstPhoto(int attempt)
{
    if (attempt == 0) {
        if (!TryBeginExport()) {
            KwApp_PlaySound(KwSoundCode("UIer"), false);
            return;
        }
        if (currPhotoIndex != 0) {
            watermarkingBatchMode = false;
            currPhotoIndex = -1;
            NextPhoto();
        }
    }
    const bool ready = pickedMediaAssets && currPhotoIndex == 0 && !catalystAwaitingPhotoImportCompletion &&
                       !IsLoadingPhoto() && HasMediaToWatermark();
    if (ready) {
        CatalystBeginBatchRender();
        return;
    }
    if (attempt < kBatchStartAttempts - 1 && pickedMediaAssets) {
        QPointer<MainPanel> page(this);
        KwRunOnMainQueue("export", 0.25, [page, attempt] {
            if (page) page->CatalystStartBatchAtFirstPhoto(attempt + 1);
        });
        return;
    }
    // The first item never became ready: the batch does not start.
    EndExport();
    CatalystSetPhotoTrayStatus(KwLocalize("EXPORT > BATCH-NOT-STARTED"), false);
}

void MainPanel::CatalystBeginBatchRender()
{
    catalystBatchCancelRequested = false;
    catalystBatchStartedAt = KwGetReferenceTime();
    const int count = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
    KwPrint("[Ts+ Batch] start: count=%d", count);
    BeginExportState(kRouteBatch);
    catalystBatchExported = catalystBatchFailed = 0;
    catalystBatchFailures.clear();
    KwUIProgressPage::ResetDidCancelFlag();
    KwUIProgressPage::Present(LocalizedFormat("EXPORT > BATCH-WAIT", 1, count),
                              KwUIProgressPage::FLAG_CANCEL);
    RefreshCatalystPhotoTray();
    CatalystRenderBatchItem();
}

void MainPanel::CatalystRenderBatchItem()
{
    KW_ASSERT_MAIN_THREAD();
    if (!watermarkingBatchMode || !pickedMediaAssets) return;
    if (KwUIProgressPage::DidCancel() || catalystBatchCancelRequested) {
        catalystBatchCancelRequested = true;
        CatalystFinishCancelledBatch();
        return;
    }
    QPointer<MainPanel> page(this);
    const auto askAgain = [page] {
        KwRunOnMainQueue("export", 0.01, [page] {
            if (page) page->CatalystRenderBatchItem();
        });
    };
    // The item's picture is still loading.
    if (IsLoadingPhoto() || catalystAwaitingPhotoImportCompletion) {
        askAgain();
        return;
    }
    // The last photo is in a worker's hands already: now that it shows, its end ends the batch.
    if (batchWork_ && batchWork_->lastFed && currPhotoIndex >= pickedMediaAssets->GetNumberOfAssets() - 1) {
        batchWork_->lastShown = true;
        CatalystReportBatchEnds();
        return;
    }
    if (!renderInFlight_) {
        const BatchDispatch dispatch = CatalystDispatchBatchItem();
        if (dispatch == BatchDispatch::Dispatched) return;
        if (dispatch == BatchDispatch::Wait) {
            askAgain();
            return;
        }
    }
    // One at a time: the previous item's render, and every worker's, has returned.
    if (renderInFlight_ || CatalystBatchItemsInFlight() > 0) {
        askAgain();
        return;
    }
    const int index = currPhotoIndex;
    const int count = pickedMediaAssets->GetNumberOfAssets();
    KwUIProgressPage::SetProgress(count > 0 ? float(index) / float(count) : 0.f);
    const KwFilePath path = PrepareExportedAssetPath();
    // Each item's end is reported once.
    watermarkingEndReported = false;
    const int serial = ++exportSerial_;
    renderInFlight_ = true;
    OnExportQueue([page, path, index, count, serial] {
        if (!page) return;
        KwPrint("[Ts+ Batch] item %d/%d render begin", index + 1, count);
        const double start = KwGetReferenceTime();
        const bool ok = page->RenderExport(path);
        page->renderInFlight_ = false;
        if (!ok && (page->catalystBatchCancelRequested || KwUIProgressPage::DidCancel())) {
            page->catalystBatchCancelRequested = true;
            KwRunOnMainQueue("export", 0, [page] {
                if (page) page->CatalystFinishCancelledBatch();
            });
        }
        KwPrint("[Ts+ Batch] item %d/%d render end: ok=%d elapsed=%.0f ms", index + 1, count, int(ok),
                (KwGetReferenceTime() - start) * 1000.0);
        // The render's finishing step reports the item's end; this one only stands in when it did not,
        // and only for its own item.
        KwRunOnMainQueue("export", 0, [page, serial] {
            if (page && page->exportSerial_ == serial && page->watermarkingBatchMode &&
                !page->watermarkingEndReported)
                page->WatermarkingComplete();
        });
    });
}

void MainPanel::CatalystFinishCancelledBatch()
{
    QPointer<MainPanel> page(this);
    if (batchWork_) batchWork_->Cancel();
    CatalystReportBatchEnds(); // an end held for the last photo to show
    // The workers stop at their next band; the batch ends once every one has returned.
    if (CatalystBatchItemsInFlight() > 0) {
        KwRunOnMainQueue("export", 0.01, [page] {
            if (page) page->CatalystFinishCancelledBatch();
        });
        return;
    }
    KwRunOnMainQueue("export", 0, [page] {
        if (!page || !page->catalystBatchCancelRequested.exchange(false)) return;
        const int count = page->pickedMediaAssets ? page->pickedMediaAssets->GetNumberOfAssets() : 0;
        // With workers, the items that ended before the cancel; one at a time, the current item's place.
        const int done = page->batchWork_ ? page->catalystBatchExported + page->catalystBatchFailed
                                          : std::max(0, int(page->currPhotoIndex));
        if (page->batchWork_) page->batchWork_->finished = true;
        page->watermarkingBatchMode = false;
        page->watermarkingEndReported = true;
        SetExportingMark(false);
        KwApp_ShowBusyWheel(page->canvasView, 0, 0);
        KwUIProgressPage::Dismiss(false);
        page->CatalystSetPhotoTrayStatus(
            LocalizedFormat("Batch cancelled after %d of %d photos", done, count), false);
        page->RefreshCatalystPhotoTray();
        page->canvasView->ShowHide(true);
        page->UpdateUI();
        page->EndExport();
    });
}

bool MainPanel::CatalystSkipUnreadableBatchItem()
{
    if (!watermarkingBatchMode || !pickedMediaAssets || currPhotoIndex < 0 ||
        currPhotoIndex >= pickedMediaAssets->GetNumberOfAssets())
        return false;
    // The last photo went to a worker before it was made current: the worker's end counts for it.
    if (batchWork_ && batchWork_->lastFed && currPhotoIndex == pickedMediaAssets->GetNumberOfAssets() - 1) {
        catalystAwaitingPhotoImportCompletion = false;
        batchWork_->lastShown = true;
        CatalystReportBatchEnds();
        return true;
    }
    // The items in the workers' hands end first: the ends are counted in the items' order.
    if (CatalystBatchItemsInFlight() > 0) {
        QPointer<MainPanel> page(this);
        const int index = currPhotoIndex;
        KwRunOnMainQueue("export", 0.01, [page, index] {
            if (page && page->currPhotoIndex == index && !page->CatalystSkipUnreadableBatchItem())
                page->watermarkingBatchMode = false;
        });
        return true;
    }
    catalystAwaitingPhotoImportCompletion = false;
    watermarkingStatus.BeginToWork(KwStr(KwLocalize("EXPORT > TO-WATERMARK")));
    watermarkingStatus.EndWorkFailure(KwStr(KwLocalize("EXPORT > BATCH-ITEM-UNREADABLE")));
    watermarkingEndReported = false;
    WatermarkingComplete();
    return true;
}

// ---- Completion

void MainPanel::OnExportCompleted(bool success, const QString& activityType)
{
    (void)success;
    SetExportingMark(false);
    (void)ShellSettingsTable::kActionExtensionStarted.Set(false);
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    if (activityType.endsWith(QLatin1String("TessaroProActExt"))) {
        KwRunOnMainQueue("export", 3, [] { KwUIProgressPage::Dismiss(true); });
        return;
    }
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("export", 0.35, [page] {
        if (!page) return;
        page->UpdateUI();
        KwRunOnMainQueue("export", 1, [page] {
            if (page) page->WatermarkingComplete();
        });
    });
}

bool MainPanel::CatalystCountBatchItem(int i)
{
    KW_ASSERT_MAIN_THREAD();
    const int count = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
    if (!watermarkingStatus.IsFailure() && !watermarkingStatus.IsCancel()) {
        ++catalystBatchExported;
        return true;
    }
    if (watermarkingStatus.IsCancel() || catalystBatchCancelRequested || KwUIProgressPage::DidCancel()) {
        catalystBatchCancelRequested = true;
        CatalystFinishCancelledBatch();
        return false;
    }
    if (watermarkingStatus.GetCode() == kLibraryUnavailableCode) {
        // No item can reach the library: the batch stops here.
        if (batchWork_) batchWork_->Cancel();
        ReportWatermarkingError();
        return false;
    }
    // One failed item does not stop the batch: the failures are told at the end.
    ++catalystBatchFailed;
    if (catalystBatchFailures.size() < kBatchFailuresNamed) {
        const QString name = pickedMediaAssets && i >= 0 && i < count
                                 ? pickedMediaAssets->GetFileName(i).GetQString()
                                 : QString();
        QString message = watermarkingStatus.GetMessage();
        if (message.isEmpty()) message = watermarkingStatus.GetLastWork();
        catalystBatchFailures << (name.isEmpty() ? message : QStringLiteral("%1: %2").arg(name, message));
    }
    KwPrint("[Ts+ Batch] item %d failed: %@", i + 1, watermarkingStatus.GetMessage());
    return true;
}

void MainPanel::WatermarkingComplete()
{
    KW_ASSERT_MAIN_THREAD();
    if (watermarkingEndReported.exchange(true)) return;
    const bool batch = watermarkingBatchMode;
    const int count = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
    const int i = currPhotoIndex;
    if (!batch && (watermarkingStatus.IsFailure() || watermarkingStatus.IsCancel())) {
        ReportWatermarkingError();
        return;
    }
    if (batch && !CatalystCountBatchItem(i)) return;
    canvasView->ShowHide(true);
    if (ExportActivityProvider::DoesSkip(ExportActivityProvider::GetLastActivityId())) {
        EndExport();
        return;
    }
    const bool last = i >= count - 1;
    if (last) {
        if (batch) {
            KwPrint("[Ts+ Batch] complete: count=%d elapsed=%.1f s", count,
                    KwGetReferenceTime() - catalystBatchStartedAt);
            CatalystSetPhotoTrayStatus(catalystBatchFailed > 0 ? LocalizedFormat("EXPORT > BATCH-DONE-FAILED",
                                                                                 catalystBatchExported, count,
                                                                                 catalystBatchFailed)
                                                               : KwLocalize("Batch complete"),
                                       false);
        }
        watermarkingBatchMode = false;
        QPointer<MainPanel> page(this);
        KwRunOnMainQueue("export", 0, [page] {
            if (page) page->RefreshCatalystPhotoTray();
        });
    } else if (batch) {
        KwUIProgressPage::Present(LocalizedFormat("EXPORT > BATCH-WAIT", i + 2, count),
                                  KwUIProgressPage::FLAG_CANCEL);
        NextPhoto();
        return;
    }
    SetExportingMark(false);
    KwApp_ShowBusyWheel(canvasView, 0, 0);
    KwUIProgressPage::Dismiss(true);
    EndExport();
    if (batch && catalystBatchFailed > 0) {
        // The batch's one alert: how many went to the library and each failed item (the first ten, then how
        // many more).
        QString failures = catalystBatchFailures.join(QLatin1Char('\n'));
        if (const int more = catalystBatchFailed - int(catalystBatchFailures.size()); more > 0)
            failures += QLatin1Char('\n') + LocalizedFormat("EXPORT > BATCH-FAILED-MORE", more);
        const QString message =
            LocalizedFormat("EXPORT > BATCH-FAILED-MSG", catalystBatchExported, count, catalystBatchFailed) +
            QStringLiteral("\n\n") + failures + QStringLiteral(" </DANGEROUS>");
        KwApp_PlaySound(KwSoundCode("UIer"), false);
        KwAlertSpec spec =
            KwAlertSpec::FromTitles(QStringLiteral("⚠️ ") + KwLocalize("EXPORT > BATCH-FAILED-TITLE"),
                                    message, {KwLocalize("COMMON_STR_OK")});
        KwApp_PresentAlertPage(spec, {});
        return;
    }
    KwApp_SetNextAlertCenterTextAlign();
    KwApp_PlaySound(KwSoundCode("HAsu"), false);
    if (AppSettingsPanel::IsUISoundOn()) KwApp_PlaySystemSound(1022);
    const bool video = DidPickVideo();
    const int remaining = count - i - 1;
    const QString message = last ? QString() : LocalizedFormat("EXPORT > SUCCESS-02", remaining);
    QStringList buttons;
    if (last) {
        buttons << KwLocalize(video ? "EXPORT > SUCCESS-07" : "EXPORT > SUCCESS-06")
                << KwLocalize("EXPORT > SUCCESS-05");
    } else {
        buttons << KwLocalize("EXPORT > SUCCESS-04")
                << KwLocalize(video ? "EXPORT > SUCCESS-07" : "EXPORT > SUCCESS-06");
        if (ExportActivityProvider::DoesSaveToLibrary(ExportActivityProvider::GetLastActivityId()))
            buttons << KwLocalize("EXPORT > SUCCESS-03");
    }
    KwAlertSpec spec = KwAlertSpec::FromTitles(KwLocalize("EXPORT > SUCCESS-01"), message, buttons);
    spec.preferred = 0;
    QPointer<MainPanel> page(this);
    KwApp_PresentAlertPage(spec, [page](int id) {
        if (page) page->OnAlertButton(id);
    });
    VantorNewsletterManager::RecordWatermarkExportAndCheckPromptFrom(this);
}

void MainPanel::OnAlertButton(int button)
{
    if (closing_) return;
    const int count = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
    const int i = currPhotoIndex;
    QPointer<MainPanel> page(this);
    if (i < count - 1) {
        if (button == 2) {
            // The remaining items go to the photo library as a batch.
            if (!TryBeginExport()) return;
            catalystBatchCancelRequested = false;
            catalystBatchStartedAt = KwGetReferenceTime();
            BeginExportState(kRouteBatch);
            catalystBatchExported = catalystBatchFailed = 0;
            catalystBatchFailures.clear();
            KwUIProgressPage::ResetDidCancelFlag();
            KwUIProgressPage::Present(LocalizedFormat("EXPORT > BATCH-WAIT", i + 2, count),
                                      KwUIProgressPage::FLAG_CANCEL);
            KwRunOnMainQueue("export", 0.25, [page] {
                if (page) page->NextPhoto();
            });
        } else if (button == 1) {
            watermarkingBatchMode = false;
        } else if (button == 0) {
            KwRunOnMainQueue("export", 0.1, [page] {
                if (page) page->NextPhoto();
            });
        }
        return;
    }
    if (button == 1) {
        Reset();
    } else if (button == 0) {
        watermarkingBatchMode = false;
        LoadCurrentPhoto();
    }
    // After the last item the user may be asked how they like the application, on the main page only.
    if (KwApp_IsInternetReady(KwStr())) {
        KwRunOnMainQueue("export", 0.74, [page] {
            if (page && KwApp_GetTopPage() == page) page->CustomerSatisfactionSurvey();
        });
    }
}

// ---- Error reports

void MainPanel::ReportWatermarkingError()
{
    KW_ASSERT_MAIN_THREAD();
    watermarkingEndReported = true;
    const bool cancelled = watermarkingStatus.IsCancel();
    if (!cancelled && watermarkingStatus.IsSuccess()) watermarkingStatus.EndWorkFailure(KW_ERR_FAILED);
    const QString lastWork = watermarkingStatus.GetLastWork();
    const QString detail = watermarkingStatus.GetMessage();
    const int code = watermarkingStatus.GetCode();
    const bool batch = watermarkingBatchMode;

    const QString title = cancelled ? QStringLiteral("✋ ") + KwLocalize("EXPORT > CANCEL-01")
                                    : QStringLiteral("⚠️ ") + KwLocalize("EXPORT > ERROR-01");
    QString body;
    if (!cancelled) {
        body = !lastWork.isEmpty() ? KwLocalize("EXPORT > ERROR-03").replace(QLatin1String("%@"), lastWork)
                                   : KwLocalize("EXPORT > ERROR-02");
        if (code == kLibraryUnavailableCode) {
            body = batch ? QStringLiteral(
                               "The photo library could not be opened. Check that your Pictures folder "
                               "exists and that you may write to it, then retry. The batch has stopped; "
                               "your imported photos remain in the tray.")
                         : QStringLiteral(
                               "The photo library could not be opened. Check that your Pictures folder "
                               "exists and that you may write to it, then retry. Your imported photos "
                               "remain in the tray.");
            exportFailureLine_ = batch ? QStringLiteral("Batch stopped — photo library unavailable")
                                       : QStringLiteral("Photo library unavailable");
            CatalystSetPhotoTrayStatus(exportFailureLine_, false);
        }
        body += QString::fromStdString(KwFormat("\n\n[#%d] %@. </DANGEROUS>", code, detail));
    }
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("export", 0.15, [page, title, body, cancelled] {
        if (!page) return;
        page->watermarkingBatchMode = false;
        SetExportingMark(false);
        KwApp_ShowBusyWheel(page->canvasView, 0, 0);
        KwUIProgressPage::Dismiss(false);
        KwApp_ClearPage(page);
        page->UpdateUI();
        page->canvasView->ShowHide(true);
        page->EndExport();
        KwRunOnMainQueue("export", 0.35, [title, body, cancelled] {
            if (AppSettingsPanel::IsUISoundOn())
                KwApp_PlaySound(KwSoundCode(cancelled ? "UIca" : "UIer"), false);
            if (AppSettingsPanel::IsHapticsOn())
                KwApp_PlaySound(KwSoundCode(cancelled ? "HAwa" : "HAer"), false);
            PresentErrorAlert(title, body,
                              !cancelled && AppSettingsPanel::IsExtraTesterMode()
                                  ? QStringLiteral("Share Tech. Support Report...")
                                  : QString());
        });
    });
}

void MainPanel::ReportWatermarkingError(const QString& title, const QString& message)
{
    KW_ASSERT_MAIN_THREAD();
    const QString shownTitle = title.isEmpty() ? KwLocalize("EXPORT > ERROR-01") : title;
    exportFailureLine_ = watermarkingBatchMode ? QStringLiteral("Batch stopped — see error")
                                               : QStringLiteral("Export failed — see error");
    CatalystSetPhotoTrayStatus(exportFailureLine_, false);
    watermarkingBatchMode = false;
    watermarkingEndReported = true;
    UpdateUI();
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("export", 0, [page] {
        if (page) page->RefreshCatalystPhotoTray();
    });
    KwApp_PlaySound(KwSoundCode("HAer"), false);
    const bool cancelled = watermarkingStatus.IsCancel();
    KwRunOnMainQueue("export", 1, [page, shownTitle, message, cancelled] {
        if (!page) return;
        KwApp_ClearPage(page);
        KwUIProgressPage::Dismiss(false);
        page->canvasView->ShowHide(true);
        page->UpdateUI();
        SetExportingMark(false);
        KwApp_ShowBusyWheel(page->canvasView, 0, 0);
        page->EndExport();
        KwApp_PlaySound(KwSoundCode("HAer"), false);
        if (AppSettingsPanel::IsUISoundOn()) KwApp_PlaySound(KwSoundCode(cancelled ? "UIca" : "UIer"), false);
        KwApp_CleanUpScreenCover();
        PresentErrorAlert(shownTitle, message,
                          !cancelled && AppSettingsPanel::IsExtraTesterMode()
                              ? KwLocalize("EXPORT > ERROR-01B")
                              : QString());
    });
}

// ---- The share menu that renders late

void MainPanel::OnExportPhoto2()
{
    if (!HasMediaToWatermark()) return;
    if (!StartExport(kRouteDeferredShare)) return;
    QList<ExportDestinations::ShareEntry> entries = ExportDestinations::GetShareEntries();
    const long long freeBytes = KwFileGetFreeDiskSpace();
    if (freeBytes >= 0 && ExportActivityProvider::ShouldOfferFreeSpace(freeBytes))
        entries.append({ExportActivityProvider::ActivityType("FreeSpace"),
                        ExportActivityProvider::GetFreeSpaceTitle(freeBytes)});
    if (HasPhotoToWatermark())
        entries.append(
            {ExportActivityProvider::ActivityType("SkipPhoto"), KwLocalize("EXPORT > SKIP-THIS-PHOTO")});
    if (HasVideoToWatermark())
        entries.append(
            {ExportActivityProvider::ActivityType("SkipVideo"), KwLocalize("EXPORT > SKIP-THIS-VIDEO")});
    const KwFilePath path = PrepareExportedAssetPath();
    QPointer<MainPanel> page(this);
    auto item = ExportActivityProvider::Create(path, DidPickVideo(), [page](KwFilePath* target) {
        if (!page || !page->RenderExport(*target)) return false;
        *target = page->lastExportPath;
        return true;
    });
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    KwApp_ShowBusyWheel(canvasView, 0, 0);
    ExportDestinations::ShowShareMenu(canvasView, entries, [page, item](const QString& type) {
        if (!page) return;
        if (type.isEmpty()) {
            SetExportingMark(false);
            page->EndExport();
            return;
        }
        if (type.contains(QLatin1String("FreeSpace"))) {
            ExportActivityProvider::SetLastActivityId(type);
            SetExportingMark(false);
            page->EndExport();
            return;
        }
        if (ExportActivityProvider::DoesSkip(type)) {
            ExportActivityProvider::SetLastActivityId(type);
            SetExportingMark(false);
            page->EndExport();
            KwRunOnMainQueue("export", 0, [page] {
                if (page) page->OnSkipPhoto();
            });
            return;
        }
        page->OnExportQueue([page, item, type] {
            const QUrl url = item->Item(type);
            KwRunOnMainQueue("export", 0, [page, item, type, url] {
                if (!page) return;
                bool ok = !url.isEmpty() && page->watermarkingStatus.IsSuccess();
                if (ok && !ExportDestinations::PerformShareActivity(type, KwFilePath(url.toLocalFile()),
                                                                    item->GetSubject()))
                    ok = false;
                KwRunOnMainQueue("export", 0.7, [page, type, ok] {
                    if (!page) return;
                    KwUIProgressPage::Dismiss(true);
                    KwApp_ClearPage(page);
                    // A render that reported its own refusal has ended the export.
                    if (!ok && page->watermarkingEndReported) {
                        page->EndExport();
                        return;
                    }
                    if (!page->watermarkingStatus.IsCancel()) {
                        if (!ok && page->watermarkingStatus.IsSuccess())
                            page->watermarkingStatus.EndWorkFailure(
                                KwStr("The watermarked file could not be shared."));
                        else if (page->watermarkingStatus.IsRunning())
                            page->watermarkingStatus.EndWorkSuccess();
                    }
                    page->EndExport();
                    page->OnExportCompleted(page->watermarkingStatus.IsSuccess(), type);
                });
            });
        });
    });
}
