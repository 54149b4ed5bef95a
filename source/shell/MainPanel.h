#pragma once

#include "appkit/KwPage.h"
#include "core/KwFilePath.h"
#include "core/KwGeometry.h"
#include "core/KwService.h"
#include "core/KwStatus.h"
#include "core/KwStr.h"
#include "model/ExportRun.h"
#include "shell/FileNamePattern.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class ActivationSaveThrottle;
class CanvasView;
class CatalystFileDropHandler;
struct CatalystBatchImportSink;
class CatalystPaneSplitter;
class CatalystPhotoTray;
class CatalystWatermarksSidebarHost;
class KwFilePath;
class KwNavPage;
class KwUIBadge;
class QAbstractButton;
class QMenu;
class QToolButton;
class KwAVMetadata;
class KwImage;
class KwImageMetadata;
class KwMediaAssets;
class KwMediaPickerDelegate;
class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class Watermark;
struct PhotoExportRequest;

// The page of the main window: the canvas (CanvasView) with the current photo, the welcome view when
// there is nothing to watermark, and the version labels. There is one per process (gMainPanel, set when it
// initialises). The rest of the system reads the current item and the editing state through its
// getters below and keeps no copy of its own.
class MainPanel : public KwPage
{
    Q_OBJECT

public:
    // The window's size rules: never smaller than the minimum; a window opened smaller than the
    // threshold grows to at least the opening size.
    static constexpr QSize kMinimumWindowSize{760, 560};
    static constexpr QSize kGrowThreshold{900, 640};
    static constexpr QSize kOpeningSize{1100, 760};
    // The size a window of this size takes when it opens on a screen whose available area (without
    // panels and docks) is available, frame being the room of the window's frame: a window smaller than
    // the threshold grows to the opening size, but no further than the screen allows; never below the
    // minimum.
    static QSize FirstWindowSize(QSize current, QSize available, QSize frame);
    // The refresh of the page hook runs at most once per this many seconds.
    static constexpr double kRefreshInterval = 0.25;
    // The temporary folder is trimmed to this many MB at start-up.
    static constexpr long long kTempLimitMB = 256;

    explicit MainPanel(QWidget* parent = nullptr);
    ~MainPanel() override;

    // ---- Life cycle
    void OnInitPage() override;
    void OnShowPage() override;
    void OnShowedPage() override;
    void OnUpdatePage() override;
    void WillChangeOrientation() override;
    void DidChangeOrientation() override;
    // The start-up of the application's model and canvas, once, from OnInitPage.
    void OnStartup();
    // The font catalogue with the custom-fonts folder of the shared data root.
    void InitFonts();
    // The window's size rules and title, once per window.
    void ApplyWindowDefaults();
    // The launch arguments, once per process.
    static void ParseLaunchArgs(const QStringList& arguments);
    static bool IsAutotestRequested();
    // True once the start-up's clean-up of temporary files has finished; imports wait for it.
    static bool IsStartupCleanupDone();

    // ---- Page services
    // Shows the canvas or the welcome view for the current item and lays the page out.
    void UpdateUI();
    // The number of UpdateUI runs (for the refresh throttle's tests).
    int GetUpdateCount() const { return updateCount_; }
    // Recolours the checkers backdrop behind the photo from the settings' brightness.
    void UpdateCheckersView();
    // Returns the page to its empty state: no current item.
    void Reset();
    // A file handed over from outside (launch argument, a second copy, the file manager). While an export
    // runs it waits until the export has ended, so the items being exported stay as they are.
    void OpenExternalImage(const QUrl& url);
    // Files handed over together (a launch's arguments, a second copy's): one set in their order, which
    // replaces the tray's as one file does; watermark packages go their own way. They wait for an export
    // as one file does.
    void OpenExternalImages(const QList<QUrl>& urls);
    // ---- Routing: every page the main page shows
    // Shows the page over the main page (pushed when it looks like a navigation page); answers it.
    KwPage* OpenPage(KwPage* page);
    // Makes the page of that name and shows it; null when no page of that name can be made.
    KwPage* OpenNamedPage(const QString& name);
    // Closes the media picker and every page above the main page, without animation.
    bool CloseAll();
    void OpenWatermarkListPage();
    // Makes the store's record of that id active and edited, and opens its editor.
    void OpenEditWatermarkPanel(Watermark* record);
    // The editor of the canvas's selected watermark (else the edited one), while the canvas is on top.
    void OpenEditWatermarkPanelByDoubleTap();
    // The font (18), position (19) or colour page (other types) of the edited watermark.
    void OpenWatermarkPropertyPanel(int32_t type);
    // The bar buttons: each plays the 'UIen' sound first.
    void OnImageInfoButton();
    void OnWatermarksButton();
    void OnEditWatermarkButton();
    void OnHelpButton();

