// The canvas's photo: the re-render on "Canvas filter", showing a picture, the placement of the photo
// inside the canvas, the dashed outline and the busy indicator.
#include "CanvasView.h"

#include "CanvasEyeDropper.h"
#include "CanvasMainPage.h"
#include "CanvasPendingIds.h"
#include "CanvasPhotoDisplay.h"
#include "CanvasShownPhoto.h"
#include "FaceScanNotifier.h"
#include "StillPhotoRenderer.h"

#include "appkit/KwAnimationTimer.h"
#include "appkit/KwApp.h"
#include "appkit/KwAppAnimation.h"
#include "appkit/KwMessageDialog.h"
#include "appkit/KwViewProps.h"
#include "core/KwAsyncQueue.h"
#include "core/KwMainThread.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "model/ExportRun.h"
#include "model/WatermarkServices.h"
#include "model/WatermarkStore.h"

#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

// What a re-render request captured on the main thread. A newer request replaces the waiting capture
// and takes over its completions, so the newest request is the one rendered and no completion is lost.
struct PhotoRenderCapture
{
    QString path; // the file to render
    StillPhotoSnapshot snapshot;
    QSize box;             // the canvas in pixels
    float scale = 1;       // pixels per point of the picture
    bool newPhoto = false; // another file than the one shown: its EXIF thumbnail may show first
    KwImage decoded;       // the file's picture decoded already (null: none)
    QSize decodedOf;       // the size of the whole photo it was decoded from, upright
    std::vector<std::function<void()>> done;
};

struct CanvasPhotoRenderState
{
    CanvasRenderRequests requests;
    std::mutex lock;
    std::optional<PhotoRenderCapture> waiting;
};

