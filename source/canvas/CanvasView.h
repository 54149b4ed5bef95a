#pragma once

#include "CanvasOutlineView.h"
#include "CanvasWatermark.h"

#include "appkit/KwActivityIndicator.h"

#include "appkit/KwLayerView.h"
#include "core/KwArray.h"
#include "core/KwGeometry.h"
#include "imaging/KwImage.h"

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct CanvasPhotoRenderState;
class CanvasGestures;
class KwAsyncQueue;
struct StillPhotoSnapshot;
class Watermark;

// The canvas: the current photo (the image layer) with one layer per displayed watermark on top of it,
// in a fixed stacking order. One instance, gCanvasView, made by the main page, which calls Init once and
// then drives it. The canvas refers to watermarks by id and looks each record up in gWatermarkStore
// every time; the layer list, the selection and the layers change on the main thread only.
//
// Stacking, bottom to top: tiled watermarks, borders, lines, the other pictures, arc texts and covers,
// texts, and the edited watermark on top; within a group the order of the store's active-id list, which
// every sort rewrites in the list's order.
class CanvasView : public KwLayerView
{
    Q_OBJECT

public:
    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;

    // One-time set-up by the main page: hidden, transparent, the image layer at the back.
    void Init();

    // ---- The layer list and the store
    // The canvas follows the store's change signals (subscribed by Init and by every sync, so a new
    // store is followed too): records added, removed, activated or restacked and loads sync the list; a
    // changed record is laid out and its picture loaded again. Nothing looks at the store on a timer.
    // Brings the list in step with the store's active watermarks (see the .cpp); force re-renders the
    // photo and refreshes the main page even when nothing changed. Postponed by 1 s while tiles build.
    void SyncWatermarks(bool force = false);
    // A forced sync, then every entry laid out and its picture loaded again.
    void ReloadWatermarks();
    // Creates the entry of a displayed watermark on top of the list (nothing when it has one already).
    void AddWatermark(double id);
    // Removes the first entry with the id and its layers.
    void RemoveWatermark(double id);
    // Puts the entry's visible layer (its tiles layer when tiled) on top of the canvas's layers.
    void AddWatermarkLayer(CanvasWatermark& entry);
    // Restores the stacking order and rewrites the store's active-id list in it.
    void SortCanvasWatermarks();
    // Removes every entry and syncs again.
    void RestoreAfterMemoryWarning();

    const std::vector<CanvasWatermark>& GetCanvasWatermarks() const { return canvasWatermarks; }
    // The first entry with the id, or null. Entry pointers are valid until the list next changes.
    CanvasWatermark* GetCanvasWatermark(double id);
    // The selected entry; the edited watermark's when none is selected; else the lowest; null when empty.
    CanvasWatermark* GetSelectedCanvasWatermark();
    // The selected record, repairing the selection (and the edited id) when it points at nothing usable.
    Watermark* GetSelectedWatermark();
    // The selected record and its layer's frame; null without a selection.
    Watermark* GetSelectedWatermarkFrame(QRectF* frame);

    // ---- Selection
    // Makes the record the selected and edited watermark (null, kinds 8 to 12 and covers: no selection).
    void SelectWatermark(Watermark* record);
    // Shows, refreshes or removes the entry's selection outline (shown only while a drag runs).
    void UpdateWatermarkSelectionLayer(CanvasWatermark& entry);
    void FlashWatermark(CanvasWatermark& entry);
    void FlashSelectedWatermark();

    // ---- Showing and hiding
    void ShowHide(bool show);
    bool IsVisible() const;
    // Hides or shows every watermark's layers (showing also lays them out and reloads their pictures).
    void ShowHideWatermarks(bool show);
    bool IsOutOfMemory() const { return isOutOfMemory; }
    bool IsTracking() const { return tracking != 0; }
    // Start (true) or end the tracking of a drag of the selected watermark (position only or not), as the
    // editors' sliders do; ending it lays every watermark out again. Through the canvas's gestures.
    void SetTracking(bool on, bool positionOnly = false);
    // True when the selected watermark is position-locked: the gesture in progress stops and, while one
    // tracks, the refusal is shown. Through the canvas's gestures.
    bool OnProtectLockedWatermark();
    // The gestures that follow this canvas's input (made here when none were attached yet).
    CanvasGestures& GetGestures();

    // A picture of one watermark as the canvas draws it, at the screen scale; null for a missing record,
    // an empty layer and kinds 8 to 11. Turns the event loop until its picture has arrived.
    QImage CreateWatermarkPreviewImage(double id, float width, float height);