    // ---- Watermark activation and editors
    // Runs after a record was made active or inactive (null: everything was deactivated): keeps the
    // single-active kinds single, tidies the active list (the canvas and the sidebar follow the store's
    // signals at once), saves the store (throttled), moves the canvas selection and the edited id, and
    // restacks the canvas for the new edited watermark. Main thread.
    void OnWatermarkActivated(Watermark* record);
    // The save scheduled by a burst of activations; runs now when one is pending (at quit).
    bool FlushDeferredStoreSave();
    ActivationSaveThrottle* GetActivationSaveThrottle() const { return activationSaves_; }
    // The main page follows the store's change signals (bottom bar, badges); called at start-up and by
    // every activation, so a new store is followed too.
    void SubscribeToStore();
    // The editor page's name for the record's kind (a pending position request wins once and is
    // cleared); empty for a kind without an editor.
    QString GetEditWatermarkPanelId(const Watermark* record);
    // Whether the editor page of the watermark the Edit Watermark button opens is in the application.
    bool CanOpenWatermarkEditor() const;
    // The page name for a property page type of the edited watermark.
    static QString GetWatermarkPropertyPanelId(int32_t type);

    // ---- Main page services (MainPanelServices.cpp)
    // Plays the feedback sound of the type (1: none) unless interface sounds are off; the same sound is
    // not played again within 0.26 s of its last play.
    void PlayFeedbackSound(int32_t type = 1);
    // The system sound of a feedback type; 0 for none.
    static int32_t GetFeedbackSoundId(int32_t type);
    // After a successful export: the survey, when the rating gate agrees and the user was not asked yet.
    void CustomerSatisfactionSurvey();
    void CatalystCustomerSatisfactionSurvey();
    // The support mail's address (configuration), empty when none is set.
    static QString GetCustomerSupportAddress();
    // The veil over the checkers for a brightness from -1 to 1: white above 0, else black, at
    // |brightness| x 0.88.
    static QColor GetCheckersVeilColor(float brightness);
    // The light pattern (the resources' "Checkers" image, null without one) or the dark one.
    static QImage GetCheckersPattern(bool dark);
    // Moves the checkers and the veil over the topmost presented page while a setting is adjusted, and
    // back.
    void RevealCheckersView(QWidget* view);
    void UnRevealCheckersView();
    QWidget* GetCheckersView() const { return checkersView; }
    QWidget* GetCheckersBrightnessView() const { return checkersBrightnessView; }
    // The canvas's clear button: clears the set, or skips the current item, after asking.
    void OnClearCanvasButton();
    QWidget* GetClearCanvasButton() const { return clearCanvasButton; }
    // The editors' calls around their edits: the canvas stays visible; revealing flashes the selected
    // watermark 0.3 s later.
    void RevealCanvas(QWidget* view, bool floatCell = true);
    void UnRevealCanvas() {}
    bool IsCanvasRevealed() const { return false; }
    // The preview button of a page never shows: it is hidden, taken off the page's tool bar and disabled.
    static void InitPreviewButton(QAction* item, QWidget* anotherOne = nullptr, KwPage* hostPage = nullptr);
    static void StripPreviewButtonFromToolbar(KwPage* hostPage, QAction* item);
    static void OnPreviewButtonDown();
    static void OnPreviewButtonUp();
    // A page without an opaque background gets the system background colour.
    static void ApplyCatalystOpaqueBackground(KwPage* page);

    // ---- Page skinning (MainPanelSkin.cpp): the application's skin rules, reached through the root
    // page's skin hooks. Main thread.
    using KwPage::OnSkinPage;
    // The skin fonts and fallback colours.
    static void OnInitSkin();
    // Dresses the page and its views with the named skin colours and fonts; only the outermost of nested
    // calls works.
    static void OnSkinPage(QWidget* page);
    // Centres the view vertically in its table cell; true when it placed it.
    static bool CenterViewInItsCell(QWidget* view);
    // Called for every view the pass styled (a place for a breakpoint).
    static void DebugSkinnedView(QWidget* view);
    // Initialisers for single views of a page.
    void InitViewAppearance(QWidget* view);
    void InitLabelView(QLabel* label);
    void InitButtonView(QAbstractButton* button);
    void InitTextFieldView(QLineEdit* field);
    void InitTextView(QWidget* textView);
    void InitImageView(QLabel* imageView);
    void InitTableView(QWidget* tableView);
    void InitRoundedView(QWidget* view);

