// The roads by which photos and videos reach the main page, the current-photo sequence and the photo
// tray's hand-offs.
#include "AppDelegate.h"
#include "CatalystAutotest.h"
#include "CatalystFileDropHandler.h"
#include "CatalystPhotoTray.h"
#include "ExportActivityProvider.h"
#include "MainPanel.h"
#include "ShellSettingsTable.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppClipboard.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwKeyboard.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPopover.h"
#include "canvas/CanvasView.h"
#include "canvas/CensorWatermarkLayer.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFileType.h"
#include "core/KwFormat.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwStatus.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwCoreLocation.h"
#include "imaging/KwImage.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "media/KwMediaAlbumPicker.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaPicker.h"
#include "media/VideoInfoPanel.h"
#include "platform/PlatformBundle.h"
#include "widgets/KwUIBadge.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The localised text of a key used as a format ("%@", "%d").
template <typename... Args>
QString Localized(const char* key, const Args&... args)
{
    return QString::fromStdString(
        KwFormat(KwLocalize(QString::fromLatin1(key)).toUtf8().constData(), args...));
}

bool IsWatermarkPackage(const QUrl& url)
{
    return QFileInfo(url.path()).suffix().toLower() == QStringLiteral("ts+");
}

// The user's choice to see the tip about each item shown; tips show unless it is stored and false.
bool ShowsPhotoTips()
{
    return ShellSettingsTable::kShowPhotoTips.Get();
}

} // namespace

// ---- The tray and the drop target

void MainPanel::BuildPhotoTray()
{
    // The tray reads the items through their input records only: asking the set for an item's facts
    // would make that item the set's current one and drop the shown item's preview.
    CatalystPhotoTray::Host host;
    host.count = [this] { return pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0; };
    host.identity = [this]() -> const void* { return pickedMediaAssets; };
    host.fileName = [this](int item) {
        return pickedMediaAssets ? QFileInfo(pickedMediaAssets->GetAssetDictURL(item).path()).fileName()
                                 : QString();
    };
    host.filePath = [this](int item) {
        if (!pickedMediaAssets) return QString();
        QString path = pickedMediaAssets->GetAssetDictURL(item).toLocalFile();
        // A pasted picture has no file of its own: once shown, its kept copy stands in.
        if (path.isEmpty() && item == currPhotoIndex) {
            const std::lock_guard<std::mutex> lock(lazyLock_);
            path = imageFilePath0;
        }
        return path;
    };
    host.isVideo = [this](int item) { return pickedMediaAssets && pickedMediaAssets->IsVideo(item); };
    host.date = [this](int item) { return TrayItemDate(item); };
    host.currentIndex = [this] { return currPhotoIndex; };
    host.pendingIndex = [this] {
        return catalystHasPendingPhotoTraySelection ? catalystPendingPhotoTrayIndex : -1;
    };
    host.preparingIndex = [this] {
        return catalystAwaitingPhotoImportCompletion && !didPickVideo ? currPhotoIndex : -1;
    };
    host.isBatchRunning = [this] { return bool(watermarkingBatchMode); };
    host.select = [this](int item) { CatalystSelectPhotoTrayItem(item); };
    host.remove = [this](int item) { CatalystRemovePhotoTrayItemAtIndex(item); };
    host.removeAll = [this] {
        ClearAllPhotos();
        UpdateUI();
    };
    host.add = [this] { OnPickImportFile(); };
    host.batch = [this] { OnCatalystBatchProcessPhotos(); };
    photoTray = new CatalystPhotoTray(std::move(host), this);

    fileDropHandler = new CatalystFileDropHandler(MakeImportSink(), this);
    fileDropHandler->Install(this);
    fileDropHandler->Install(photoTray);
}

CatalystBatchImportSink MainPanel::MakeImportSink()
{
    CatalystBatchImportSink sink;
    QPointer<MainPanel> page(this);
    sink.status = [page](const QString& text, bool active) {
        if (page) page->CatalystSetPhotoTrayStatus(text, active);
    };
    sink.imported = [page](const std::shared_ptr<KwMediaAssets>& assets) {
        if (page) page->CatalystImportPreparedAssets(assets);
    };
    sink.package = [page](const QUrl& url) {
        if (page) page->OpenExternalImage(url);
    };
    return sink;
}

void MainPanel::CatalystSetPhotoTrayStatus(const QString& text, bool active)
{
    if (photoTray) photoTray->SetStatus(text, active);
}

void MainPanel::RefreshCatalystPhotoTray()
{
    if (photoTray) photoTray->Refresh();
}

double MainPanel::TrayItemDate(int item) const
{
    // The library item's date, else the file's creation date (its change date where the file system
    // keeps none); 0 when there is no file.
    if (!pickedMediaAssets) return 0;
    const QFileInfo file(pickedMediaAssets->GetAssetDictURL(item).toLocalFile());
    if (file.filePath().isEmpty() || !file.exists()) return 0;
    QDateTime date = file.birthTime();
    if (!date.isValid()) date = file.lastModified();
    return KwReferenceTimeOf(date);
}