    // ---- Layout (CanvasViewLayout.cpp)
    // Lays the entry out: size, position, rotation, flips, opacity, shadow; reloads pictures that follow
    // the layout. Nothing for null, a missing record or kinds 8 to 12.
    void UpdateWatermark(CanvasWatermark* entry);
    void UpdateWatermark(CanvasWatermark* entry, bool dirtyImage);
    // Lays the selected entry out on the next main-queue turn (requests in a row become few layouts).
    void UpdateSelectedWatermark();
    // The same, then at once UpdateWatermark(selected, dirtyImage).
    void UpdateSelectedWatermark(bool dirtyImage);
    void UpdateSelectedWatermarkImage();
    void UpdateAllWatermarks();
    void UpdateWatermarkLayerBasics(CanvasWatermark& entry);
    float CalcWatermarkShadowSize(const CanvasWatermark* entry) const;
    // Keeps a text watermark's font size in range for the working image.
    void ConstrainWatermark(Watermark* record) const;
    float GetTextArcAutoRadius();
    // Switches the pins of a dragged watermark that came near the other edge.
    void AutoPinWatermark(Watermark* record);
    void AutoPinSelectedWatermark();
    // Where the selected watermark's top-left corner may lie (its centre stays on the image), in canvas
    // points or as fractions of the image.
    QRectF GetSelectedWatermarkSafePositionRange(bool fractions);
    // The selected watermark's position as fractions from the left and top edges, whatever its pins.
    QPointF GetWatermarkPosInLogicalUnits();
    void SetWatermarkPosInLogicalUnits(const QPointF& point);
    // Turns the selected record's position from pixels into fractions.
    void ToggleWatermarkPosMetrics();
    float GetLogicalUnitScaleFactor() const;
    // The image rectangle the layout works in: the image layer's frame, or the working image while an
    // export render runs.
    QRectF GetImageRect() const;

    // ---- Pictures and tiles (CanvasViewPictures.cpp)
    // Requests the entry's picture on "Load watermark images" (text kinds: rebuilds their tiles).
    void UpdateWatermarkImage(CanvasWatermark* entry);
    void EndUpdatingWatermarkImage(double id);
    // True while a layout, picture or tiles of any watermark is being produced.
    static bool DoWatermarksLoadStill();
    void UpdateTiledWatermark(CanvasWatermark* entry);
    void UpdateTiledWatermark0(double id);
    // True when the id's tiles may be built now (one build runs and one waits at most).
    bool BeginUpdatingTiledWatermark(double id);
    void EndUpdatingTiledWatermark(double id);
    // Makes the clip-art catalogue ready.
    static void AssureClipArtStoreLoaded();

    // The hand-over of work done on the picture-loading queue (main thread): a picture for the layer that
    // asked for it, the tile cell of a tiled watermark.
    void ApplyPicture(double id, const KwLayer* layer, quint64 generation, const QImage& picture);
    void ApplyTiles(double id, const KwLayer* tilesLayer, const QRectF& target, const QImage& cell);
    // A number no other canvas of the process has: work handed back from the queue finds its canvas by it.
    quint64 GetSerial() const { return serial; }

    // ---- The photo (CanvasViewPhoto.cpp)
    const KwLayerRef& GetImageLayer() const { return imageLayer; }
    // Queues a re-render of the photo on "Canvas filter": the file at the path (empty: the main page's
    // current preview file) through the photo pass, at the canvas's size, then shown. At most one render
    // runs and one waits; a newer request replaces the waiting one. animated: 0.15 s later (sliders).
    // done runs on the main thread once a picture of the request (or of a newer one) is shown.
    void UpdateImageWithSourcePhotoPath(const QString& path, bool animated,
                                        std::function<void()> done = nullptr);
    void UpdateImage(bool animated);
    void UpdateImage() { UpdateImage(false); }
    // A picture of the file at the path already decoded (upright, reduced, of a photo of photoPixels
    // upright), which the renders of that file use in place of decoding it again while it covers the
    // canvas; null forgets it. Main thread.
    void SetDecodedPhoto(const QString& path, const KwImage& picture, QSize photoPixels = QSize());
    // True while a re-render is pending or running.
    bool IsUpdatingImage() const;
    // Shows a prepared photo (null: none) fitted into the canvas size at the preview scale, and lays the
    // canvas out. path: the file it shows (a later render of another file may show that file's EXIF
    // thumbnail first). Main thread.
    void SetImage(const KwImage& image, const QString& path = QString());
    // Shows a picture as it is, re-synchronises the watermarks and shows the canvas once their pictures
    // have arrived. Main thread.
    void ShowImage(const KwImage& image);
    // The picture the canvas shows; null without one.
    QImage GetImage() const;
    // The canvas rectangle a photo is prepared for: the window (gScreenWidth x gScreenHeight) inside
    // frameOffsets, below the status bar.
    QRectF GetCanvasSize();
    // Places the photo inside the canvas's frame with the picture's proportions and lays every watermark
    // out again.
    void Layout();
    // The rectangle of the widget the photo is fitted into.
    QRectF GetCanvasFrame() const;
    // A copy of what the photo pass needs of the store and the current item (main thread).
    StillPhotoSnapshot TakePhotoSnapshot();