    // ---- Import (MainPanelImport.cpp)
    // The "Add Photo or Video" chooser and its roads.
    void OnImportPhoto();
    void OnCatalystImportChooser();
    void OnPickImportFile();
    // The Files picker's choice: watermark packages are imported; only media files are imported in the
    // background and added to the tray; any other choice replaces the set.
    void OnPickedDocuments(const QList<QUrl>& urls);
    // ---- Watermark packages (MainPanelPackages.cpp)
    // Exports every active watermark into a package and offers it in a save dialog; a banner says why
    // when there is nothing to export or the package cannot be written.
    void OnExportWatermarksButton();
    // Exports the one watermark (the list's context menu) and offers it the same way.
    void ExportSingleWatermark(double id);
    // Opens a dialog for package files and imports the one chosen.
    void OnImportWatermarksButton();
    // Imports the package file with its sound and banner (and an alert naming the watermarks whose
    // picture did not come); true when the package was taken.
    [[nodiscard]] bool ImportWatermarkPackageFile(const QString& path);
    // Paste of an image, or of image files, from the clipboard.
    void OnPastePhoto();
    // The pasted picture, decoded: becomes the set; null tells the user that nothing could be pasted.
    void PastePicture(const QImage& image);
    // A batch import's set: becomes the set when there is none, else is appended to it.
    void CatalystImportPreparedAssets(const std::shared_ptr<KwMediaAssets>& assets);
    // The photo tray's status line.
    void CatalystSetPhotoTrayStatus(const QString& text, bool active);
    // Imports the files and folders in the background, as a drop would.
    void CatalystOpenUrls(const QList<QUrl>& urls);
    CatalystPhotoTray* GetPhotoTray() const { return photoTray; }
    // The photo-library pickers (photos, photos by their facts, one video); each hands its set to
    // OnMediaPicked.
    void OnPickOnePhoto();
    void OnPickMultiPhotos();
    void OnPickVideo();
    // Opens the newest item of the photo library for the watermark-latest shortcut; answers at once.
    bool OpenMostRecentMediaAsset();
    // The page's import button (the bottom bar's): the pickers opened from it are anchored there.
    QWidget* GetImportButton() const;
    CatalystFileDropHandler* GetFileDropHandler() const { return fileDropHandler; }

    // ---- Current-photo sequence (MainPanelImport.cpp)
    // Takes the set over (null: the import was cancelled or gave nothing) and makes its first item current.
    void OnMediaPicked(std::shared_ptr<KwMediaAssets> assets);
    // Makes the item after currPhotoIndex current; at the end of the set the page is reset.
    void NextPhoto();
    void NextPhoto2();
    // previewPicture: the item's preview picture made by its preparation (null: none).
    void NextPhotoIsReady(const KwImage& previewPicture);
    void NextPhoto3();
    // The two lines of an item's tip: its one-line description before the first ":" (none: empty),
    // then from two characters after it.
    static std::pair<QString, QString> SplitItemTip(const QString& description);
    // Loads the current item's picture into the canvas.
    void LoadCurrentPhoto();
    void ClearCurrPhoto();
    void ClearAllPhotos();
    // Puts a picture (null: none) on the canvas directly, over the welcome view.
    void ShowImage(const KwImage& image);
    // A still chosen for the current video (its information page) becomes the video's preview picture.
    void ShowVideoPreviewImage(const KwImage& image);
    // Resets the page after a failed preparation and tells the user.
    void ReportImportError();
    // Names an item that could not be read (none: unknown) in the import error, one alert for those that
    // fail close together.
    void ReportUnreadableItem(const QString& name);
    QStringList unreadableItems_;
    bool unreadableReportScheduled_ = false;
    // Tray actions: makes an item current (deferred while one is loading), removes one or all items.
    void CatalystSelectPhotoTrayItem(int item);
    void CatalystRemovePhotoTrayItemAtIndex(int item);
    void RefreshCatalystPhotoTray();
    bool catalystAwaitingPhotoImportCompletion = false;
    bool catalystPreserveImportedAssetsDuringSwitch = false;
    bool catalystHasPendingPhotoTraySelection = false;
    int catalystPendingPhotoTrayIndex = -1;
    int lastExportSuffix = 0;

    // ---- Exporting
    // Writes the watermarked current item to the prepared path (MainPanelWatermarkPhoto.cpp): a photo is
    // rendered at full size and encoded there, a video goes on to WatermarkVideo. Runs on the export
    // queue, one export at a time; false: the reason is in watermarkingStatus.
    bool WatermarkPhoto(const KwFilePath& path);
    // Writes the watermarked current video to the prepared path (MainPanelWatermarkVideo.cpp); reports
    // through watermarkingStatus only.
    bool WatermarkVideo(const KwFilePath& path);
    // An export runs (the program's one flag, ExportRun): from its command until its result has been
    // handed over.
    bool IsWatermarking() const { return ExportRun::IsRunning(); }
    // True once the page has begun to go: the running export stops at its next cancel check, queued
    // export tasks do nothing, and the page waits for them before it is freed (they use it).
    bool IsClosing() const { return closing_.load(); }
    // Export tasks of this page queued or running.
    int GetPendingExportTasks() const { return exportTasks_.load(); }
    // The export commands (MainPanelExporting.cpp), on the main thread: save to a file, copy to the
    // clipboard, share, the export chooser, save to the photo library, the batch over the whole tray (given
    // again during a batch: cancel it) and skipping the current item.
    void OnExportPhoto();
    void OnCatalystExportToFile();
    void OnCatalystCopyToClipboard();
    void OnCatalystShare();
    void OnCatalystExportChooser();
    void OnCatalystSaveToPhotos();
    void OnCatalystBatchProcessPhotos();
    void OnSkipPhoto();
    // The status of the running export: cleared at each export start, the first failure wins.
    KwStatus watermarkingStatus;
    // Set once the end of the running export has been reported.
    std::atomic<bool> watermarkingEndReported{false};
    // The last prepared export file.
    KwFilePath lastExportPath;

