#include "MainPanel.h"

#include "AppDelegate.h"
#include "AppSettingsPanel.h"
#include "CatalystAutotest.h"
#include "CatalystFileDropHandler.h"
#include "CatalystPaneSplitter.h"
#include "CatalystPhotoTray.h"
#include "CatalystWatermarksSidebarHost.h"
#include "ExportDestinations.h"
#include "HelpPanel.h"
#include "MainWindow.h"
#include "WatermarkActivation.h"
#include "WatermarkEditorPage.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwKeyboard.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "appkit/KwSkinFonts.h"
#include "canvas/CanvasGestures.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFileDir.h"
#include "core/KwFilePath.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwQtEdge.h"
#include "core/TsBuildManifest.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwSystemFonts.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaPicker.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"
#include "platform/PlatformBundle.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

TS_TU_BUILD_STAMP();

MainPanel* gMainPanel = nullptr;
double gCatalystStartupT0 = 0;

namespace {

std::atomic<bool> gStartupCleanupDone{false};

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

MainPanel::MainPanel(QWidget* parent) : KwPage(parent)
{
    setObjectName(QStringLiteral("MainPanel"));
    SetPageTitle(QString());
    BuildView();
    activationSaves_ = new ActivationSaveThrottle(
        [] {
            if (gWatermarkStore) gWatermarkStore->Save();
        },
        this);
}

MainPanel::~MainPanel()
{
    // An export task still queued or running uses the page: the running one is cancelled (the video
    // export stops at its next frame) and waited for, turning the event loop so that the main-thread
    // steps it waits on still run; queued ones do nothing.
    closing_ = true;
    CatalystCancelBatchWorkers();
    _KwAsyncYieldWhile([this] { return exportTasks_.load() > 0; });
    // Alerts still open over the page answer now, while the page is whole: closed with the page's own
    // children they would answer into a page that is half gone. A closing page starts nothing more.
    for (KwAlertPage* alert : findChildren<KwAlertPage*>()) delete alert;
    if (gMainPanel == this) gMainPanel = nullptr;
}

void MainPanel::BuildView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The canvas column between the sidebar and the inspector (MainPanelPanes.cpp).
    canvasArea = new QWidget(this);
    canvasArea->setObjectName(QStringLiteral("canvasArea"));
    canvasArea->setAutoFillBackground(true);
    BuildPanes(canvasArea);
    layout->addWidget(paneSplitter_, 1);
    canvasView = new CanvasView(canvasArea);
    canvasView->setObjectName(QStringLiteral("canvasView"));
    // Press, drag, pinch, wheel and arrow keys move, scale and turn the watermarks on the canvas.
    new CanvasGestures(canvasView);