void MainPanel::CatalystOpenUrls(const QList<QUrl>& urls)
{
    if (urls.isEmpty()) return;
    std::vector<QUrl> list(urls.begin(), urls.end());
    MainPanel_CatalystOpenDroppedUrls(list, KwGetReferenceTime(), MakeImportSink());
}

// ---- Import roads

void MainPanel::OnImportPhoto()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    OnCatalystImportChooser();
}

void MainPanel::OnCatalystImportChooser()
{
    if (GetPresentedPage() && GetPresentedPage() != dismissingPage && KwApp_IsPageUp(GetPresentedPage()))
        return;
    KwMediaPicker::Dismiss();
    // The photo library is the Pictures folder: unavailable when it cannot be read and written.
    const bool libraryUp = KwMediaPicker::HasLibraryAccess();
    // Whether the clipboard offers a picture at all; it is decoded only when pasted.
    const bool canPaste = KwApp_ClipboardHasImage();
    enum
    {
        kPhotos,
        kVideo,
        kByMetadata,
        kPaste,
        kFiles,
        kCancel
    };
    KwAlertSpec spec;
    spec.title = KwLocalize(QStringLiteral("Add Photo or Video"));
    spec.message = KwLocalize(
        libraryUp ? QStringLiteral(
                        "Choose photos or a video, sort photos by metadata, paste an image, or open files.")
                  : QStringLiteral("The photo library is unavailable: your Pictures folder cannot be read or "
                                   "written. Check that the folder exists and that you may write to it, then "
                                   "try Select photos again. Files… still works."));
    const char* titles[] = {"Select photos…", "Select video…", "Sort photos via metadata",
                            "Paste Image",    "Files…",        "COMMON_STR_CANCEL"};
    for (int id = kPhotos; id <= kCancel; ++id) {
        KwAlertButton button;
        button.title = KwLocalize(QString::fromUtf8(titles[id]));
        button.id = id;
        if (id == kCancel) button.style = KwAlertButton::Style::Cancel;
        spec.buttons << button;
    }
    spec.cancelId = kCancel;
    spec.preferred = libraryUp ? kPhotos : kFiles;
    QPointer<MainPanel> page(this);
    KwAlertPage* alert = KwApp_PresentAlertPage(spec, [page](int id) {
        if (!page) return;
        switch (id) {
        case kPhotos: page->OnPickOnePhoto(); break;
        case kVideo: page->OnPickVideo(); break;
        case kByMetadata: page->OnPickMultiPhotos(); break;
        case kPaste: page->OnPastePhoto(); break;
        case kFiles: page->OnPickImportFile(); break;
        default: break;
        }
    });
    if (!alert) return;
    const QList<QPushButton*> buttons = alert->GetButtons();
    for (int id = kPhotos; id < buttons.size(); ++id) {
        const bool enabled = id == kPaste ? canPaste : (id > kByMetadata || libraryUp);
        buttons[id]->setEnabled(enabled);
    }
}

// ---- Photo-library pickers

namespace {

// The pickers' receiver: the main page, as long as it lives.
class MainPanelPickerDelegate final : public KwMediaPickerDelegate
{
public:
    explicit MainPanelPickerDelegate(MainPanel* page) : page(page) {}
    void OnMediaPicked(std::shared_ptr<KwMediaAssets> assets) override
    {
        if (page) page->OnMediaPicked(std::move(assets));
    }

private:
    QPointer<MainPanel> page;
};

} // namespace

KwMediaPickerDelegate* MainPanel::GetPickerDelegate()
{
    if (!pickerDelegate_) pickerDelegate_ = std::make_shared<MainPanelPickerDelegate>(this);
    return pickerDelegate_.get();
}

namespace {

// Several photos from the library, for the main page.
void PresentLibraryPhotoPicker(MainPanel* page, KwMediaPickerDelegate* receiver, bool systemUI)
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    KwMediaPicker::Dismiss();
    KwMediaPicker::PreferSystemUI(systemUI);
    KwMediaPicker::AllowMultiPicking(true);
    KwMediaPicker::SetDelegate(receiver);
    KwMediaPicker::SetPopoverOrigin(page->GetImportButton());
    KwMediaPicker::PresentPhotoPicker(page);
}

} // namespace

void MainPanel::OnPickOnePhoto()
{
    PresentLibraryPhotoPicker(this, GetPickerDelegate(), true);
}

void MainPanel::OnPickMultiPhotos()
{
    // Sorting photos by their metadata: the in-app library browser, opened by its page id; the picks come
    // to the main page as those of the other pickers do.
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    KwMediaPicker::Dismiss();
    KwMediaPicker::AllowMultiPicking(true);
    KwMediaPicker::SetDelegate(GetPickerDelegate());
    KwMediaPicker::SetPopoverOrigin(GetImportButton());
    KwPage* browser = KwApp_LoadPage(QStringLiteral("KwMediaAlbumPicker"));
    if (!browser) return;
    // It picks photos: its albums count and list photos only.
    auto* albums = qobject_cast<KwMediaAlbumPicker*>(browser);
    if (!albums) albums = browser->findChild<KwMediaAlbumPicker*>();
    if (albums) albums->SetPicking(KW_PICKER_PHOTOS, true);
    KwApp_PresentPage(browser, this);
}