    // ---- The window's panes (MainPanelPanes.cpp): the sidebar with the Create and List tabs, the canvas
    // column, the inspector in which editor and information pages are docked. The dividers' widths and
    // the sidebar's visibility persist in the defaults.
    void InstallCatalystSidebar();
    bool CatalystSidebarIsInstalled() const;
    bool IsCatalystSidebarVisible() const { return sidebarVisible_; }
    void SetCatalystSidebarVisible(bool visible);
    void ToggleCatalystSidebar() { SetCatalystSidebarVisible(!sidebarVisible_); }
    void OnToggleWatermarksSidebar();
    void CatalystSidebarShowListTab();
    void CatalystSidebarShowCreateTab();
    CatalystWatermarksSidebarHost* GetCatalystSidebarHost() const { return sidebarHost_; }
    // Applies the panes' widths and visibility to the splitter, then lays out the bottom row.
    void LayoutCatalystPanes();
    // Keeps the canvas column wide enough for the bottom bar's buttons at their size, and the window's
    // minimum wide enough for the visible panes at their narrowest (never below kMinimumWindowSize).
    void UpdateCatalystMinimumSizes();
    double GetCatalystSidebarWidth() const { return sidebarWidth_; }
    double GetCatalystInspectorWidth() const { return inspectorWidth_; }
    CatalystPaneSplitter* GetCatalystPaneSplitter() const { return paneSplitter_; }
    void InstallCatalystInspector();
    KwNavPage* CatalystInspectorNav();
    bool IsCatalystInspectorVisible() const { return inspectorVisible_; }
    void SetCatalystInspectorVisible(bool visible);
    // True when a page of that name is shown in the inspector.
    bool CatalystShouldRouteToInspector(const QString& name) const;
    // Docks the page in the inspector (an editor or information page replaces the stack above the
    // placeholder, a picker is pushed onto it); false when it cannot be docked.
    bool DockCatalystDetailPageOntoInspector(KwPage* page);
    void OnCatalystInspectorStackChanged();
    // The docked page's Save or Done button: an editor commits and stays; a sub-page goes back one level.
    void OnCatalystInspectorDone();
    // The Close button and Escape: an editor commits, the inspector empties and hides.
    void OnCatalystInspectorClose();
    void ResetCatalystInspector();
    void CloseCatalystInspector();
    void ToggleCatalystInspector();
    // The watermark of the docked editor, else the edited one; null with the placeholder on top.
    Watermark* CatalystInspectorLiveWatermark();
    // The id of the record the docked editor is bound to; 0 without one.
    double DockedEditorWatermarkId();
    // The docked editor follows the edited watermark: when another watermark became the edited one, that
    // watermark's own editor replaces it; when none did, the docked one stays edited while it is active and
    // closes otherwise. Scheduled after every activation and change of the edited id.
    void InspectorFollowsEditedWatermark();
    void ScheduleInspectorFollow();
    void UpdateCatalystSunMoonIndex(int dark);
    void OnCatalystInspectorSunMoonToggle();
    // An information page in the inspector follows the new current item.
    void CatalystRefreshInspectorForCurrentPhoto();
    // The pane focus commands (Alt+1, Alt+2, Alt+3).
    void OnCatalystFocusSidebar();
    void OnCatalystFocusCanvas();
    void OnCatalystFocusInspector();
    KwPage* GetCatalystInspectorPlaceholder() const { return inspectorPlaceholder_; }