    // The welcome view lies over the canvas while there is nothing to watermark, and hides it: the
    // active watermarks are not drawn over the welcome.
    welcomeView = new QWidget(canvasArea);
    welcomeView->setObjectName(QStringLiteral("welcomeView"));
    welcomeView->setAutoFillBackground(true);
    auto* welcomeLayout = new QVBoxLayout(welcomeView);
    auto* title = new QLabel(PlatformBundle::DisplayName(), welcomeView);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(tr("Drop photos or videos here to put your watermarks on them."), welcomeView);
    hint->setObjectName(QStringLiteral("welcomeHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    welcomeLayout->addStretch(1);
    welcomeLayout->addWidget(title);
    welcomeLayout->addWidget(hint);
    welcomeLayout->addStretch(1);

    versionInfoLabel = new QLabel(canvasArea);
    versionInfoLabel->setObjectName(QStringLiteral("versionInfoLabel"));
    versionInfoLabel2 = new QLabel(this);
    versionInfoLabel2->setObjectName(QStringLiteral("versionInfoLabel2"));
    versionInfoLabel2->hide();

    BuildServiceViews();
    BuildPhotoTray();
    layout->addWidget(photoTray->GetControlsFooter(), 0);
    layout->addWidget(photoTray, 0);
    SetupCustomBottomBar();
}

void MainPanel::resizeEvent(QResizeEvent* event)
{
    KwPage::resizeEvent(event);
    LayOutCanvasArea();
    LayoutCatalystPanes();
}

void MainPanel::LayOutCanvasArea()
{
    const QRect area(QPoint(0, 0), canvasArea->size());
    if (canvasView->geometry() != area) canvasView->setGeometry(area);
    welcomeView->setGeometry(area);
    // A banner that is up stays whole over the middle of the canvas when the canvas changes width.
    if (infoView && infoView->isVisible()) FitInfoBanner();
    if (versionInfoLabel->parentWidget() == canvasArea) {
        versionInfoLabel->adjustSize();
        versionInfoLabel->move(8, area.height() - versionInfoLabel->height() - 6);
        versionInfoLabel->raise();
    }
}

// ---- Life cycle

void MainPanel::OnInitPage()
{
    KwPage::OnInitPage();
    if (gMainPanel == this) return;
    gCatalystStartupT0 = Now();
    KwPrint("[Ts+ Perf] OnInitPage begin (t=0)");
#if defined(TESSARO_BUILD_STAMPS) && TESSARO_BUILD_STAMPS
    TsBuildManifest::Get().Log();
#endif
    gMainPanel = this;
    isExtensionMode = false;
    OnStartup();
}

void MainPanel::OnStartup()
{
    KW_ASSERT_MAIN_THREAD();
    OnInitSkin();
    // Progress panels dim the window under them and are built in code.
    KwUIProgressPage::SetDefaultAppearance(KwUIProgressPage::FLAG_BUILD_IN_CODE |
                                           KwUIProgressPage::FLAG_DIM_SCREEN);
    KwUIProgressPage::SetStoryboardId(QStringLiteral("KwProgressPanel"));
    InitFonts();
    AppDelegate::EnsureGlobalStores();
    // The folder of the last export to a file, remembered from the last run.
    if (const QString folder = ExportDestinations::GetLastOutputFolder(); !folder.isEmpty())
        catalystLastOutputFolderUrl = QUrl::fromLocalFile(folder + QLatin1Char('/'));

    // The canvas; from here on it follows the store's signals.
    canvasView->Init();

    UpdateCheckersView();
    const QString build = PlatformBundle::Version();
    versionInfoLabel->setText(QStringLiteral("v.%1/%2").arg(KwApp_GetVersion().GetQString(),
                                                            build.isEmpty() ? QStringLiteral("?") : build));
    QPalette palette = versionInfoLabel->palette();
    QColor text(Qt::white);
    text.setAlphaF(0.55f);
    palette.setColor(QPalette::WindowText, text);
    versionInfoLabel->setPalette(palette);
    versionInfoLabel->show();
    versionInfoLabel->adjustSize();
    versionInfoLabel->raise();
    versionInfoLabel2->setText(QStringLiteral(" v%1 ").arg(KwApp_GetVersion().GetQString()));

    Reset();
    // The canvas's first look at the store, and the page's own subscription.
    SubscribeToStore();
    canvasView->SyncWatermarks(false);
    // The watermark that was active last is activated again.
    if (gWatermarkStore && gWatermarkStore->activeWatermarkIds.numberOfItems > 0) {
        const KwArray<double>& active = gWatermarkStore->activeWatermarkIds;
        OnWatermarkActivated(gWatermarkStore->FindWatermark(active.items[active.numberOfItems - 1]));
    }

    // Temporary files of earlier runs go once per process. The imported copies of earlier runs go now,
    // before any import can start: some imports copy their files on the main thread, and a clean-up
    // running beside them would delete the copy just made. The trim of the temporary folder (oldest
    // first) runs on the import queue, so the queued imports copy their files only once it has finished.
    static std::atomic<bool> cleanupQueued{false};
    if (!cleanupQueued.exchange(true)) {
        KwMediaAssets::ClearTempDir(true);
        _KwAsyncCreateTask("MainPanel: clean temporary files", __FILE__, __LINE__,
                           MainPanel_CatalystImportQueue(), 0, false, true, [] {
                               KwFileCleanTempDir(kTempLimitMB);
                               gStartupCleanupDone = true;
                           });
    }
}

bool MainPanel::IsStartupCleanupDone()
{
    return gStartupCleanupDone;
}

void MainPanel::InitFonts()
{
    const KwFilePath folder = KwFilePath::GetAppGroupPath("Fonts/");
    gSystemFonts.Init(0, folder.GetQString().toUtf8().constData());
}

void MainPanel::OnShowPage()
{
    KwPage::OnShowPage();
    // The main page shows no navigation bar of its own.
    if (auto* stack = qobject_cast<KwNavPage*>(GetParentPage()); stack && stack->GetTopPage() == this)
        if (QWidget* bar = stack->GetBar()) bar->hide();
    ApplyWindowDefaults();
    UpdateUI();
}

void MainPanel::OnShowedPage()
{
    KwPage::OnShowedPage();
    ApplyWindowDefaults();
    UpdateUI();
    static bool logged = false;
    if (gCatalystStartupT0 > 0 && !logged) {
        logged = true;
        KwPrint("[Ts+ Perf] OnShowedPage — UI usable (%.0f ms since OnInitPage)",
                (Now() - gCatalystStartupT0) * 1000);
    }
    AppSettingsPanel::LoadAppSettings();
    ParseLaunchArgs(QCoreApplication::arguments());
    // The self-test run starts 2 s after the page was first shown.
    static bool autotestScheduled = false;
    if (gTSAutotestRequested && !autotestScheduled) {
        autotestScheduled = true;
        const QPointer<MainPanel> page(this);
        _KwAsyncCreateTask("MainPanel: self-test start", __FILE__, __LINE__, "MAIN-QUEUE", 2, false, true,
                           [page] {
                               if (page) MainPanel_StartCatalystAutotest(page);
                           });
    }
}

void MainPanel::OnUpdatePage()
{
    KwPage::OnUpdatePage();
    const double now = Now();
    if (lastRefreshTime_ > 0 && now - lastRefreshTime_ < kRefreshInterval) return;
    lastRefreshTime_ = now;
    UpdateUI();
}

void MainPanel::WillChangeOrientation()
{
    UpdateCheckersView();
    UpdateUI();
}

void MainPanel::DidChangeOrientation()
{
    UpdateUI();
    UpdateCheckersView();
}

QSize MainPanel::FirstWindowSize(QSize current, QSize available, QSize frame)
{
    if (current.width() >= kGrowThreshold.width() && current.height() >= kGrowThreshold.height())
        return current.expandedTo(kMinimumWindowSize);
    QSize size = current.expandedTo(kOpeningSize);
    if (available.isValid()) size = size.boundedTo((available - frame).expandedTo(current));
    return size.expandedTo(kMinimumWindowSize);
}

void MainPanel::ApplyWindowDefaults()
{
    QWidget* window = this->window();
    if (!window || window == this || windowWithDefaults_ == window) return;
    window->setMinimumSize(kMinimumWindowSize);
    window->setMaximumSize(100000, 100000);
    // The size and place the window had when it was last closed, when one was kept.
    if (auto* main = qobject_cast<MainWindow*>(window); main && main->RestoreKeptGeometry()) {
        const QString title = PlatformBundle::DisplayName();
        if (!title.isEmpty()) window->setWindowTitle(title);
        windowWithDefaults_ = window;
        UpdateCatalystMinimumSizes();
        return;
    }
    // The frame's room: known once the window manager has framed the window, else a title bar's worth.
    const QSize frame = window->isVisible() && window->frameGeometry().size() != window->size()
                            ? window->frameGeometry().size() - window->size()
                            : QSize(8, 40);
    const QScreen* screen = window->screen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize();
    const QSize size = FirstWindowSize(window->size(), available, frame);
    if (size != window->size()) window->resize(size);
    const QString title = PlatformBundle::DisplayName();
    if (!title.isEmpty()) window->setWindowTitle(title);
    windowWithDefaults_ = window;
    UpdateCatalystMinimumSizes();
}

void MainPanel::ParseLaunchArgs(const QStringList& arguments)
{
    static bool parsed = false;
    if (parsed) return;
    parsed = true;
    CatalystAutotestParseSwitches(arguments);
}

bool MainPanel::IsAutotestRequested()
{
    return gTSAutotestRequested;
}

// ---- Page services

void MainPanel::UpdateUI()
{
    ++updateCount_;
    canvasView->show();
    UpdateClearCanvasButton();
    const bool media = HasMediaToWatermark();
    welcomeView->setVisible(!media);
    if (media)
        welcomeView->lower();
    else
        welcomeView->raise();
    UpdateCurrPhotoInfoLabel(false);
    UpdatePinIcon(false);
    HideApplyingFilterIcon();
    LayOutCanvasArea();
    UpdateCanvasToolbar();
    // A "watermark latest" request opens the library's newest item a moment later.
    int requested = 1;
    if (gWatermarkLatestTask.compare_exchange_strong(requested, 2)) {
        QPointer<MainPanel> self(this);
        QTimer::singleShot(1300, this, [self] {
            if (self) self->OpenMostRecentMediaAsset();
        });
    }
}

// ---- Routing

KwPage* MainPanel::OpenPage(KwPage* page)
{
    KW_ASSERT_MAIN_THREAD();
    if (!page) return nullptr;
    KwApp_EndTextInput(nullptr);
    KwApp_EnableUIAnimations();
    KwApp_PresentPage(page, this);
    return page;
}

KwPage* MainPanel::OpenNamedPage(const QString& name)
{
    KwPage* page = KwApp_LoadPage(name);
    ApplyCatalystOpaqueBackground(page);
    if (!page) {
        KwPrint("[Ts+ FLOW] no page named %s", qPrintable(name));
        return nullptr;
    }
    // Editor, picker and information pages dock in the inspector; the list pages live in the sidebar.
    if (CatalystShouldRouteToInspector(name) && DockCatalystDetailPageOntoInspector(page)) return page;
    if (CatalystSidebarIsInstalled() &&
        (name == QLatin1String("WatermarksPage") || name == QLatin1String("NewWatermarkPage"))) {
        if (name == QLatin1String("NewWatermarkPage"))
            CatalystSidebarShowCreateTab();
        else
            CatalystSidebarShowListTab();
        KwApp_FreePage(page);
        return name == QLatin1String("NewWatermarkPage") ? sidebarHost_->GetCreatePage()
                                                         : sidebarHost_->GetListPage();
    }
    return OpenPage(page);
}

bool MainPanel::CloseAll()
{
    KwMediaPicker::Dismiss(false);
    KwApp_ClearPage(this);
    return true;
}

void MainPanel::OpenWatermarkListPage()
{
    InstallCatalystSidebar();
    if (!IsCatalystSidebarVisible()) SetCatalystSidebarVisible(true);
    CatalystSidebarShowListTab();
}

void MainPanel::OpenEditWatermarkPanel(Watermark* record)
{
    if (!record || !gWatermarkStore) return;
    const double id = record->id;
    // An editor still open on another watermark keeps what was typed into it.
    if (WatermarkEditorPage* editor = GetOpenWatermarkEditor())
        if (const Watermark* live = editor->LiveWatermark(); live && live->id != id)
            editor->CatalystCommitFieldEdits(false);
    Watermark* found = gWatermarkStore->FindWatermark(id);
    if (!found) return;
    editedWatermarkId = id;
    const QString name = GetEditWatermarkPanelId(found);
    creatingNewWatermark = false;
    gWatermarkStore->SetWatermarkActive(id, true);
    OnWatermarkActivated(gWatermarkStore->FindWatermark(id));
    if (Watermark* active = gWatermarkStore->FindWatermark(id)) {
        canvasView->SelectWatermark(active);
        canvasView->UpdateSelectedWatermark(true);
    }
    if (name.isEmpty()) return;
    if (WatermarkEditorPage* editor = AsWatermarkEditor(OpenNamedPage(name)))
        editor->CatalystBindExistingWatermarkId(id);
}

void MainPanel::OpenEditWatermarkPanelByDoubleTap()
{
    if (!IsCanvasOnTop()) return;
    Watermark* record = canvasView->GetSelectedWatermark();
    if (!record && editedWatermarkId != 0 && gWatermarkStore)
        record = gWatermarkStore->FindWatermark(editedWatermarkId);
    if (!record)
        if (WatermarkEditorPage* editor = GetOpenWatermarkEditor()) record = editor->LiveWatermark();
    if (record) OpenEditWatermarkPanel(record);
}

void MainPanel::OpenWatermarkPropertyPanel(int32_t type)
{
    Watermark* record = GetEditedWatermark();
    if (!record) return;
    editedWatermarkId = record->id;
    if (!record->selected) {
        gWatermarkStore->SetWatermarkActive(editedWatermarkId, true);
        OnWatermarkActivated(gWatermarkStore->FindWatermark(editedWatermarkId));
        record = FindStoredWatermark(editedWatermarkId);
        if (!record) return;
    }
    watermarkPropertyPageType = type;
    OpenNamedPage(GetWatermarkPropertyPanelId(type));
}

void MainPanel::OnImageInfoButton()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    CloseAll();
    OpenNamedPage(DidPickVideo() ? QStringLiteral("VideoInfoPanel") : QStringLiteral("ImageInfoPanel"));
}

void MainPanel::OnWatermarksButton()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    CloseAll();
    OpenWatermarkListPage();
}