void MainPanel::OnPickVideo()
{
    CloseAll();
    KwMediaPicker::PreferSystemUI(true);
    KwMediaPicker::AllowMultiPicking(false);
    KwMediaPicker::AllowPickingLivePhotos(false);
    KwMediaPicker::SetDelegate(GetPickerDelegate());
    KwMediaPicker::SetPopoverOrigin(GetImportButton());
    KwMediaPicker::PresentVideoPicker(this);
}

bool MainPanel::OpenMostRecentMediaAsset()
{
    KW_ASSERT_MAIN_THREAD();
    KwUIProgressPage::Present(KwLocalize(QStringLiteral("IMPORT > RECENT-WAIT")));
    ClearAllPhotos();
    currPhotoIndex = 0;
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("main page", 0.5, [page] {
        if (!page) return;
        auto assets = std::make_shared<KwMediaAssets>();
        if (!assets->InitWithMostRecentOne() || assets->IsEmpty()) {
            assets.reset();
            KwUIProgressPage::Dismiss(true);
            KwApp_PresentAlert(KwLocalize(QStringLiteral("IMPORT > EXT-ERROR-01")), QString(),
                               {KwLocalize(QStringLiteral("COMMON_STR_CANCEL"))});
            // Without an item there is nothing for the shortcut to export: the next photo opened must
            // not be exported on its own.
            gWatermarkLatestTask = 0;
        } else {
            gWatermarkLatestTask = 2;
        }
        page->OnMediaPicked(assets);
    });
    return true;
}

QWidget* MainPanel::GetImportButton() const
{
    return customBtnImport;
}