    // ---- Bottom bar, canvas toolbar and canvas chrome (MainPanelBottomBar.cpp, MainPanelCanvasChrome.cpp)
    // Enabling and badges of the bottom bar for the page's state, and the row's layout.
    void UpdateCanvasToolbar();
    void LayoutCatalystBottomChrome();
    // Re-applies the icons after the icon-size setting changed.
    void UpdateCatalystBottomBarButtonSizes();
    // Enables or disables a bar button (alpha 1 or 0.4); null does nothing.
    void SetCustomBottomBarButton(QAbstractButton* button, bool enabled);
    // The bar's buttons by their accessible name ("Export Options" ...), or null.
    QAbstractButton* GetCustomBottomBarButton(const QString& name) const;
    KwUIBadge* GetWatermarksBadge() const { return watermarksBadgeView; }
    KwUIBadge* GetExportBadge() const { return exportBadgeView; }
    KwUIBadge* GetAssetInfoWarnBadge() const { return assetInfoWarnBadge; }
    QWidget* GetCatalystBottomChrome() const { return catalystBottomChrome; }
    QWidget* GetCatalystBottomFooter() const { return catalystBottomFooter; }
    // Opens the folder of the last export to a file in the file manager.
    void OnCatalystRevealOutputFolder();
    // The bar's Delete Photos and Settings buttons: the media deleter, the preferences.
    void OnDeletePhotos();
    void OnCatalystOpenSettings();
    void BeginCatalystExportSavePicker() { catalystExportSavePickerActive = true; }
    // The canvas's context menu, made when it opens.
    QMenu* MakeCatalystCanvasContextMenu();
    // An export save picker is up.
    bool catalystExportSavePickerActive = false;
    // The info banner over the canvas: two lines that slide in after the delay and out 5.31 s later.
    void PresentInfoBanner(const QString& line1, const QString& line2, double delay);
    // Fits the banner's lines and width to the canvas area's width, centred over it (its height kept).
    void FitInfoBanner();
    void ResetInfoBanner();
    QWidget* GetInfoBanner() const { return infoView; }
    // The label over the canvas that names the current item; postpone hides it for a moment first.
    void UpdateCurrPhotoInfoLabel(bool postpone);
    QLabel* GetCurrPhotoInfoLabel() const { return currPhotoInfoLabel; }
    // The pin on the corner or edge the edited watermark is anchored to.
    void UpdatePinIcon(bool animate);
    void OnTouchPinIcon();
    QAbstractButton* GetPinIcon() const;
    // The filter's position mark at fractions of the photo, y counted from the bottom.
    void ShowFilterXYPosMark(float x, float y);
    void HideFilterXYPosMark();
    QWidget* GetFilterXYPosMark() const { return filterXYPosMark; }
    void ShowApplyingFilterIcon() {}
    void HideApplyingFilterIcon() {}
    // ---- Export commands and destinations (MainPanelExporting.cpp), main thread unless said otherwise
    // The working file of the next export in the current item's "Export" folder (the previous one
    // deleted); never fails.
    // keepPrevious: the previous export's working file stays (a batch item still rendering or saving it).
    // item: a photo of the set that is not current (a batch item), named in place of the current one.
    struct ExportItemFacts
    {
        int index = -1;
        KwGSize workingSize{0, 0}; // its size as the export draws it (an active crop's output size)
    };
    KwFilePath PrepareExportedAssetPath(bool keepPrevious = false, const ExportItemFacts* item = nullptr);
    // The file name an active export-options watermark's file-name pattern gives, for the type; empty
    // when there is no pattern or nothing usable is left of it.
    QString PatternedExportFileName(const KwStr& type, const ExportItemFacts* item = nullptr);
    // What a file-name pattern is expanded with: the current item's (or the given photo's) name, kind,
    // duration and size, now.
    FileNamePatternFacts GetFileNamePatternFacts(const ExportItemFacts* item = nullptr);
    void OnCatalystCopyToClipboard2();
    void OnCatalystShareRenderedMedia();
    void OnCatalystSaveToPhotos2();
    // The share menu that renders the file only when an entry is picked.
    void OnExportPhoto2();
    // Each runs the continuation, or asks first.
    void PreExportNoWatermarksWarning(std::function<void()> next);
    void PreExportBadVeilprintWarning(std::function<void()> next);
    void CatalystAuthorizeAndStartBatch();
    void CatalystStartBatchAtFirstPhoto(int attempt);
    void CatalystBeginBatchRender();
    // The batch's step for the current item (called again by the current-photo sequence for each item).
    void CatalystRenderBatchItem();
    void CatalystFinishCancelledBatch();
    // During a batch: the current item could not be opened; it counts as failed and the batch goes on.
    bool CatalystSkipUnreadableBatchItem();
    // The batch's photos render and save on worker threads: at most as many rendering at once as the
    // cores and a memory budget allow, saved in the items' order (a save whose turn has not come waits
    // without holding a worker), their ends reported on the main thread in that
    // order (BatchWork in MainPanelExporting.cpp). The photos after a dispatched one go to the workers
    // without being made current, each with the watermarks' snapshot taken once and its own facts read
    // from its file; the last item, and one that cannot be read so, is made current first.
    struct BatchWork;
    std::shared_ptr<BatchWork> batchWork_;
    enum class BatchDispatch
    {
        Dispatched, // handed to a worker; the next item is being made current
        Wait,       // the workers are full: asked again shortly
        OneAtATime, // this item takes the one-at-a-time road (a video, a hidden-text watermark, a test's
                    // render)
    };
    BatchDispatch CatalystDispatchBatchItem();
    // Hands the photos after the dispatched one to the workers while they have room (again as items end).
    void CatalystFeedBatch();
    // The request of the photo at index made from the batch's first request, with its own file, metadata,
    // size and texts, without making it current; false when it cannot be read so.
    bool CatalystTakeBatchItemRequest(int index, const PhotoExportRequest& base, PhotoExportRequest* request);
    void CatalystHandBatchItemToWorker(std::shared_ptr<const PhotoExportRequest> request,
                                       const KwFilePath& path, int index, int64_t bytes);
    // A worker's item has rendered and written its file (its batch, sequence number): its worker and its
    // memory are free for the next photo while its save waits for its turn.
    void CatalystBatchItemRendered(const BatchWork* from, int sequence);
    // A worker's item has ended (its batch, sequence number, item index, result and status).
    void CatalystBatchItemEnded(const BatchWork* from, int sequence, int index, bool ok,
                                const std::shared_ptr<const KwStatus>& status);
    // Reports the ends that have come, in the items' order.
    void CatalystReportBatchEnds();
    // Counts the batch item's end from watermarkingStatus; false when the batch ends with it (a cancel,
    // or a photo library that cannot be reached, reported here).
    bool CatalystCountBatchItem(int index);
    int CatalystBatchItemsInFlight() const;
    // The workers stop at their next band and save nothing more.
    void CatalystCancelBatchWorkers();
    void ReportNoPhotoLibraryAccess();
    void OnExportCompleted(bool success, const QString& activityType);
    // The end of an export to the photo library (once per export): next item, success or error alert.
    void WatermarkingComplete();
    void OnAlertButton(int button);
    // One alert from watermarkingStatus; the second form with a given title and message.
    void ReportWatermarkingError();
    void ReportWatermarkingError(const QString& title, const QString& message);
    std::atomic<bool> catalystBatchCancelRequested{false};
    double catalystBatchStartedAt = 0;
    // The folder of the last export to a file (remembered across runs).
    QUrl catalystLastOutputFolderUrl;
    // The batch's count of exported and failed items, and the first failure's text.
    int catalystBatchExported = 0, catalystBatchFailed = 0;
    // The failed items of the batch, each with why (the first kBatchFailuresNamed).
    static constexpr int kBatchFailuresNamed = 10;
    QStringList catalystBatchFailures;