void MainPanel::OnEditWatermarkButton()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    CloseAll();
    Watermark* record = GetEditedWatermark();
    if (!record && gWatermarkStore && gWatermarkStore->activeWatermarkIds.numberOfItems > 0) {
        const KwArray<double>& active = gWatermarkStore->activeWatermarkIds;
        record = gWatermarkStore->FindWatermark(active.items[active.numberOfItems - 1]);
    }
    if (record)
        OpenEditWatermarkPanel(record);
    else
        OpenWatermarkListPage();
}

void MainPanel::OnHelpButton()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    HelpPanel::Open();
}

// ---- The current item

KwGSize MainPanel::GetRealImageSize() const
{
    const QSize canvas = canvasView ? canvasView->size() : QSize();
    return KwGSize{imageWidth > 0 ? imageWidth : float(canvas.width()),
                   imageHeight > 0 ? imageHeight : float(canvas.height())};
}

KwGSize MainPanel::GetImageSize()
{
    KwGSize size = GetWorkingSizeOf(GetRealImageSize());
    if (exportInstagramVideo && std::max(size.width, size.height) > 960 && size.height > 0) {
        const float ratio = size.width / size.height;
        size = ratio > 1 ? KwGSize{960, 960 / ratio} : KwGSize{960 * ratio, 960};
    }
    return size;
}