    // ---- The busy indicator (CanvasViewPhoto.cpp)
    void ShowProgressWheel(bool show);
    // Shows the indicator 0.5 s after the canvas became busy, hides it 1.05 s after it stopped. Any
    // thread.
    void UpdateProgressWheel();
    // An export of the window begins (the indicator shows at once) or has done its part (the indicator
    // goes once nothing else keeps the canvas busy; the export run itself counts, ExportRun).
    void SetCatalystExportBusy(bool busy);
    // A photo loads, pictures or tiles are made, an export runs or the photo re-renders.
    bool IsAppBusy() const;
    KwActivityIndicator* GetProgressWheel() const { return progressWheel; }
    QWidget* GetProgressWheelView() const { return progressWheelView; }
    CanvasOutlineView* GetOutlineView() const { return outlineView; }

    // Pixels per point of pictures: the screen scale with the retina preview, 1 without or while
    // exporting.
    float GetContentsScale() const;

    // ---- State (the names of the fields are those the gestures and the renderers use)
    float frameOffsets[4] = {0, 0, 0, 0};
    double selectedWatermarkId = 0;
    float scale0 = 0, angle0 = 0, arcRadius0 = 0;
    bool panning = false;
    QPointF panDelta;
    bool didFlash = false;
    double doubleTapTime = 3.4028234663852886e38;
    int32_t tracking = 0;
    bool trackingPositionOnly = false;
    bool lockOnScaling = false, lockOnRotating = false;
    bool isDirty = false;
    bool isInHiding = false;
    bool isOutOfMemory = false;
    KwAsyncQueue* asyncLoadQueue = nullptr;         // "Load watermark images"
    KwAsyncQueue* asyncUpdateCanvasQueue = nullptr; // "Canvas filter"

    // While set, a new entry stays off screen, unselected and unflashed (preview pictures).
    static inline bool showCanvasWatermarkOnScreen = false;

private:
    int IndexOf(double id) const;
    void DetachEntry(CanvasWatermark& entry, const CanvasWatermark* keep = nullptr);
    int CompareEntries(const CanvasWatermark& p, const CanvasWatermark& q) const;
    Watermark* FindRecord(double id) const;
    bool IsDisplayedRecord(const Watermark& record) const;
    void ApplyInspectorLiveRule(Watermark* record) const;
    // Layout steps.
    // The watermark's shadow (its colour, no offset) on a layer, or none.
    static void SetWatermarkShadow(KwLayer& layer, bool on, const Watermark& record, float radius);
    QRectF BorderRectInsideCrop(const QRectF& imageRect) const;
    void SchedulePictureLoad(double id);
    // The store's signals.
    void SubscribeToStore();
    void SyncWatermarksOnce(bool force);
    void WriteActiveIds(const KwArray<double>& ids);
    void OnStoreListChanged();
    void OnStoreWatermarkChanged(double id);

    // The photo display's own widgets and the hand-over of a rendered picture.
    void InitPhotoDisplay();
    void PlaceProgressWheel();
    void CheckProgressWheel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<CanvasWatermark> canvasWatermarks;
    // The position of each id's first entry in canvasWatermarks, checked at every use; every change of
    // the list other than an entry added at its end marks it stale (EntriesChanged), and it is made
    // again at the next look-up: a look-up is constant time however many entries there are.
    mutable std::unordered_map<double, size_t> entryIndex_;
    mutable bool entryIndexStale_ = true;
    void EntriesChanged() { entryIndexStale_ = true; }
    KwLayerRef imageLayer;
    // The pending photo re-renders and the capture of the newest request, shared with the render task.
    std::shared_ptr<CanvasPhotoRenderState> photoRender;
    QPointer<CanvasOutlineView> outlineView;
    QPointer<KwActivityIndicator> progressWheel;
    QPointer<QWidget> progressWheelView; // the indicator's rounded backdrop
    QRectF lastCanvasFrame;
    QString shownPhotoPath;       // the file of the shown picture
    QString decodedPhotoPath;     // the file of decodedPhoto
    KwImage decodedPhoto;         // a reduced picture of that file, decoded already
    QSize decodedPhotoPixels;     // the size of that file's whole photo, upright
    double sharpenedForWidth = 0; // the photo's width on the canvas when a sharper picture was last asked
    quint64 serial = 0;
    bool syncPending = false;
    bool syncForced = false;
    QPointer<QObject> subscribedStore; // the store whose signals the canvas follows
    mutable int ownStoreChanges = 0;   // inside the canvas's own store call: its signals are not followed
    int syncDepth = 0;                 // inside a sync
    bool resyncWanted = false;         // a change of another's arrived during a sync
    bool updateSelectedPending = false;
    // While a reload syncs: the ids whose picture was asked for (a new entry asks as it is laid out).
    std::unordered_set<double>* picturesAsked = nullptr;
    bool wheelShowCheckPending = false; // a delayed check that may show the busy indicator is waiting
    bool wheelHideCheckPending = false; // a delayed check that may hide it is waiting
};

// The one canvas of the process (null before it is made and after it is destroyed).
extern CanvasView* gCanvasView;