    // ---- Photo export (MainPanelWatermarkPhoto.cpp)
    // Everything an export of the current photo needs, copied on the main thread (PhotoExportJob.h).
    PhotoExportRequest TakePhotoExportRequest();
    // The index of the item being exported (the current one).
    int32_t GetWatermarkedPhotoIndex() const { return currPhotoIndex; }
    // Ends an open unit of the export status as cancelled and dismisses the progress page; false.
    bool AbortWatermarkPhotoForCancel();
    // The end of an export to the photo folder is reported on the main thread after a pause. It reads
    // watermarkingStatus, which the next export's worker writes: a new export reports a pending end
    // first, on the main thread, before its worker begins. Main thread.
    void ReportPendingExportEnd();
    std::function<void()> pendingExportEnd_;
    // Hidden texts cannot be written into JPEG files in this build: reports that and answers false.
    [[nodiscard]] bool EncodeTextInJpegFile(const char* path, const Watermark* record);
    // The title and message of that report (the editing command prints them too).
    static QString HiddenTextRefusalTitle();
    static QString HiddenTextRefusalMessage();
    // Reads a hidden text back (the store's reader): false in this build.
    [[nodiscard]] bool DecodeTextFromJpegFile(const char* path, const char* password, char* decodedText,
                                              int decodedTextMaxSize);

    // ---- The current item (no item: nil, 0, -1, false)
    KwMediaAssets* GetPickedMediaAssets() const { return pickedMediaAssets; }
    // The size watermarks are laid out on: the item's size (else the canvas's), changed by an active
    // crop watermark and by the Instagram video limit.
    KwGSize GetImageSize();
    // The working size of a photo of the real size: an active crop's output size (main thread: the
    // store's crop; any thread with the crop record given, null for none).
    static KwGSize GetWorkingSizeOf(KwGSize realSize);
    static KwGSize GetWorkingSizeOf(KwGSize realSize, const Watermark* crop);
    float GetImageWidth() { return GetImageSize().width; }
    float GetImageHeight() { return GetImageSize().height; }
    // The item's pixel size, each side that is not above 0 replaced by the canvas's.
    KwGSize GetRealImageSize() const;
    KwStr GetImportedFileType() const;
    QString GetImageFileName() const { return imageFileName; }
    QString GetImageFileAltName() const { return imageFileAltName; }
    // The item's local file (a video's movie); "cache0.jpg" of the temporary folder without one.
    QString GetImageFilePath();
    // The file the canvas shows; "cache.jpg" of the temporary folder without one.
    QString GetPreviewImageFilePath();
    // The item's media type value (code and flags); the short description through description.
    int64_t GetMediaAssetType(QString* description = nullptr) const;
    double GetImageFileCreatedDate() const { return imageCreatedDate; }
    double GetImageFileModifiedDate() const { return imageModifiedDate; }
    int32_t GetImageFileSize() const { return imageFileSize; }
    int32_t GetImageOrientation() const { return imageOrientation; }
    // The item's metadata, owned by the page; an empty object without an item, never null.
    KwImageMetadata* GetImageMetadata();
    KwAVMetadata* GetVideoMetadata();
    bool DidPickVideo() const { return didPickVideo; }
    bool IsBatchWatermarking() const { return watermarkingBatchMode; }
    double GetVideoDuration() const { return videoDuration; }
    QUrl GetVideoUrl() const { return importedMovieUrl; }
    bool HasPhotoToWatermark() const;
    bool HasVideoToWatermark() const;
    bool HasMediaToWatermark() const { return HasPhotoToWatermark() || HasVideoToWatermark(); }
    // The number of active watermarks of the store, of every kind.
    int GetActiveWatermarkCount() const;
    // No page is pushed over the main page in its navigation stack.
    bool IsCanvasOnTop() const;
    // The watermark being edited, or null: the record of editedWatermarkId, else the canvas's selected
    // one.
    Watermark* GetEditedWatermark() const;
    // The canvas (gCanvasView once the page has started); never null after construction.
    CanvasView* GetCanvasView() const { return canvasView; }
    // True from the moment an item is made current until its first picture shows on the canvas: while
    // its preparation (facts, preview) runs on a worker and while the canvas renders its picture. The
    // item is not ready for the commands that act on it until then.
    bool IsLoadingPhoto() const { return loadingPhoto || catalystAwaitingPhotoImportCompletion; }