namespace {

// A check of the busy indicator is pending.
std::atomic<bool> updatingTheWheel{false};

constexpr double kFrameTolerance = 1.3113022e-6;
constexpr double kWheelSide = 57 * 1.74; // the indicator grown by 10 points a side, then scaled

void OnMain(double delay, std::function<void()> work)
{
    _KwAsyncCreateTask("Canvas photo", __FILE__, __LINE__, "MAIN-QUEUE", delay, false, true, std::move(work));
}

CanvasView* CanvasOf(quint64 serial)
{
    return gCanvasView && gCanvasView->GetSerial() == serial ? gCanvasView : nullptr;
}

bool Differ(const QRectF& a, const QRectF& b)
{
    return std::fabs(a.x() - b.x()) >= kFrameTolerance || std::fabs(a.y() - b.y()) >= kFrameTolerance ||
           std::fabs(a.width() - b.width()) >= kFrameTolerance ||
           std::fabs(a.height() - b.height()) >= kFrameTolerance;
}

// The busy indicator's backdrop: black at 0.12 with corners of radius 12, under a white glow.
class WheelBackdrop : public QWidget
{
public:
    explicit WheelBackdrop(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("canvasProgressWheel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        painter.setPen(QPen(QColor(255, 255, 255, 90), 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 14, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 31));
        painter.drawRoundedRect(box, 12 * 1.74, 12 * 1.74);
    }
};

// The render task on "Canvas filter": the capture of the newest request through the photo pass.
void RenderPhoto(const std::shared_ptr<CanvasPhotoRenderState>& state, quint64 serial)
{
    const auto wheel = [serial] {
        OnMain(0, [serial] {
            if (CanvasView* canvas = CanvasOf(serial)) canvas->UpdateProgressWheel();
        });
    };
    // A newer request waits behind this one: it does the work.
    if (!state->requests.BeginTask()) return wheel();
    std::optional<PhotoRenderCapture> capture;
    {
        const std::lock_guard<std::mutex> guard(state->lock);
        capture.swap(state->waiting);
    }
    // Nothing to render without a capture, or without a main page that names a file.
    if (!capture || capture->path.isEmpty()) {
        std::vector<std::function<void()>> done;
        if (capture) done = std::move(capture->done);
        if (!done.empty())
            OnMain(0, [done] {
                for (const auto& work : done) work();
            });
        state->requests.EndTask();
        return wheel();
    }
    const QString path = capture->path;
    const float scale = capture->scale;
    // The file's picture decoded already serves when it covers the canvas: the file is then read only
    // for the faces of covers.
    KwBitmap photo;
    const bool given = !capture->decoded.IsNull() &&
                       CanvasPhotoDisplay::LoadDecodedPreview(capture->decoded, capture->decodedOf,
                                                              capture->box, scale, photo);
    capture->decoded = KwImage();
    const std::vector<PhotoRedaction> burnedIn = capture->snapshot.BurnedInCovers();
    const bool facesWanted = std::any_of(burnedIn.begin(), burnedIn.end(),
                                         [](const PhotoRedaction& cover) { return cover.placement != 0; });
    QByteArray bytes;
    const bool read = (given && !facesWanted) || KwImageDecoder::ReadFile(path, &bytes);

    // Covers on faces cover the faces of the whole photo, found as its export finds them: the preview's
    // own smaller picture would miss the small ones.
    if (read && facesWanted && !bytes.isEmpty())
        capture->snapshot.wholePhotoFaces = std::make_shared<const FaceScanResult>(
            StillPhotoRenderer::WholePhotoFaces(capture->snapshot, bytes, path));

    // A new photo without covers to burn in shows its EXIF thumbnail first, while the photo decodes.
    if (!given && read && capture->newPhoto && burnedIn.empty()) {
        const QImage thumbnail = CanvasPhotoDisplay::DecodeExifThumbnail(bytes);
        KwBitmap small;
        StillPhotoResult result;
        if (!thumbnail.isNull() &&
            small.Load(KwImage(thumbnail, scale),
                       KwGSize{float(thumbnail.width() / scale), float(thumbnail.height() / scale)},
                       BITMAP_ARGB32 | (scale == 1 ? BITMAP_SCALE_1 : 0)) &&
            StillPhotoRenderer::PreparePhoto(capture->snapshot, small, true, false, scale, &result)) {
            const QImage picture = small.GetUIImage().GetUprightQImage();
            std::vector<std::function<void()>> done = std::move(capture->done);
            capture->done.clear();
            OnMain(0, [serial, picture, scale, done] {
                // (Shown for no file: the photo's own picture follows.)
                if (CanvasView* canvas = CanvasOf(serial)) canvas->SetImage(KwImage(picture, scale));
                for (const auto& work : done) work();
            });
        }
    }

    const bool decoded =
        given || (read && CanvasPhotoDisplay::DecodePreview(bytes, capture->box, scale, photo));
    bytes = QByteArray();
    StillPhotoResult result;
    QImage picture;
    if (StillPhotoRenderer::PreparePhoto(capture->snapshot, photo, read && decoded, false, scale, &result))
        picture = photo.GetUIImage().GetUprightQImage();
    photo.Free();
    const int64_t faces = result.faceScanCount;
    const bool outOfMemory = result.outOfMemory;
    std::vector<std::function<void()>> done = std::move(capture->done);
    const float shownScale = decoded ? scale : 1;
    OnMain(0, [serial, picture, shownScale, path, faces, outOfMemory, done] {
        if (CanvasView* canvas = CanvasOf(serial)) {
            canvas->isOutOfMemory = outOfMemory;
            canvas->SetImage(KwImage(picture, shownScale), path);
        }
        // The cover panel hears how many faces the scan found, while the photo is still current.
        if (faces != -1 && !path.isEmpty() && path == GetCanvasMainPage().GetPreviewImageFilePath())
            FaceScanNotifier::Instance().Post(QVariant(qlonglong(faces)));
        for (const auto& work : done) work();
    });
    state->requests.EndTask();
    wheel();
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Set-up

void CanvasView::InitPhotoDisplay()
{
    if (!photoRender) photoRender = std::make_shared<CanvasPhotoRenderState>();
    if (outlineView) return;
    // The outline and the indicator lie over the canvas in its parent, so they show while it is hidden.
    QWidget* host = parentWidget() ? parentWidget() : this;
    outlineView = new CanvasOutlineView(host);
    outlineView->setObjectName(QStringLiteral("canvasOutline"));
    progressWheelView = new WheelBackdrop(host);
    progressWheelView->resize(int(std::lround(kWheelSide)), int(std::lround(kWheelSide)));
    progressWheel = new KwActivityIndicator(progressWheelView);
    progressWheel->resize(int(std::lround(37 * 1.74)), int(std::lround(37 * 1.74)));
    progressWheel->move((progressWheelView->width() - progressWheel->width()) / 2,
                        (progressWheelView->height() - progressWheel->height()) / 2);
    KwViewProps::SetAlpha(progressWheelView, 0);
    progressWheelView->hide();
    PlaceProgressWheel();
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    KwLayerView::resizeEvent(event);
    if (isDirty)
        Layout();
    else
        PlaceProgressWheel();
}

// ---------------------------------------------------------------------------------------------------
// Re-rendering

bool CanvasView::IsUpdatingImage() const
{
    return photoRender && photoRender->requests.Pending() > 0;
}

StillPhotoSnapshot CanvasView::TakePhotoSnapshot()
{
    KW_ASSERT_MAIN_THREAD();
    StillPhotoSnapshot snapshot;
    if (gWatermarkStore)
        for (const Watermark& record : gWatermarkStore->watermarks)
            if (record.selected) snapshot.records.push_back(record);
    for (const CanvasWatermark& entry : canvasWatermarks) snapshot.stackingIds.push_back(entry.watermarkId);
    WatermarkServices& services = GetWatermarkServices();
    snapshot.workingSize = KwGSize{services.GetImageWidth(), services.GetImageHeight()};
    const QRectF canvas = GetCanvasSize();
    snapshot.canvasSize = KwGSize{float(canvas.width()), float(canvas.height())};
    snapshot.isVideo = GetCanvasMainPage().DidPickVideo();
    return snapshot;
}

void CanvasView::UpdateImage(bool animated)
{
    UpdateImageWithSourcePhotoPath(QString(), animated);
}

void CanvasView::UpdateImageWithSourcePhotoPath(const QString& path, bool animated,
                                                std::function<void()> done)
{
    KW_ASSERT_MAIN_THREAD();
    if (!photoRender) photoRender = std::make_shared<CanvasPhotoRenderState>();
    PhotoRenderCapture capture;
    capture.path = path.isEmpty() ? GetCanvasMainPage().GetPreviewImageFilePath() : path;
    capture.snapshot = TakePhotoSnapshot();
    capture.scale = GetContentsScale();
    const QRectF canvas = GetCanvasSize();
    capture.box = QSize(std::max(1, int(std::ceil(canvas.width() * capture.scale))),
                        std::max(1, int(std::ceil(canvas.height() * capture.scale))));
    // The preview works at the canvas's size: the working size (a crop's frame) fitted into it.
    KwGSize working = capture.snapshot.workingSize;
    if (working.w >= 1 && working.h >= 1) {
        const double factor = std::min({1.0, canvas.width() / working.w, canvas.height() / working.h});
        capture.snapshot.workingSize = KwGSize{float(working.w * factor), float(working.h * factor)};
    }
    capture.newPhoto = capture.path != shownPhotoPath;
    if (!decodedPhoto.IsNull() && capture.path == decodedPhotoPath) {
        capture.decoded = decodedPhoto;
        capture.decodedOf = decodedPhotoPixels;
    }
    if (done) capture.done.push_back(std::move(done));

    const bool queued = photoRender->requests.Request();
    {
        const std::lock_guard<std::mutex> guard(photoRender->lock);
        if (photoRender->waiting) {
            std::vector<std::function<void()>>& earlier = photoRender->waiting->done;
            capture.done.insert(capture.done.begin(), earlier.begin(), earlier.end());
        }
        photoRender->waiting = std::move(capture);
    }
    UpdateProgressWheel();
    // Two renders are pending: the waiting one renders this capture.
    if (!queued) return;
    const std::shared_ptr<CanvasPhotoRenderState> state = photoRender;
    const quint64 canvasSerial = serial;
    _KwAsyncCreateTask("Canvas filter", __FILE__, __LINE__, asyncUpdateCanvasQueue, animated ? 0.15 : 0,
                       false, true, [state, canvasSerial] { RenderPhoto(state, canvasSerial); });
}

// ---------------------------------------------------------------------------------------------------
// Showing

void CanvasView::SetDecodedPhoto(const QString& path, const KwImage& picture, QSize photoPixels)
{
    KW_ASSERT_MAIN_THREAD();
    const bool known = !picture.IsNull() && !photoPixels.isEmpty();
    decodedPhotoPath = known ? path : QString();
    decodedPhoto = known ? picture : KwImage();
    decodedPhotoPixels = known ? photoPixels : QSize();
}

QRectF CanvasView::GetCanvasSize()
{
    CanvasPhotoDisplay::EnsureFrameOffsets(frameOffsets);
    QSizeF screen(gScreenWidth.load(), gScreenHeight.load());
    // Before the window is known: the canvas's own size.
    if (!(screen.width() > 0 && screen.height() > 0)) screen = QSizeF(size());
    const QRectF rect = CanvasPhotoDisplay::CanvasRect(frameOffsets, screen, gStatusBarHeight.load());
    return QRectF(rect.topLeft(), QSizeF(std::max(1.0, rect.width()), std::max(1.0, rect.height())));
}

QRectF CanvasView::GetCanvasFrame() const
{
    return CanvasPhotoDisplay::CanvasFrame(QSizeF(size()));
}

QImage CanvasView::GetImage() const
{
    return imageLayer ? imageLayer->GetContents() : QImage();
}

void CanvasView::SetImage(const KwImage& image, const QString& path)
{
    KW_ASSERT_MAIN_THREAD();
    QImage picture;
    float scale = GetContentsScale();
    if (!image.IsNull()) {
        // At most the canvas's size in preview pixels, never enlarged.
        const QRectF canvas = GetCanvasSize();
        const KwGSize box{float(canvas.width()), float(canvas.height())};
        const KwGSize size = image.GetSize();
        KwImage shown = image;
        if (size.w > box.w + 0.5f || size.h > box.h + 0.5f || image.GetScale() != scale) {
            const KwImage fitted = KwBitmap::NewFitImage(
                image, box,
                BITMAP_FIT_SHRINK | BITMAP_ARGB32 | BITMAP_HIGH_QUALITY | (scale == 1 ? BITMAP_SCALE_1 : 0));
            if (!fitted.IsNull()) shown = fitted;
        }
        picture = shown.GetUprightQImage();
        scale = shown.GetScale();
    }
    // The picture of another file leaves the canvas: its decoded picture goes with it.
    if (image.IsNull()) SetDecodedPhoto(QString(), KwImage());
    imageLayer->SetContentsScale(scale);
    imageLayer->SetContents(picture);
    CanvasShownPhoto_Set(picture);
    if (path != shownPhotoPath) sharpenedForWidth = 0;
    shownPhotoPath = picture.isNull() ? QString() : path;
    isDirty = true;
    Layout();
    UpdateProgressWheel();
    if (picture.isNull()) return;
    imageLayer->SetHidden(false);
    imageLayer->SetOpacity(1);
    KwViewProps::SetAlpha(this, 1);
    setVisible(true);
}

void CanvasView::ShowImage(const KwImage& image)
{
    KW_ASSERT_MAIN_THREAD();
    const QImage picture = image.IsNull() ? QImage() : image.GetUprightQImage();
    imageLayer->SetContentsScale(image.IsNull() ? GetContentsScale() : image.GetScale());
    imageLayer->SetContents(picture);
    imageLayer->SetHidden(picture.isNull());
    CanvasShownPhoto_Set(picture);
    shownPhotoPath = QString();
    Layout();
    SyncWatermarks(true);
    if (picture.isNull()) return;
    // The canvas shows once the watermarks' pictures have arrived; the wait keeps the main thread free.
    const quint64 canvasSerial = serial;
    _KwAsyncCreateTask("ShowImage", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true, [canvasSerial] {
        _KwAsyncYieldWhile([] { return CanvasView::DoWatermarksLoadStill(); });
        OnMain(0, [canvasSerial] {
            if (CanvasView* canvas = CanvasOf(canvasSerial)) canvas->ShowHide(true);
        });
    });
}

void CanvasView::Layout()
{
    KW_ASSERT_MAIN_THREAD();
    if (width() <= 0 || height() <= 0) return;
    const QRectF frame = GetCanvasFrame();
    const bool moved = Differ(frame, lastCanvasFrame);
    lastCanvasFrame = frame;
    if (!moved && !isDirty) return;

    // The photo fitted into the frame and centred, with the picture's own proportions.
    const QImage picture = imageLayer->GetContents();
    const bool hasPicture = !picture.isNull();
    WatermarkServices& services = GetWatermarkServices();
    QSizeF photo(services.GetImageWidth(), services.GetImageHeight());
    if (hasPicture && !(photo.width() > 0 && photo.height() > 0)) photo = QSizeF(picture.size());
    const double aspect = hasPicture ? double(picture.width()) / picture.height() : 0;
    QRectF rect = CanvasPhotoDisplay::ImageViewFrame(photo, frame.size(), hasPicture, aspect);
    rect.translate(frame.topLeft());
    imageLayer->SetHidden(!hasPicture);
    imageLayer->SetBackgroundColor(QColor());
    imageLayer->SetFrame(rect);
    // A canvas grown well beyond the picture's pixels gets a sharper one (once per growth).
    if (hasPicture && !shownPhotoPath.isEmpty() &&
        rect.width() * GetContentsScale() > picture.width() * 1.1 && rect.width() > sharpenedForWidth * 1.1) {
        sharpenedForWidth = rect.width();
        UpdateImage(true);
    }

    // Every watermark again, where its record places it: the pass moves no record (only the user's drag
    // keeps a watermark's centre on the photo), so the canvas shows what an export draws.
    const bool savedPositionOnly = trackingPositionOnly;
    trackingPositionOnly = false;
    for (size_t i = 0; i < canvasWatermarks.size(); ++i) {
        const double id = canvasWatermarks[i].watermarkId;
        UpdateWatermark(GetCanvasWatermark(id));
        UpdateWatermarkImage(GetCanvasWatermark(id));
    }
    trackingPositionOnly = savedPositionOnly;
    UpdateAllWatermarks();

    if (outlineView) outlineView->Layout(this, rect, !IsVisible());
    PlaceProgressWheel();
    GetCanvasMainPage().UpdatePinIcon(false);
    update();
}

// ---------------------------------------------------------------------------------------------------
// The busy indicator

void CanvasView::PlaceProgressWheel()
{
    if (!progressWheelView) return;
    QRectF frame = GetCanvasFrame();
    QWidget* host = progressWheelView->parentWidget();
    if (host && host != this) frame.translate(QPointF(mapTo(host, QPoint(0, 0))));
    const QSize side = progressWheelView->size();
    progressWheelView->move(int(std::lround(frame.center().x() - side.width() / 2.0)),
                            int(std::lround(frame.center().y() - side.height() / 2.0)));
}

void CanvasView::ShowProgressWheel(bool show)
{
    if (!progressWheel) return;
    progressWheel->StartAnimating();
    const quint64 canvasSerial = serial;
    OnMain(0, [canvasSerial, show] {
        CanvasView* canvas = CanvasOf(canvasSerial);
        QWidget* wheel = canvas ? canvas->progressWheelView.data() : nullptr;
        if (!wheel) return;
        canvas->PlaceProgressWheel();
        wheel->raise();
        if (show) {
            if (!wheel->isHidden()) return;
            KwApp_CancelViewAnimation(wheel, nullptr);
            KwViewProps::SetAlpha(wheel, 0);
            wheel->show();
            KwApp_AnimateViewFadeTo(wheel, 0.5, 1, nullptr);
        } else if (!wheel->isHidden()) {
            KwApp_CancelViewAnimation(wheel, nullptr);
            KwApp_AnimateViewFadeTo(wheel, 0.5, 0, [](QWidget* view, bool finished) {
                if (view && finished) view->hide();
            });
        }
    });
}

void CanvasView::UpdateProgressWheel()
{
    if (updatingTheWheel.exchange(true)) return;
    const quint64 canvasSerial = serial;
    OnMain(0, [canvasSerial] {
        if (CanvasView* canvas = CanvasOf(canvasSerial)) canvas->CheckProgressWheel();
        updatingTheWheel = false;
    });
}

void CanvasView::CheckProgressWheel()
{
    QWidget* wheel = progressWheelView;
    if (!wheel) return;
    if (KwApp_GetMessageBoxView()) {
        KwApp_CancelViewAnimation(wheel, nullptr);
        wheel->hide();
        return;
    }
    const quint64 canvasSerial = serial;
    // Never over the eyedropper's magnifying glass.
    // Both delays run on the animation clock, as the wheel's fades do.
    // One delayed check of each kind waits at a time: each looks at the state as it is when it runs, and
    // every change of the state asks for a check again (thousands of records laid out at once make one).
    if (IsAppBusy() && !IsTracking() && !GetCanvasEyeDropper().IsInEyeDropperMode()) {
        if (std::exchange(wheelShowCheckPending, true)) return;
        KwAnimationTimer::SingleShot(500, this, [canvasSerial] {
            CanvasView* canvas = CanvasOf(canvasSerial);
            if (!canvas) return;
            canvas->wheelShowCheckPending = false;
            if (canvas->IsAppBusy() && canvas->progressWheelView && canvas->progressWheelView->isHidden())
                canvas->ShowProgressWheel(true);
        });
    } else {
        if (std::exchange(wheelHideCheckPending, true)) return;
        KwAnimationTimer::SingleShot(1050, this, [canvasSerial] {
            CanvasView* canvas = CanvasOf(canvasSerial);
            if (!canvas) return;
            canvas->wheelHideCheckPending = false;
            if (!canvas->IsAppBusy() && canvas->progressWheelView && !canvas->progressWheelView->isHidden())
                canvas->ShowProgressWheel(false);
        });
    }
}

void CanvasView::SetCatalystExportBusy(bool busy)
{
    UpdateProgressWheel();
    if (busy) ShowProgressWheel(true);
}

bool CanvasView::IsAppBusy() const
{
    return GetCanvasMainPage().IsLoadingPhoto() || CanvasPendingIds::Count(CanvasPendingIds::Image) > 0 ||
           CanvasPendingIds::Count(CanvasPendingIds::Tiles) > 0 || ExportRun::IsRunning() ||
           IsUpdatingImage();
}