KwGSize MainPanel::GetWorkingSizeOf(KwGSize size)
{
    return GetWorkingSizeOf(
        size, gWatermarkStore ? gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::Crop) : nullptr);
}

KwGSize MainPanel::GetWorkingSizeOf(KwGSize size, const Watermark* crop)
{
    if (crop) {
        if (crop->sizeMode != 0) {
            size = KwGSize{crop->imageWidth, crop->imageHeight};
        } else {
            const float c = crop->imageWidth;
            const float side = (c < size.width || c < size.height) ? c : std::max(size.width, size.height);
            size = KwGSize{side, side};
        }
    }
    return size;
}

KwStr MainPanel::GetImportedFileType() const
{
    if (!pickedMediaAssets || currPhotoIndex < 0) return KwStr();
    return pickedMediaAssets->GetTypeUTI(currPhotoIndex);
}

QString MainPanel::GetImageFilePath()
{
    if (didPickVideo && importedMovieUrl.isValid())
        return QUrl(importedMovieUrl).adjusted(QUrl::NormalizePathSegments).toLocalFile();
    const std::lock_guard<std::mutex> lock(lazyLock_);
    if (imageFilePath0.isEmpty()) imageFilePath0 = KwFilePath::GetTempPath("cache0.jpg").GetQString();
    return imageFilePath0;
}