    // ---- Current-item state, written by the current-photo sequence on the main thread
    KwMediaAssets* pickedMediaAssets = nullptr;
    int32_t currPhotoIndex = -1;
    bool didPickVideo = false;
    QUrl importedMovieUrl;
    float imageWidth = 0, imageHeight = 0; // pixels
    QString imageFileName, imageFileAltName;
    QString imageFilePath0, imageFilePath;
    int32_t imageFileSize = 0;
    double imageCreatedDate = 0, imageModifiedDate = 0; // seconds since 2001
    int32_t imageOrientation = -1;
    bool loadingPhoto = false;
    bool reloadPhotoWhenLoaded = false; // the preview file changed while it was being loaded
    std::shared_ptr<KwImageMetadata> currPhotoMetadata;
    std::shared_ptr<KwAVMetadata> currVideoMetadata;
    double videoDuration = 0;
    std::atomic<bool> watermarkingBatchMode{false};
    std::atomic<bool> exportInstagramVideo{false}; // a video export for Instagram runs

    // ---- Editing state (plain values, no side effects)
    double editedWatermarkId = 0;
    bool creatingNewWatermark = false;
    int32_t watermarkPropertyPageType = 0; // 18 font, 19 position, other: a colour
    bool isExtensionMode = false;
    bool openPositionPanel = false;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildView();
    void BuildPhotoTray();
    // Batch imports report to the tray's status line and hand their set to CatalystImportPreparedAssets.
    CatalystBatchImportSink MakeImportSink();
    // The receiver of the photo-library pickers.
    KwMediaPickerDelegate* GetPickerDelegate();
    // The watermark-latest shortcut's export of the item just shown (shortcut state 2 → 3 → 0).
    void ScheduleWatermarkLatestExport();
    void ExportLatestWhenShown();
    // An item's creation date for the tray's sorting (seconds since 2001, 0 for none).
    double TrayItemDate(int item) const;
    std::shared_ptr<KwMediaPickerDelegate> pickerDelegate_;
    void ShowImportError(const QString& title, const QString& message);
    // The canvas and the welcome view fill the area; the version label sits at its bottom left.
    void LayOutCanvasArea();

    // ---- Watermark packages (MainPanelPackages.cpp)
    // Offers the package written into the temporary folder in a save dialog; the chosen place gets a copy.
    void OfferWatermarkPackage(const KwFilePath& package);

    // ---- Services (MainPanelServices.cpp)
    void BuildServiceViews();
    // The clear button shows over a photo or video (Reset fades it out).
    void UpdateClearCanvasButton();
    QWidget* checkersView = nullptr;           // the checkers behind the canvas
    QWidget* checkersBrightnessView = nullptr; // the veil over them
    QWidget* clearCanvasButton = nullptr;      // a QToolButton

    std::shared_ptr<KwMediaAssets> ownedAssets_; // the set pickedMediaAssets points at
    CatalystPhotoTray* photoTray = nullptr;
    CatalystFileDropHandler* fileDropHandler = nullptr;
    QWidget* canvasArea = nullptr;    // the backdrop that holds the canvas and the welcome view
    CanvasView* canvasView = nullptr; // the canvas, over the whole area
    QWidget* welcomeView = nullptr;   // shown when there is nothing to watermark
    QLabel* versionInfoLabel = nullptr;
    QLabel* versionInfoLabel2 = nullptr;
    ActivationSaveThrottle* activationSaves_ = nullptr;
    QPointer<QObject> subscribedStore_;    // the store whose signals the page follows
    QPointer<QWidget> windowWithDefaults_; // the window that received the size rules
    double lastRefreshTime_ = 0;
    int updateCount_ = 0;

    // ---- Panes (MainPanelPanes.cpp)
    void BuildPanes(QWidget* canvasColumnContent);
    void StorePaneWidths(int dividerIndex);
    void MakeCatalystPaneShortcuts();
    CatalystPaneSplitter* paneSplitter_ = nullptr;
    QWidget* sidebarContainer_ = nullptr;
    QWidget* canvasColumn_ = nullptr;
    QWidget* inspectorContainer_ = nullptr;
    CatalystWatermarksSidebarHost* sidebarHost_ = nullptr;
    KwNavPage* inspectorNav_ = nullptr;
    KwPage* inspectorPlaceholder_ = nullptr;
    QToolButton* sunMoonButton_ = nullptr;
    bool sidebarVisible_ = true, inspectorVisible_ = false;
    bool inspectorFollowPending_ = false;
    double sidebarWidth_ = 296, inspectorWidth_ = 420;
    bool applyingPaneSizes_ = false;