void MainPanel::OnPickImportFile()
{
    KwApp_SetPopoverOrigin(GetImportButton());
    auto* dialog = new QFileDialog(window(), KwLocalize(QStringLiteral("Files…")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    for (const QString& extension : MainPanel_CatalystMediaExtensions())
        patterns << QStringLiteral("*.") + extension;
    dialog->setNameFilters({tr("Photos and videos (%1)").arg(patterns.join(' ')),
                            tr("Watermark packages (*.ts+)"), tr("PDF documents (*.pdf)"),
                            tr("All files (*)")});
    QPointer<MainPanel> page(this);
    // The choice is read when the dialog is accepted: Qt's own dialog never sends urlsSelected (only the
    // desktop's native one does), while both are accepted with their choice in selectedUrls.
    connect(dialog, &QDialog::accepted, this, [page, dialog] {
        const QList<QUrl> urls = dialog->selectedUrls();
        if (page) page->OnPickedDocuments(urls);
    });
    dialog->open();
    MainPanel_CatalystAutotestPickerShown(this, dialog);
}

void MainPanel::OnPickedDocuments(const QList<QUrl>& urls)
{
    // A second completion while one runs (a nested event loop of an alert) is ignored.
    static int running = 0;
    if (running > 0 || urls.isEmpty()) return;
    struct Guard
    {
        Guard() { ++running; }
        ~Guard() { --running; }
    } guard;
    // Watermark packages are imported; the rest of the choice goes on as a choice of its own.
    QList<QUrl> rest;
    for (const QUrl& url : urls) {
        if (IsWatermarkPackage(url) && !QFileInfo(url.toLocalFile()).isDir())
            // The import reports a failure itself.
            (void)ImportWatermarkPackageFile(url.toLocalFile());
        else
            rest << url;
    }
    if (rest.isEmpty()) return;
    if (std::all_of(rest.begin(), rest.end(),
                    [](const QUrl& url) { return MainPanel_CatalystIsMediaUrl(url); })) {
        CatalystOpenUrls(rest);
        return;
    }
    // A mixed choice replaces the set.
    ClearAllPhotos();
    KwUIProgressPage::Present(KwLocalize(QStringLiteral("IMPORT > IMPORT-WAIT")));
    KwStatus status;
    status.BeginToWork(KwStr(KwLocalize(QStringLiteral("IMPORT > IMPORT-WORK"))));
    canvasView->ShowProgressWheel(true);
    std::vector<KwMediaPick> picks;
    for (const QUrl& url : rest) {
        const QString name = QFileInfo(url.toLocalFile()).fileName();
        if (name.isEmpty()) {
            const QString reason = KwLocalize(QStringLiteral("n/a"));
            status.EndWorkFailure(KwStr(reason));
            KwApp_PlaySound(KwSoundCode("HAer"), false);
            KwUIProgressPage::Dismiss(true);
            canvasView->UpdateProgressWheel();
            ShowImportError(QStringLiteral("IMPORT > IMPORT-ERROR-01"),
                            Localized("IMPORT > IMPORT-ERROR-02", name, reason));
            return;
        }
        picks.emplace_back(url);
    }
    std::shared_ptr<KwMediaAssets> assets;
    if (!picks.empty()) {
        KwApp_PlaySound(KwSoundCode("HAsu"), false);
        assets = std::make_shared<KwMediaAssets>();
        assets->InitWithPicks(picks);
    }
    status.Clear();
    // The item's own progress replaces the import's (without an item, the taking over dismisses it).
    OnMediaPicked(assets && !assets->IsEmpty() ? assets : nullptr);
}

void MainPanel::ShowImportError(const QString& title, const QString& message)
{
    KwStatus::ReportToUser(KwStr(KwLocalize(title)), KwStr(message));
}

void MainPanel::OnPastePhoto()
{
    // Text fields being edited take the paste themselves.
    if (QWidget* texter = KwApp_GetActiveTexter()) {
        if (auto* line = qobject_cast<QLineEdit*>(texter)) line->paste();
        if (auto* text = qobject_cast<QTextEdit*>(texter)) text->paste();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(texter)) plain->paste();
        return;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Copied image files are imported like dropped ones.
    if (data && data->hasUrls()) {
        QList<QUrl> files;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && MainPanel_CatalystIsMediaUrl(url)) files << url;
        if (!files.isEmpty()) {
            CatalystOpenUrls(files);
            return;
        }
    }
    // The picture is decoded off the main thread; a damaged or oversized one is refused.
    QPointer<MainPanel> page(this);
    KwApp_LoadClipboardImage([page](const QImage& image) {
        if (page) page->PastePicture(image);
    });
}

void MainPanel::PastePicture(const QImage& image)
{
    if (image.isNull()) {
        KwAlertSpec spec = KwAlertSpec::FromTitles(KwLocalize(QStringLiteral("IMPORT > PASTE-ERROR-01")),
                                                   KwLocalize(QStringLiteral("IMPORT > PASTE-ERROR-02")),
                                                   {KwLocalize(QStringLiteral("COMMON_STR_CANCEL"))});
        KwApp_PresentAlertPage(spec, {});
        return;
    }
    CloseAll();
    ClearAllPhotos();
    KwUIProgressPage::Present(KwLocalize(QStringLiteral("IMPORT > PASTE-WAIT")));
    KwCoreLocation::RequestCurrentLocation();
    // The location has a moment to arrive before the pasted picture becomes the set.
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("main page", 0.5 + 0.25, [page, image] {
        if (!page) return;
        auto assets = std::make_shared<KwMediaAssets>();
        assets->InitWithImage(KwImage(image));
        page->OnMediaPicked(assets->IsEmpty() ? nullptr : assets);
    });
}

void MainPanel::CatalystImportPreparedAssets(const std::shared_ptr<KwMediaAssets>& assets)
{
    KW_ASSERT_MAIN_THREAD();
    if (!assets || assets->IsEmpty()) return;
    if (!pickedMediaAssets || pickedMediaAssets->IsEmpty()) {
        OnMediaPicked(assets);
        return;
    }
    const int first = pickedMediaAssets->AppendWithAssets(assets.get());
    if (first < 0) {
        KwApp_PlaySound(KwSoundCode("UIer"), false);
        return;
    }
    KwApp_PlaySound(KwSoundCode("HAsu"), false);
    canvasView->ShowProgressWheel(true);
    watermarkingBatchMode = false;
    catalystPreserveImportedAssetsDuringSwitch = true;
    currPhotoIndex = first - 1;
    NextPhoto();
    catalystPreserveImportedAssetsDuringSwitch = false;
    RefreshCatalystPhotoTray();
}

bool MainPanel::ExportHoldsTheSet() const
{
    return IsWatermarking() || watermarkingBatchMode;
}

void MainPanel::WaitToOpenExternalImages(const QList<QUrl>& urls)
{
    KwPrint("[Ts+ Open] %lu file(s) wait for the export to end", (unsigned long)urls.size());
    externalWaiting_ << urls;
    if (externalWaitScheduled_) return;
    externalWaitScheduled_ = true;
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("main page", 0.5, [page] {
        if (!page) return;
        page->externalWaitScheduled_ = false;
        // Each arrival opens as it would have without the export, in the order they came; while the
        // export still runs they all wait again.
        const QList<QList<QUrl>> waiting = std::exchange(page->externalWaiting_, {});
        for (const QList<QUrl>& urls : waiting) page->OpenExternalImages(urls);
    });
}

void MainPanel::OpenExternalImages(const QList<QUrl>& urls)
{
    KW_ASSERT_MAIN_THREAD();
    if (urls.isEmpty()) return;
    if (ExportHoldsTheSet() || externalWaitScheduled_) {
        WaitToOpenExternalImages(urls);
        return;
    }
    QList<QUrl> media;
    for (const QUrl& url : urls) {
        if (IsWatermarkPackage(url))
            OpenExternalImage(url);
        else
            media << url;
    }
    if (media.size() == 1) {
        OpenExternalImage(media.first());
        return;
    }
    if (media.isEmpty()) return;
    KwPrint("[Ts+ Open] %lu files as one set", (unsigned long)media.size());
    // Several files replace the set as one file does, together and in their order (a folder among them
    // is imported as a dropped one is, in its natural order).
    currPhotoIndex = 0;
    ClearAllPhotos();
    if (std::any_of(media.begin(), media.end(),
                    [](const QUrl& url) { return QFileInfo(url.toLocalFile()).isDir(); })) {
        CatalystOpenUrls(media);
        return;
    }
    KwUIProgressPage::Present(KwLocalize(QStringLiteral("IMPORT > EXT-WAIT")));
    std::vector<KwMediaPick> picks;
    for (const QUrl& url : media) picks.emplace_back(url);
    auto assets = std::make_shared<KwMediaAssets>();
    assets->InitWithPicks(picks);
    if (assets->IsEmpty()) {
        KwUIProgressPage::Dismiss(true);
        ShowImportError(QStringLiteral("IMPORT > EXT-ERROR-01"),
                        QFileInfo(media.first().toLocalFile()).fileName());
        return;
    }
    OnMediaPicked(assets);
}

void MainPanel::OpenExternalImage(const QUrl& url)
{
    KW_ASSERT_MAIN_THREAD();
    if (ExportHoldsTheSet() || externalWaitScheduled_) {
        WaitToOpenExternalImages({url});
        return;
    }
    KwPrint("[Ts+ Open] %@", url.toString());
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    if (IsWatermarkPackage(url)) {
        // The import reports a failure itself.
        (void)ImportWatermarkPackageFile(url.toLocalFile());
        return;
    }
    if (QFileInfo(url.toLocalFile()).isDir()) {
        CatalystOpenUrls({url});
        return;
    }
    KwUIProgressPage::Present(KwLocalize(QStringLiteral("IMPORT > EXT-WAIT")));
    currPhotoIndex = 0;
    ClearAllPhotos();
    auto assets = std::make_shared<KwMediaAssets>();
    if (!assets->InitWithFile(url, true) || assets->IsEmpty()) {
        KwUIProgressPage::Dismiss(true);
        ShowImportError(QStringLiteral("IMPORT > EXT-ERROR-01"), name);
        return;
    }
    OnMediaPicked(assets);
}

// ---- Current-photo sequence

void MainPanel::OnMediaPicked(std::shared_ptr<KwMediaAssets> assets)
{
    KW_ASSERT_MAIN_THREAD();
    KwApp_PlaySound(KwSoundCode("HAsu"), false);
    if (assets && !assets->IsEmpty()) {
        canvasView->ShowProgressWheel(true);
        ClearAllPhotos();
        ownedAssets_ = std::move(assets);
        pickedMediaAssets = ownedAssets_.get();
        didPickVideo = pickedMediaAssets->IsVideo(0);
        NextPhoto();
        RefreshCatalystPhotoTray();
        return;
    }
    watermarkingBatchMode = false;
    KwUIProgressPage::Dismiss(true);
    canvasView->ShowHide(true);
    canvasView->ShowProgressWheel(false);
    canvasView->UpdateProgressWheel();
    UpdateUI();
}

void MainPanel::ClearAllPhotos()
{
    catalystHasPendingPhotoTraySelection = false;
    catalystAwaitingPhotoImportCompletion = false;
    importedMovieUrl = QUrl();
    pickedMediaAssets = nullptr;
    ownedAssets_.reset();
    currPhotoIndex = -1;
    didPickVideo = false;
    lastExportSuffix = 0;
    watermarkingBatchMode = false;
    ClearCurrPhoto();
    RefreshCatalystPhotoTray();
}

void MainPanel::ClearCurrPhoto()
{
    {
        const std::lock_guard<std::mutex> lock(lazyLock_);
        imageFilePath = imageFilePath0 = QString();
        currPhotoMetadata.reset();
        currVideoMetadata.reset();
    }
    imageFileName = imageFileAltName = QString();
    imageWidth = imageHeight = 0;
    imageFileSize = 0;
    imageCreatedDate = imageModifiedDate = 0;
    imageOrientation = -1;
    videoDuration = 0;
    didPickVideo = false;
    // The next video's preview starts at its beginning.
    VideoInfoPanel::ResetPreviewFrame();
    // The tray no longer says that the item is shown (a text put there since stays).
    if (photoTray && !trayShowingStatus_.isEmpty() && !photoTray->IsStatusActive() &&
        photoTray->GetStatus() == trayShowingStatus_)
        photoTray->SetStatus(QString(), false);
    trayShowingStatus_.clear();
    for (KwUIBadge* badge : {exportBadgeView, assetInfoWarnBadge})
        if (badge) badge->hide();
    // The item's picture leaves the canvas with it.
    ShowImage(KwImage());
    if (QWidget* top = window()) top->setWindowTitle(PlatformBundle::DisplayName());
    // The clear button comes back with the next item (UpdateUI).
    if (clearCanvasButton) clearCanvasButton->hide();
    UpdateCurrPhotoInfoLabel(true);
    canvasView->Layout();
}

void MainPanel::NextPhoto()
{
    KW_ASSERT_MAIN_THREAD();
    ClearCurrPhoto();
    const int n = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
    const int i = currPhotoIndex;
    if (i >= n || i + 1 >= n) {
        currPhotoIndex = i + 1;
        Reset();
        return;
    }
    currPhotoIndex = i + 1;
    catalystAwaitingPhotoImportCompletion = true;
    didPickVideo = pickedMediaAssets->IsVideo(currPhotoIndex);
    QString wait;
    if (didPickVideo)
        wait = KwLocalize(QStringLiteral("IMPORT > VIDEO-WAIT"));
    else if (n == 1)
        wait = KwLocalize(QStringLiteral("IMPORT > PHOTO-WAIT"));
    else
        wait = Localized("IMPORT > PHOTOS-WAIT", currPhotoIndex + 1, n);
    if (!catalystPreserveImportedAssetsDuringSwitch)
        KwUIProgressPage::Present(wait, watermarkingBatchMode ? 0x8000 : 0);
    canvasView->ShowHide(false);
    UpdatePinIcon(false);
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("main page", 0, [page] {
        if (page) page->NextPhoto2();
    });
}

void MainPanel::NextPhoto2()
{
    if (!pickedMediaAssets) return;
    ClearCurrPhoto();
    didPickVideo = pickedMediaAssets->IsVideo(currPhotoIndex);
    QPointer<MainPanel> page(this);
    const std::weak_ptr<KwMediaAssets> set = ownedAssets_;
    const int index = currPhotoIndex;
    const bool started =
        pickedMediaAssets->ReadyNextAsset(index, 0, [page, set, index](KwMediaAssetInfo* info) {
            // A job of a set or an item that is no longer current changes nothing.
            if (!page || set.lock().get() != page->pickedMediaAssets || page->currPhotoIndex != index) return;
            page->NextPhotoIsReady(info ? info->previewImage : KwImage());
        });
    if (!started) ReportImportError();
}

void MainPanel::NextPhotoIsReady(const KwImage& previewPicture)
{
    KwMediaAssets* assets = pickedMediaAssets;
    const int i = currPhotoIndex;
    if (!assets || !assets->IsAssetReady(i)) {
        ReportImportError();
        return;
    }
    const QString source = QFileInfo(assets->GetFilePath(i).GetQString()).absoluteFilePath();
    QString shown = source;
    const QString preview = assets->GetPreviewImageUrl(i).toLocalFile();
    if ((didPickVideo || source.isEmpty()) && !preview.isEmpty() && QFileInfo(preview).isReadable())
        shown = preview;
    // The item's metadata: a video's is read from its file, a photo's is made from the set's properties
    // (an empty set without them). The export writes a copy of it into the watermarked file.
    std::shared_ptr<KwImageMetadata> photoMetadata;
    std::shared_ptr<KwAVMetadata> videoMetadata;
    if (didPickVideo) {
        videoMetadata = std::make_shared<KwAVMetadata>();
        // A video whose metadata cannot be read is imported without it.
        (void)videoMetadata->Load(KwFilePath(source));
    } else {
        photoMetadata = std::make_shared<KwImageMetadata>();
        if (const std::optional<KwPropDict> properties = assets->GetMetadata(i))
            // A photo whose metadata cannot be read is imported without it.
            (void)photoMetadata->Init(&*properties);
    }
    {
        const std::lock_guard<std::mutex> lock(lazyLock_);
        imageFilePath0 = source;
        imageFilePath = shown;
        currPhotoMetadata = std::move(photoMetadata);
        currVideoMetadata = std::move(videoMetadata);
    }
    imageFileName = assets->GetFileName(i).GetQString();
    imageFileAltName = assets->GetFileAltName(i).GetQString();
    imageFileSize = int32_t(std::min<int64_t>(assets->GetDataSize(i), INT32_MAX));
    if (didPickVideo) {
        importedMovieUrl = QUrl::fromLocalFile(source);
        videoDuration = assets->GetVideoDuration(i);
    }
    const KwGSize size = assets->GetDimensions(i);
    imageWidth = size.width;
    imageHeight = size.height;
    imageOrientation = int32_t(assets->GetOrientation(i));
    imageCreatedDate = assets->GetDate(i, 'C');
    imageModifiedDate = assets->GetDate(i, 'M');
    // The photo's preview, decoded by the preparation, is the canvas's picture of the photo and its tray
    // card's thumbnail: neither decodes the file again.
    if (!didPickVideo && shown == source) {
        canvasView->SetDecodedPhoto(shown, previewPicture,
                                    QSize(int(std::lround(imageWidth)), int(std::lround(imageHeight))));
        if (photoTray && !previewPicture.IsNull())
            photoTray->SetPreparedThumbnail(i, previewPicture.GetUprightQImage());
    }
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("main page", watermarkingBatchMode ? 0 : 0.25, [page, assets, i] {
        // Only for the item that is still the one being prepared.
        if (page && page->pickedMediaAssets == assets && page->currPhotoIndex == i &&
            page->catalystAwaitingPhotoImportCompletion)
            page->NextPhoto3();
    });
}

std::pair<QString, QString> MainPanel::SplitItemTip(const QString& description)
{
    const qsizetype colon = std::max<qsizetype>(0, description.indexOf(QLatin1Char(':')));
    return {description.left(colon), description.mid(colon + 2)};
}

void MainPanel::NextPhoto3()
{
    LoadCurrentPhoto();
    catalystAwaitingPhotoImportCompletion = false;
    RefreshCatalystPhotoTray();
    if (!watermarkingBatchMode || gWatermarkLatestTask != 0) {
        // The tip names the item and tells its type, size and bytes. An item without a description
        // (not ready) gets none rather than an empty banner.
        const QString description = ShowsPhotoTips() && pickedMediaAssets
                                        ? pickedMediaAssets->GetDescription(currPhotoIndex)
                                        : QString();
        if (!description.isEmpty()) {
            const auto [line1, line2] = SplitItemTip(description);
            PresentInfoBanner(line1, line2, 0.5);
        }
        if (gWatermarkLatestTask == 2) ScheduleWatermarkLatestExport();
    }
    if (!watermarkingBatchMode) {
        KwUIProgressPage::Dismiss(false);
        UpdateUI();
    } else {
        CatalystRenderBatchItem();
    }
}

void MainPanel::ScheduleWatermarkLatestExport()
{
    // The newest library item, opened by the shortcut, is exported once it shows.
    gWatermarkLatestTask = 3;
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("main page", 0.3, [page] {
        if (page)
            page->ExportLatestWhenShown();
        else
            gWatermarkLatestTask = 0;
    });
}

void MainPanel::ExportLatestWhenShown()
{
    QPointer<MainPanel> page(this);
    // The canvas first finishes the picture it is rendering.
    if (canvasView->IsUpdatingImage()) {
        KwRunOnMainQueue("main page", 0.25, [page] {
            if (page) page->ExportLatestWhenShown();
        });
        return;
    }
    KwRunOnMainQueue("main page", 1.0, [page] {
        gWatermarkLatestTask = 0;
        if (!page) return;
        const KwFilePath path = page->PrepareExportedAssetPath();
        // On the counted export queue: the page's close stops the render and waits for it.
        page->OnExportQueue([page, path] {
            if (page)
                (void)page->RenderExport(path); // the render reports a failure in its own finishing step
            KwRunOnMainQueue("main page", 0, [page] {
                KwUIProgressPage::DismissAfter(0.1);
                // A page already closing (waiting for this render) draws nothing more.
                if (page && !page->IsClosing()) page->UpdateUI();
                if (gWatermarkAndInstagram.exchange(false)) ExportActivityProvider::PostToInstagram();
            });
        });
    });
}

void MainPanel::LoadCurrentPhoto()
{
    // A load asked for while one runs (a new preview frame of the video) follows it.
    if (loadingPhoto) {
        reloadPhotoWhenLoaded = true;
        return;
    }
    loadingPhoto = true;
    reloadPhotoWhenLoaded = false;
    const QString path = GetPreviewImageFilePath();
    const double start = KwGetReferenceTime();
    QPointer<MainPanel> page(this);
    // The canvas renders the preview on its own queue and calls back once it shows.
    canvasView->UpdateImageWithSourcePhotoPath(path, false, [page, start, path] {
        if (!page) return;
        page->loadingPhoto = false;
        if (page->reloadPhotoWhenLoaded) page->LoadCurrentPhoto();
        page->canvasView->ShowHide(true);
        if (page->catalystHasPendingPhotoTraySelection) {
            page->catalystHasPendingPhotoTraySelection = false;
            page->CatalystSelectPhotoTrayItem(page->catalystPendingPhotoTrayIndex);
        } else if (!page->watermarkingBatchMode) {
            page->trayShowingStatus_ =
                tr("Showing %1").arg(page->imageFileName.isEmpty() ? tr("photo") : page->imageFileName);
            page->CatalystSetPhotoTrayStatus(page->trayShowingStatus_, false);
        }
        KwPrint("[Ts+ Perf] LoadCurrentPhoto end: %.0f ms, canvasHidden=%d imagePath=%@",
                (KwGetReferenceTime() - start) * 1000, int(page->canvasView->isHidden()), path);
        if (QWidget* top = page->window()) top->setWindowTitle(PlatformBundle::DisplayName());
        page->CatalystRefreshInspectorForCurrentPhoto();
    });
}

void MainPanel::ShowImage(const KwImage& image)
{
    welcomeView->hide();
    CensorWatermarkLayer::ClearFaceDetectionCache();
    canvasView->SetImage(image);
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("main page", 0.2, [page] {
        if (!page) return;
        page->UpdateUI();
        page->CatalystRefreshInspectorForCurrentPhoto();
    });
}

void MainPanel::ShowVideoPreviewImage(const KwImage& image)
{
    if (image.IsNull() || imageFilePath.isEmpty()) return;
    // The preview file is replaced whole: a failed write leaves the earlier preview.
    if (!KwImageEncoder::SaveImage(image, KwFilePath(imageFilePath), 0.5f, KwStr(kUTTypeJPEG), nullptr,
                                   nullptr))
        return;
    LoadCurrentPhoto();
}

void MainPanel::ReportImportError()
{
    // During a batch an item that cannot be opened is one failed item; the batch goes on.
    if (watermarkingBatchMode && CatalystSkipUnreadableBatchItem()) return;
    // A batch that cannot go on ends its export run.
    if (watermarkingBatchMode.exchange(false)) EndExport();
    KwMediaAssets* assets = pickedMediaAssets;
    const int item = currPhotoIndex;
    const bool known = assets && item >= 0 && item < assets->GetNumberOfAssets();
    const QString name = known ? assets->GetAssetDictFileName(item) : QString();
    // One damaged item of several leaves the tray alone: it is taken out and named, and the next
    // item is opened in its place.
    if (known && assets->GetNumberOfAssets() > 1 && assets->RemoveImportedAssetAtIndex(item)) {
        catalystAwaitingPhotoImportCompletion = false;
        if (catalystHasPendingPhotoTraySelection) {
            if (catalystPendingPhotoTrayIndex == item)
                catalystHasPendingPhotoTraySelection = false;
            else if (catalystPendingPhotoTrayIndex > item)
                --catalystPendingPhotoTrayIndex;
        }
        ReportUnreadableItem(name);
        currPhotoIndex = std::min(item, assets->GetNumberOfAssets() - 1) - 1;
        NextPhoto();
        RefreshCatalystPhotoTray();
        return;
    }
    ClearAllPhotos();
    ShowImage(KwImage());
    UpdateUI();
    canvasView->ShowHide(true);
    canvasView->UpdateProgressWheel();
    KwUIProgressPage::Dismiss(true);
    ReportUnreadableItem(name);
}

void MainPanel::ReportUnreadableItem(const QString& name)
{
    // Items that fail one after the other are named together in one alert.
    if (!name.isEmpty()) unreadableItems_ << name;
    if (unreadableReportScheduled_) return;
    unreadableReportScheduled_ = true;
    QPointer<MainPanel> page(this);
    KwRunOnMainQueue("main page", 0.5, [page] {
        QStringList names;
        if (page) {
            names = std::exchange(page->unreadableItems_, {});
            page->unreadableReportScheduled_ = false;
        }
        QString message = KwLocalize(QStringLiteral("IMPORT > ERROR-02"));
        if (!names.isEmpty()) {
            for (QString& name : names) name = QStringLiteral("\u201C%1\u201D").arg(name);
            message = Localized("IMPORT > ERROR-03", names.join(QStringLiteral(", ")));
        }
        KwStatus::ReportToUser(KwStr(KwLocalize(QStringLiteral("IMPORT > ERROR-01"))), KwStr(message));
    });
}

// ---- Tray actions

void MainPanel::CatalystSelectPhotoTrayItem(int item)
{
    if (watermarkingBatchMode) return;
    if (!pickedMediaAssets || item < 0 || item >= pickedMediaAssets->GetNumberOfAssets()) return;
    if (catalystAwaitingPhotoImportCompletion || loadingPhoto) {
        // Chosen while an item loads: taken once it has.
        catalystHasPendingPhotoTraySelection = true;
        catalystPendingPhotoTrayIndex = item;
        CatalystSetPhotoTrayStatus(tr("Opening selected photo next…"), true);
        return;
    }
    if (item == currPhotoIndex) {
        const KwLayerRef& shown = canvasView->GetImageLayer();
        if (!shown || shown->GetContents().isNull()) LoadCurrentPhoto();
        return;
    }
    CatalystSetPhotoTrayStatus(
        tr("Opening %1…").arg(QFileInfo(pickedMediaAssets->GetAssetDictURL(item).path()).fileName()), true);
    catalystPreserveImportedAssetsDuringSwitch = true;
    currPhotoIndex = item - 1;
    NextPhoto();
    catalystPreserveImportedAssetsDuringSwitch = false;
    RefreshCatalystPhotoTray();
}

void MainPanel::CatalystRemovePhotoTrayItemAtIndex(int item)
{
    if (!pickedMediaAssets || item < 0 || item >= pickedMediaAssets->GetNumberOfAssets()) return;
    if (loadingPhoto || watermarkingBatchMode) return;
    if (pickedMediaAssets->GetNumberOfAssets() == 1) {
        ClearAllPhotos();
        UpdateUI();
        return;
    }
    const int current = currPhotoIndex;
    if (!pickedMediaAssets->RemoveImportedAssetAtIndex(item)) return;
    if (item == current) {
        // The next item (or the new last one) becomes current.
        catalystPreserveImportedAssetsDuringSwitch = true;
        currPhotoIndex = std::min(item, pickedMediaAssets->GetNumberOfAssets() - 1) - 1;
        NextPhoto();
        catalystPreserveImportedAssetsDuringSwitch = false;
    } else if (item < current) {
        currPhotoIndex = current - 1;
    }
    RefreshCatalystPhotoTray();
}