QString MainPanel::GetPreviewImageFilePath()
{
    const std::lock_guard<std::mutex> lock(lazyLock_);
    if (imageFilePath.isEmpty()) imageFilePath = KwFilePath::GetTempPath("cache.jpg").GetQString();
    return imageFilePath;
}

int64_t MainPanel::GetMediaAssetType(QString* description) const
{
    if (description) *description = QString();
    if (!pickedMediaAssets || currPhotoIndex < 0) return 0;
    if (description) *description = pickedMediaAssets->GetShortDescription(currPhotoIndex);
    return pickedMediaAssets->GetType(currPhotoIndex).ToInt64();
}

KwImageMetadata* MainPanel::GetImageMetadata()
{
    const std::lock_guard<std::mutex> lock(lazyLock_);
    if (!currPhotoMetadata) currPhotoMetadata = std::make_shared<KwImageMetadata>();
    return currPhotoMetadata.get();
}

KwAVMetadata* MainPanel::GetVideoMetadata()
{
    const std::lock_guard<std::mutex> lock(lazyLock_);
    if (!currVideoMetadata) currVideoMetadata = std::make_shared<KwAVMetadata>();
    return currVideoMetadata.get();
}

bool MainPanel::HasPhotoToWatermark() const
{
    return !didPickVideo && pickedMediaAssets && !pickedMediaAssets->IsEmpty() &&
           currPhotoIndex < pickedMediaAssets->GetNumberOfAssets();
}