    // ---- Bottom bar and canvas chrome (MainPanelBottomBar.cpp, MainPanelCanvasChrome.cpp)
    void SetupCustomBottomBar();
    QToolButton* MakeCustomBottomBarButton(const char* icon, void (MainPanel::*action)(),
                                           const QString& label);
    void UpdateToolbarBadge(KwUIBadge* badge);
    QAbstractButton* GetCustomBottomBarButtonForBadge(const KwUIBadge* badge) const;
    void BuildCanvasChrome();
    void CheckInfoBanner();
    QWidget* catalystBottomChrome = nullptr; // the row
    QWidget* customBottomBar = nullptr;      // the bar in the row
    QWidget* customBottomBarStack = nullptr; // its eight buttons
    QWidget* catalystBottomFooter = nullptr; // the footer at the window's right edge
    bool customBottomBarReady = false;
    QToolButton *customBtnImport = nullptr, *customBtnDeletePhotos = nullptr, *customBtnPhotoInfo = nullptr,
                *customBtnWatermarks = nullptr, *customBtnEditWatermark = nullptr, *customBtnExport = nullptr,
                *customBtnCopy = nullptr, *customBtnOutputFolder = nullptr, *customBtnSettings = nullptr,
                *customBtnHelp = nullptr;
    KwUIBadge *watermarksBadgeView = nullptr, *exportBadgeView = nullptr, *assetInfoWarnBadge = nullptr;
    QWidget* infoView = nullptr;
    QLabel *infoTitleLabel = nullptr, *infoMessageLabel = nullptr;
    double infoBannerShowTime_ = 0;
    QLabel* currPhotoInfoLabel = nullptr;
    bool infoLabelPostponed_ = false;
    QToolButton* pinIcon = nullptr;
    double lastPinAnimationTime_ = 0;
    QWidget* filterXYPosMark = nullptr;
    std::mutex lazyLock_;                   // the lazily made paths and metadata objects
    std::atomic<uint64_t> exportTicket_{0}; // the export run this page's command holds (ExportRun); 0: none
    QList<QList<QUrl>> externalWaiting_;    // files from outside that wait for the export's end
    bool externalWaitScheduled_ = false;
    // The tray's "Showing …" text of the current item; it goes with the item.
    QString trayShowingStatus_;
    // An export runs, or a batch between its items: files from outside wait.
    bool ExportHoldsTheSet() const;
    void WaitToOpenExternalImages(const QList<QUrl>& urls);
    QString exportFailureLine_;               // the tray's line about the last export's failure, while shown
    std::atomic<int> exportSerial_{0};        // counts exports and batch items: late reports find their own
    std::atomic<bool> renderInFlight_{false}; // a batch item's render task has not returned yet
    std::atomic<bool> closing_{false};
    std::atomic<int> exportTasks_{0}; // export tasks queued or running, counted until their work is gone
    // Runs the work on the export queue (a background thread) while the page lives: the page's
    // destruction waits until the task has run, been skipped or been dropped.
    void OnExportQueue(std::function<void()> work);
    // Begins the export run (ExportRun) for this page's command; false when an export runs already.
    bool TryBeginExport();
    // Ends this page's run (a run that is over already: nothing) and lets the canvas's wheel go.
    void EndExport();
    void BeginExportState(int route);
    [[nodiscard]] bool RenderExport(const KwFilePath& path);
    // Renders to the prepared export path on the export queue, then calls done on the main queue while
    // the page lives.
    void RenderExportThen(std::function<void(bool ok)> done);
    // Takes the guard and starts the route's export; false (with the error sound) while another runs.
    bool StartExport(int route);
    // The two warnings, then the command.
    void AfterExportWarnings(void (MainPanel::*command)());
};

// The panes' metrics for the other parts of the window: the inspector's width while it shows (else 0),
// the bottom row's height and its symbols' size for the icon-size setting.
double MainPanel_CatalystInspectorInsetRight();
double MainPanel_CatalystBottomBarHeight();
double MainPanel_CatalystBottomBarSymbolSize();

// The render the export routes call for the page's current item (RenderExport): the photo render,
// MainPanel::WatermarkPhoto, by default. Called on the export queue. Tests install stand-ins.
using ExportRenderHook = bool (*)(MainPanel* page, const KwFilePath& path);
extern KwService<ExportRenderHook> gExportRender;

// Test seam of the video export: called on the export's thread before each frame is drawn (from 0), so
// a test can act while the export is certainly under way. Nothing by default.
using VideoExportFrameHook = void (*)(int frame);
extern KwService<VideoExportFrameHook> gVideoExportFrameHook;

// The main page; null until it initialises, never cleared.
extern MainPanel* gMainPanel;
// True while the clipboard route renders (the render then skips the photo library).
extern std::atomic<bool> gTSCopyToClipboardRender;
// Seconds since the reference date at which the main page began to initialise; 0 before.
extern double gCatalystStartupT0;