bool MainPanel::HasVideoToWatermark() const
{
    return didPickVideo && !importedMovieUrl.isEmpty();
}

int MainPanel::GetActiveWatermarkCount() const
{
    if (!gWatermarkStore) return 0;
    int count = 0;
    for (const Watermark& record : gWatermarkStore->watermarks)
        if (record.selected) ++count;
    return count;
}

bool MainPanel::IsCanvasOnTop() const
{
    const auto* stack = qobject_cast<const KwNavPage*>(GetParentPage());
    return !stack || stack->GetTopPage() == this;
}

Watermark* MainPanel::GetEditedWatermark() const
{
    if (!gWatermarkStore) return nullptr;
    if (editedWatermarkId != 0)
        if (Watermark* record = gWatermarkStore->FindWatermark(editedWatermarkId)) return record;
    // The open editor's watermark becomes the edited one.
    if (WatermarkEditorPage* editor = GetOpenWatermarkEditor())
        if (Watermark* live = editor->LiveWatermark()) {
            const_cast<MainPanel*>(this)->editedWatermarkId = live->id;
            return live;
        }
    return canvasView ? canvasView->GetSelectedWatermark() : nullptr;
}

// ---- Watermark activation and editors

void MainPanel::OnWatermarkActivated(Watermark* record)
{
    KW_ASSERT_MAIN_THREAD();
    if (!gWatermarkStore) return;
    SubscribeToStore();
    WatermarkStore& store = *gWatermarkStore;
    // The record is found again by id after the store's lists change.
    const double id = record ? record->id : 0;
    const bool fullRedraw = WatermarkActivation::ForcesFullRedraw(record);
    // The canvas and the sidebar follow each of the store's changes as it is made.
    if (WatermarkActivation::Apply(store, record)) activationSaves_->Changed();
    record = id != 0 ? store.FindWatermark(id) : nullptr;

    double selectId = 0;
    if (id == 0) {
        canvasView->SelectWatermark(nullptr);
        // A deactivation elsewhere leaves the watermark of the docked editor the edited one.
        const double docked = DockedEditorWatermarkId();
        const Watermark* own = docked != 0 ? store.FindWatermark(docked) : nullptr;
        editedWatermarkId = own && own->selected ? docked : 0;
    } else if (record && record->selected) {
        if (!WatermarkActivation::IsNeverCanvasSelected(record->type)) {
            canvasView->SelectWatermark(record);
            selectId = id;
        }
        editedWatermarkId = id;
    }
    const Watermark* edited = editedWatermarkId != 0 ? store.FindWatermark(editedWatermarkId) : nullptr;
    if ((!edited || !edited->selected) && store.activeWatermarkIds.numberOfItems > 0)
        editedWatermarkId = store.activeWatermarkIds.items[store.activeWatermarkIds.numberOfItems - 1];

    // The edited watermark stacks on top (a rule of the canvas over the page's edited id, not the
    // store's), and crop, filter and cover re-render the photo.
    canvasView->SyncWatermarks(fullRedraw);
    Watermark* selected = selectId != 0 ? store.FindWatermark(selectId) : nullptr;
    if (selected && selected->selected) canvasView->SelectWatermark(selected);
    UpdateUI();
    ScheduleInspectorFollow();
}

void MainPanel::SubscribeToStore()
{
    KW_ASSERT_MAIN_THREAD();
    if (!gWatermarkStore || subscribedStore_ == gWatermarkStore) return;
    if (subscribedStore_) disconnect(subscribedStore_, nullptr, this, nullptr);
    // The sidebar's list follows the same store (it may have been made before the store).
    if (sidebarHost_) sidebarHost_->RefreshList();
    WatermarkStore* store = gWatermarkStore;
    subscribedStore_ = store;
    // The bottom bar's enabling and badges count the store's records and active ones.
    const auto refresh = [this] {
        KwRunAtQtEdge("MainPanel: store changed", [this] { UpdateCanvasToolbar(); });
    };
    connect(store, &WatermarkStore::WatermarkAdded, this, refresh);
    connect(store, &WatermarkStore::WatermarkRemoved, this, refresh);
    connect(store, &WatermarkStore::WatermarkChanged, this, refresh);
    connect(store, &WatermarkStore::ActiveSetChanged, this, refresh);
    connect(store, &WatermarkStore::WatermarksReset, this, refresh);
}

bool MainPanel::FlushDeferredStoreSave()
{
    return activationSaves_->FlushDeferred();
}

namespace {

// The editor page of each watermark kind (kinds 1 to 14).
const char* const kEditorPages[] = {
    "TextWatermarkPanel",     "ArcTextWatermarkPanel",  "ImageWatermarkPanel",     "VectorWatermarkPanel",
    "BorderWatermarkPanel",   "QRCodeWatermarkPanel",   "SignatureWatermarkPage",  "HiddenTextWatermarkPanel",
    "MetadataWatermarkPanel", "ExportOpsWatermarkPage", "PhotoCropWatermarkPanel", "FilterWatermarkPage",
    "LinesWatermarkPage",     "CensorWatermarkPage"};

QString EditorPageOfKind(int32_t type)
{
    return type >= 1 && type <= 14 ? QString::fromLatin1(kEditorPages[type - 1]) : QString();
}

} // namespace

bool MainPanel::CanOpenWatermarkEditor() const
{
    // The watermark the Edit Watermark button opens: the edited one, else the last active one.
    const Watermark* record = GetEditedWatermark();
    if (!record && gWatermarkStore && gWatermarkStore->activeWatermarkIds.numberOfItems > 0) {
        const KwArray<double>& active = gWatermarkStore->activeWatermarkIds;
        record = gWatermarkStore->FindWatermark(active.items[active.numberOfItems - 1]);
    }
    // Without one the button opens the watermark list, which is always there.
    return !record || KwApp_IsPageRegistered(EditorPageOfKind(record->type));
}

QString MainPanel::GetEditWatermarkPanelId(const Watermark* record)
{
    if (openPositionPanel) {
        openPositionPanel = false;
        return QStringLiteral("PositionPanel");
    }
    return record ? EditorPageOfKind(record->type) : QString();
}

QString MainPanel::GetWatermarkPropertyPanelId(int32_t type)
{
    if (type == 18) return QStringLiteral("PickFontPanel");
    if (type == 19) return QStringLiteral("PositionPanel");
    return QStringLiteral("PickColorPanel");
}
