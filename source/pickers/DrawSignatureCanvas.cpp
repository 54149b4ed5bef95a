/*
 * Lets the user draw a signature by mouse or pen into a bitmap and hands the result to the
 * signature page as a picture. Strokes go straight into canvasBitmap_; a while after the last
 * lift, EndStrokeGroup stores the cropped picture, reloads it and records an undo step. Undo, redo
 * and cancel work on a temporary PNG and its numbered copies, then load that file back into the
 * bitmap. Update is the common refresh: it moves the canvas into or out of the sketch window, then
 * renews bitmap and buttons. Delayed work compares liftGeneration_ to find out whether it is
 * outdated.
 */
#include "DrawSignatureCanvas.h"

#include "SignatureWatermarkPage.h"

#include "canvas/CanvasView.h"
#include "core/KwAppColor.h"
#include "core/KwCommonWords.h"
#include "core/KwFile.h"
#include "core/KwFileStack.h"
#include "imaging/KwBitmap.h"
#include "model/WatermarkStore.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPointingDevice>
#include <QtGui/QScreen>
#include <QtGui/QTabletEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

// Static like the working file's fixed name: all canvases share one file and one position. 0 means
// nothing is undone; higher values lie further back, up to UndoCount.
int DrawSignatureCanvas::undoSlotIndex = 0;

namespace {

// The darker squares of the sketch's backdrop, a light checkerboard in either skin.
const QColor kCheckerGrey(238, 238, 238);

QString Text(const char* key)
{
    return WatermarkPropsPanel::Text(key);
}

QPointF Mid(QPointF a, QPointF b)
{
    return (a + b) / 2;
}

// Reads pixels as 32-bit words with alpha in the top byte, so the image must be in a 32-bit ARGB
// format, as canvasBitmap_ is. A null image counts as transparent.
bool IsTransparent(const QImage& image)
{
    if (image.isNull()) return true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] >> 24) != 0) return false;
    }
    return true;
}

// The sketch window: the canvas over the whole screen, Cancel and Done above, clear, undo and redo below.
class SketchPage : public QWidget
{
public:
    SketchPage() : QWidget(nullptr, Qt::Window) {}
    // Whoever takes the window down on purpose clears this first, so that only a close from
    // outside reports back.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (onClose) onClose();
    }
};

} // namespace

DrawSignatureCanvas::DrawSignatureCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signatureCanvas"));
    // The rounded backdrop leaves the corners unpainted, so the widget must not claim to fill its
    // whole area.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_TabletTracking, false);
    setMinimumSize(200, 150);
    setCursor(Qt::CrossCursor);
    setAccessibleName(Text("WATERMARK > SIGNATURE > CANVAS"));
    clearButton = new QToolButton(this);
    clearButton->setObjectName(QStringLiteral("canvasClearButton"));
    clearButton->setText(QStringLiteral("\u2715"));
    clearButton->setToolTip(Text("WATERMARK > SIGNATURE > CLEAR"));
    clearButton->setAccessibleName(Text("WATERMARK > SIGNATURE > CLEAR"));
    clearButton->setAutoRaise(true);
    clearButton->hide();
    connect(clearButton, &QToolButton::clicked, this, [this] { OnClearButton(true); });
    fullScreenButton = new QToolButton(this);
    fullScreenButton->setObjectName(QStringLiteral("canvasFullScreenButton"));
    fullScreenButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    fullScreenButton->setToolTip(Text("WATERMARK > SIGNATURE > FULL-SCREEN"));
    fullScreenButton->setAccessibleName(Text("WATERMARK > SIGNATURE > FULL-SCREEN"));
    fullScreenButton->setAutoRaise(true);
    connect(fullScreenButton, &QToolButton::clicked, this, [this] { OnEnterFullScreenButton(); });
    infoLabel = new QLabel(this);
    infoLabel->setObjectName(QStringLiteral("canvasInfoLabel"));
    // A stroke that starts on the label has to reach the canvas beneath it.
    infoLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    infoLabel->hide();
    antsTimer_ = new QTimer(this);
    antsTimer_->setInterval(40);
    connect(antsTimer_, &QTimer::timeout, this, [this] {
        // The 0.04 is the 40 ms tick in seconds, so it has to change with the interval. The offset
        // moves by 11 * 0.4 * 0.04 = 0.176 a tick on the page and by 0.192 in full screen, counted
        // in pen widths.
        antsPhase_ -= (isFullScreen_ ? 12.0 : 11.0) * 0.4 * 0.04;
        update();
    });
    rulerTimer_ = new QTimer(this);
    rulerTimer_->setInterval(40);
    connect(rulerTimer_, &QTimer::timeout, this, [this] {
        // The 1250 ms are also the length of the fade in paintEvent, so the rulers are taken down
        // just as they reach zero opacity.
        if (rulerClock_.isValid() && rulerClock_.elapsed() >= 1250) HideRulers();
        update();
    });
}

DrawSignatureCanvas::~DrawSignatureCanvas()
{
    if (sketchWindow_) {
        // The window goes with the canvas: take the canvas out of it first.
        QWidget* window = sketchWindow_;
        sketchWindow_ = nullptr;
        setParent(nullptr);
        static_cast<SketchPage*>(window)->onClose = nullptr;
        delete window;
    }
    // The position outlives the canvas because it is static, so it is reset together with the
    // stack it points into.
    static_cast<void>(KwFileStackDelete(WorkingFile()));
    undoSlotIndex = 0;
    static_cast<void>(KwFileDelete(WorkingFile()));
    static_cast<void>(KwFileDelete(SketchStartFile()));
}

KwFilePath DrawSignatureCanvas::WorkingFile()
{
    return KwFilePath::GetTempPath(KwStr("signature.png"));
}

KwFilePath DrawSignatureCanvas::SketchStartFile()
{
    return KwFilePath::GetTempPath(KwStr("signature0.png"));
}

int DrawSignatureCanvas::UndoCount()
{
    return KwFileStackCount(WorkingFile());
}

SignatureWatermarkPage* DrawSignatureCanvas::Page() const
{
    return page_.data();
}

bool DrawSignatureCanvas::IsPageUp() const
{
    return page_ && page_->isVisible();
}

float DrawSignatureCanvas::Retina() const
{
    return float(std::max<qreal>(devicePixelRatioF(), 1));
}

QSize DrawSignatureCanvas::CanvasPixelSize() const
{
    QSizeF size = this->size();
    // Before the layout has given the widget a usable size, 300 x 180 stands in; at a pixel ratio
    // of 2 that is a bitmap of 600 x 360.
    if (size.width() < 10 || size.height() < 10) size = QSizeF(300, 180);
    return (size * Retina()).toSize();
}

float DrawSignatureCanvas::MaxSize() const
{
    QScreen* screen = this->screen();
    const QSize s = screen ? screen->size() : QSize();
    const float longest = float(std::max(s.width(), s.height())) * Retina();
    // With no screen the size is -1 x -1, which also ends up at the 1024 fallback.
    return longest < 512 ? 1024 : longest;
}

float DrawSignatureCanvas::BrushWidth(float pressure) const
{
    Watermark* record = page_ ? page_->LiveWatermark() : nullptr;
    const float brush = record ? record->signatureBrushSize : 10;
    // A pen's pressure thins the line down to half the brush; the mouse draws the brush's width.
    const float thinning = std::clamp(pressure, 0.0f, 1.0f) * 0.5f + 0.5f;
    // The result is in bitmap pixels: with a bitmap twice the canvas, a brush of 10 is 20 wide at
    // full pressure and 10 at none, and looks the same as on an unscaled bitmap.
    return float(std::max(canvasSizeK_.width(), canvasSizeK_.height())) * brush * thinning;
}

// ---- Activation and refresh

void DrawSignatureCanvas::Activate()
{
    // The stack is dropped here, and reset_ makes the next UpdateCanvasImage save the loaded
    // picture as the new opening state.
    static_cast<void>(KwFileStackDelete(WorkingFile()));
    undoSlotIndex = 0;
    reset_ = true;
    reloadPicture_ = true;
    if (isFullScreen_) {
        isFullScreen_ = false;
    }
    fingerDrawing_ = endFingerDrawing_ = false;
    flashRulers_ = rulersAreUp_ = false;
    // Raising the number makes timers still waiting from an earlier stroke give up, so they cannot
    // store an old drawing into the new state.
    ++liftGeneration_;
    tapTime_ = 0;
    Update();
    ShowRulersAfter(1.3);
}

void DrawSignatureCanvas::Update()
{
    // canvasViewParent0_ is set only while the canvas sits in the sketch window. The button
    // handlers just change isFullScreen_, and the difference between the two triggers the move
    // here.
    const bool inSketch = canvasViewParent0_ != nullptr;
    if (isFullScreen_ != inSketch) {
        if (isFullScreen_)
            EnterFullScreen();
        else
            ExitFullScreen();
        ShowRulersAfter(0.8);
    }
    // The image comes before the buttons, because loading it sets the page's empty flag that the
    // buttons are shown and enabled by.
    UpdateCanvasImage();
    UpdateCanvasButtons();
    update();
}

// Provides a blank bitmap at scale 1 when none is usable, so a stroke can start before a picture
// was loaded. False means that the allocation failed.
bool DrawSignatureCanvas::EnsureCanvasBitmap()
{
    if (!canvasBitmap_.isNull() && canvasSizeK_.width() > 0 && canvasSizeK_.height() > 0) return true;
    canvasSizeK_ = QSizeF(1, 1);
    canvasBitmap_ = QImage(CanvasPixelSize(), QImage::Format_ARGB32_Premultiplied);
    if (canvasBitmap_.isNull()) return false;
    canvasBitmap_.fill(Qt::transparent);
    return true;
}

void DrawSignatureCanvas::UpdateCanvasImage()
{
    SignatureWatermarkPage* page = Page();
    if (!page || !page->IsCurrentMode(SignatureWatermarkPage::DrawMode)) return;
    // While a stroke group is under way the drawing stays as it is.
    if (fingerDrawing_ && !canvasBitmap_.isNull()) return;
    Watermark* record = page->LiveWatermark();
    const QSize canvas = CanvasPixelSize();
    PictureKey key;
    if (record)
        key = {record->id, record->imageFileName.GetQString(), record->imageWidth, record->imageHeight,
               canvas};
    // Skips the reload while record, picture and canvas size are the same. Code that changes the
    // stored picture or wants the rulers sets reloadPicture_ to get past this.
    if (!reloadPicture_ && !reset_ && key == loaded_ && !canvasBitmap_.isNull()) return;
    // A new canvas size before the first stroke: the opening state is recorded again at that size.
    if (key.canvas != loaded_.canvas && openingOnly_) reset_ = true;
    reloadPicture_ = false;
    loaded_ = key;
    QImage picture;
    // A signature made in another mode is not loaded as a drawing; the canvas then stays blank.
    if (record && record->signatureMode == SignatureWatermarkPage::DrawMode && gWatermarkStore) {
        const float maxSize = MaxSize();
        picture = gWatermarkStore->GetWatermarkImage(record->id, maxSize, maxSize, true).GetUprightQImage();
    }
    const int cw = canvas.width(), ch = canvas.height();
    // The bitmap grows so that a large picture keeps its pixels. A canvas of 600 x 360 with a
    // picture of 1200 x 400 gives k = 2 and a bitmap of 1200 x 720; a smaller picture leaves k at
    // 1.
    double k = 1;
    if (!picture.isNull() && std::max(cw, ch) > 0) {
        const double ratio = double(std::max(picture.width(), picture.height())) / std::max(cw, ch);
        if (ratio >= 1) k = ratio;
    }
    QSize size(int(cw * k), int(ch * k));
    if (size.width() < 10 || size.height() < 10) size = canvas;
    // Taken from the truncated size rather than from k, so that points convert exactly to the
    // bitmap that is really allocated.
    canvasSizeK_ = QSizeF(double(size.width()) / cw, double(size.height()) / ch);
    if (!(canvasSizeK_.width() > 0) || !(canvasSizeK_.height() > 0)) canvasSizeK_ = QSizeF(1, 1);
    canvasBitmap_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    page->setIsImageEmpty(true);
    if (!canvasBitmap_.isNull()) {
        canvasBitmap_.fill(Qt::transparent);
        if (!picture.isNull()) {
            page->setIsImageEmpty(false);
            // Shrunk to fit, never enlarged, centred.
            QSizeF fitted = picture.size();
            if (fitted.width() > size.width() || fitted.height() > size.height())
                fitted.scale(size, Qt::KeepAspectRatio);
            const QRectF target(
                QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
            QPainter painter(&canvasBitmap_);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, picture);
            painter.end();
            if (flashRulers_) {
                flashRulers_ = false;
                // Back from bitmap pixels to widget units, the reverse of ConvertCanvasToBitmap.
                // In the example above the picture lies at y = 160, height 400; at a pixel ratio
                // of 2 the rulers stand at 40 and 140.
                const QRectF points(target.x() / canvasSizeK_.width() / Retina(),
                                    target.y() / canvasSizeK_.height() / Retina(),
                                    target.width() / canvasSizeK_.width() / Retina(),
                                    target.height() / canvasSizeK_.height() / Retina());
                ShowRulersAround(points);
            }
        }
        // Makes the loaded picture the oldest undo state. The file is saved before the step is
        // recorded, since recording works on the file. openingOnly_ allows this to be repeated on
        // a resize until the first stroke.
        if (reset_) {
            static_cast<void>(KwFileStackDelete(WorkingFile()));
            undoSlotIndex = 0;
            SaveWorkingFile();
            RecordUndoStep();
            reset_ = false;
            openingOnly_ = true;
        }
    }
    update();
}

// ---- Strokes

QPointF DrawSignatureCanvas::ConvertCanvasToBitmap(QPointF point)
{
    if (!EnsureCanvasBitmap() || canvasBitmap_.isNull()) return point;
    const double kx = canvasSizeK_.width() > 0 ? canvasSizeK_.width() : 1;
    const double ky = canvasSizeK_.height() > 0 ? canvasSizeK_.height() : 1;
    // At a pixel ratio of 2 and a scale of 2, the point (100, 50) lands on bitmap pixel (400,
    // 200).
    return QPointF(point.x() * Retina() * kx, point.y() * Retina() * ky);
}

void DrawSignatureCanvas::TouchBegan(QPointF point)
{
    SignatureWatermarkPage* page = Page();
    if (!page || !page->LiveWatermark()) return;
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    if (!isFullScreen_) page->ScrollToView(this, true);
    // A signature of another mode is discarded and a new drawing begins.
    if (page->LiveWatermark()->signatureMode != SignatureWatermarkPage::DrawMode) {
        page->ResetWatermark();
        Activate();
    }
    // Asked again because the reset above may have changed which record is live.
    if (!page->LiveWatermark()) return;
    // A new group starts on the bitmap of the canvas's present size (it may have just been resized).
    if (!fingerDrawing_) UpdateCanvasImage();
    EnsureCanvasBitmap();
    // From here on the stack holds the user's work, and a resize must not start it over.
    openingOnly_ = false;
    // Set only after UpdateCanvasImage has run, which leaves an existing bitmap alone while this
    // flag is on.
    fingerDrawing_ = true;
    endFingerDrawing_ = false;
    // A stroke begun before the delay has run out cancels the pending store, so strokes in quick
    // succession become one undo step.
    ++liftGeneration_;
    tapTime_ = 0;
    Update();
    tapTime_ = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    // With all three points equal, the first segment starts exactly at the press.
    pt0_ = pt1_ = pt2_ = point;
}

void DrawSignatureCanvas::TouchMoved(QPointF point, float pressure)
{
    if (!fingerDrawing_ || !EnsureCanvasBitmap() || canvasBitmap_.isNull()) return;
    pt2_ = pt1_;
    pt1_ = pt0_;
    pt0_ = point;
    // Each segment runs between the midpoints of neighbouring points, with the shared point as
    // control. Points (0,0), (10,0), (10,10) give a curve from (5,0) to (10,5) bent towards
    // (10,0). The next segment starts where this one ends and in the same direction, so the line
    // shows no corners.
    const QPointF start = ConvertCanvasToBitmap(Mid(pt2_, pt1_));
    const QPointF end = ConvertCanvasToBitmap(Mid(pt1_, pt0_));
    const QPointF control = ConvertCanvasToBitmap(pt1_);
    QPainterPath path(start);
    path.quadTo(control, end);
    QPainter painter(&canvasBitmap_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(QColor(0, 0, 0, 255), BrushWidth(pressure), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.end();
    if (SignatureWatermarkPage* page = Page()) page->setIsImageEmpty(false);
    UpdateCanvasButtons();
    update();
}

void DrawSignatureCanvas::TouchEnded(QPointF point, float pressure)
{
    if (!fingerDrawing_) return;
    // A segment stops halfway to its newest point. When the release repeats the last position,
    // this extra call draws the missing half.
    if (!canvasBitmap_.isNull()) TouchMoved(point, pressure);
    endFingerDrawing_ = true;
    EndStrokeGroup();
}

// Waits in two steps: after kAntsDelayMs the marching ants announce the store, and after
// kApplyDelayMs more it happens. The copied generation number tells both timers whether another
// stroke, a cancel or a new activation came in between.
void DrawSignatureCanvas::EndStrokeGroup()
{
    const quint64 generation = ++liftGeneration_;
    const QPointer<DrawSignatureCanvas> self(this);
    QTimer::singleShot(kAntsDelayMs, this, [self, generation] {
        if (!self || generation != self->liftGeneration_ || !self->IsPageUp() || !self->endFingerDrawing_)
            return;
        self->ShowMarchingAnts();
        QTimer::singleShot(kApplyDelayMs, self, [self, generation] {
            if (!self || !self->IsPageUp()) return;
            if (generation == self->liftGeneration_ && self->endFingerDrawing_) {
                // Cleared before Update, which would otherwise keep the drawn bitmap instead of
                // loading the stored picture.
                self->fingerDrawing_ = false;
                self->tapTime_ = 0;
                self->flashRulers_ = true;
                if (SignatureWatermarkPage* page = self->Page()) page->CloneDefaultWatermark();
                self->ApplyWatermarkImage();
                self->Update();
                // Saved after Update, so the file and the undo step hold the bitmap as the canvas
                // now shows it, not the raw strokes.
                if (!self->canvasBitmap_.isNull()) {
                    self->SaveWorkingFile();
                    self->RecordUndoStep();
                }
                if (SignatureWatermarkPage* page = self->Page()) page->ShowHideCells();
            }
            // Runs for an outdated store too, because the ants were already started for it.
            self->HideMarchingAnts();
        });
    });
}

void DrawSignatureCanvas::mousePressEvent(QMouseEvent* event)
{
    // While the pen is down, mouse events are ignored so that one movement is not drawn twice.
    if (event->button() != Qt::LeftButton || tabletDown_) return;
    pressed_ = true;
    TouchBegan(event->position());
    event->accept();
}

void DrawSignatureCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_ || tabletDown_) return;
    TouchMoved(event->position(), 1);
    event->accept();
}

void DrawSignatureCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_ || tabletDown_) return;
    pressed_ = false;
    TouchEnded(event->position(), 1);
    event->accept();
}

void DrawSignatureCanvas::tabletEvent(QTabletEvent* event)
{
    // A pen without pressure reports 0 throughout: it draws the brush's width.
    const bool hasPressure = event->pointingDevice() && event->pointingDevice()->capabilities().testFlag(
                                                            QInputDevice::Capability::Pressure);
    const float pressure = hasPressure ? float(event->pressure()) : 1.0f;
    switch (event->type()) {
    case QEvent::TabletPress:
        tabletDown_ = true;
        TouchBegan(event->position());
        break;
    case QEvent::TabletMove:
        if (tabletDown_) TouchMoved(event->position(), pressure);
        break;
    case QEvent::TabletRelease:
        if (tabletDown_) {
            tabletDown_ = false;
            TouchEnded(event->position(), pressure);
        }
        break;
    default: break;
    }
    // Qt sends a mouse event for a tablet event that is not accepted, and the stroke would then
    // arrive by both routes.
    event->accept();
}

void DrawSignatureCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QPointer<DrawSignatureCanvas> self(this);
    // Update runs once the resize has been handled. If several resizes queue up, the later calls
    // find an unchanged key and load nothing.
    QTimer::singleShot(0, this, [self] {
        if (self) self->Update();
    });
}

// ---- Applying, the working file and the undo stack

void DrawSignatureCanvas::SaveWorkingFile()
{
    if (canvasBitmap_.isNull()) return;
    static_cast<void>(canvasBitmap_.save(WorkingFile().GetQString(), "PNG"));
}

// A file that cannot be read leaves the bitmap as it was. canvasSizeK_ is not adjusted here; the
// callers go on to ApplyWatermarkImage, whose queued Update rebuilds bitmap and scale together.
bool DrawSignatureCanvas::LoadWorkingFile()
{
    QImage image(WorkingFile().GetQString());
    if (image.isNull()) return false;
    canvasBitmap_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return !canvasBitmap_.isNull();
}

void DrawSignatureCanvas::RecordUndoStep()
{
    // Position 1 (an undo that found nothing older to restore) has no newer states to drop: the change
    // starts from the newest step again.
    if (undoSlotIndex == 1) undoSlotIndex = 0;
    // Acts on the file and not on the bitmap, so the wanted state must have been saved before.
    static_cast<void>(KwFileUndoPrepare(WorkingFile(), &undoSlotIndex, kUndoDepth));
}

void DrawSignatureCanvas::ApplyWatermarkImage()
{
    SignatureWatermarkPage* page = Page();
    if (!page) return;
    page->UpdateImageView();
    // Judged by the pixels themselves, so an undo back to a blank canvas removes the picture just
    // as clearing does.
    const bool empty = canvasBitmap_.isNull() || IsTransparent(canvasBitmap_);
    page->setIsImageEmpty(empty);
    // A picture that cannot be stored keeps the previous one; the picture page has told the user.
    if (empty) {
        static_cast<void>(page->SetWatermarkImage(KwImage()));
        // The store keeps the name of a removed picture; a cleared drawing leaves the record without one.
        if (Watermark* record = page->LiveWatermark()) {
            record->imageFileName = KwStr();
            record->imageWidth = record->imageHeight = 0;
        }
    } else {
        const KwImage cropped = KwBitmap::NewAutoCroppedImage(KwImage(canvasBitmap_), KwGSize{128, 48});
        static_cast<void>(page->SetWatermarkImage(cropped));
    }
    // The stored picture is cropped and differs from the bitmap, so the queued Update has to load
    // it even if the key looks the same.
    reloadPicture_ = true;
    const QPointer<DrawSignatureCanvas> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (CanvasView* canvas = WatermarkPropsPanel::Canvas()) canvas->UpdateSelectedWatermark(true);
        self->Update();
        self->HideMarchingAnts();
        if (SignatureWatermarkPage* page = self->Page()) page->ShowHideCells();
    });
}

void DrawSignatureCanvas::OnUndoButton()
{
    SignatureWatermarkPage* page = Page();
    if (!page || !page->IsCurrentMode(SignatureWatermarkPage::DrawMode)) return;
    // At the oldest state there is nothing to restore; the refresh brings the buttons in line with
    // that.
    if (undoSlotIndex >= UndoCount()) {
        Update();
        return;
    }
    ScrollIntoView();
    WatermarkPropsPanel::PlaySound("UIcl");
    EnsureCanvasBitmap();
    if (!canvasBitmap_.isNull()) {
        // The step is executed on the file, so the file must first hold what is on the canvas. The
        // last argument picks the direction: true goes back, false in OnRedoButton goes forward.
        SaveWorkingFile();
        static_cast<void>(KwFileUndoExecute(WorkingFile(), &undoSlotIndex, true));
        LoadWorkingFile();
        page->setIsImageEmpty(IsTransparent(canvasBitmap_));
    }
    ApplyWatermarkImage();
    ShowRulersAfter(0.1);
}

void DrawSignatureCanvas::OnRedoButton()
{
    SignatureWatermarkPage* page = Page();
    if (!page || !page->IsCurrentMode(SignatureWatermarkPage::DrawMode)) return;
    // Position 0 is the newest state, so there is nothing to redo.
    if (undoSlotIndex < 1) {
        Update();
        return;
    }
    ScrollIntoView();
    WatermarkPropsPanel::PlaySound("UIta");
    EnsureCanvasBitmap();
    if (!canvasBitmap_.isNull()) {
        SaveWorkingFile();
        static_cast<void>(KwFileUndoExecute(WorkingFile(), &undoSlotIndex, false));
        LoadWorkingFile();
        page->setIsImageEmpty(IsTransparent(canvasBitmap_));
    }
    ApplyWatermarkImage();
    ShowRulersAfter(0.1);
}

// withSender is true for the user's buttons, which need draw mode and play a sound; with false
// neither applies. Clearing cannot be undone: the stack is dropped and the blank canvas becomes
// its first state.
void DrawSignatureCanvas::OnClearButton(bool withSender)
{
    SignatureWatermarkPage* page = Page();
    if (!page) return;
    if (withSender && !page->IsCurrentMode(SignatureWatermarkPage::DrawMode)) return;
    if (page->isImageEmpty()) {
        Update();
        return;
    }
    ScrollIntoView();
    if (withSender) WatermarkPropsPanel::PlaySound("UIcl");
    EnsureCanvasBitmap();
    if (!canvasBitmap_.isNull()) {
        canvasBitmap_.fill(Qt::transparent);
        page->setIsImageEmpty(true);
        // The blank file is written before the stack is renewed, because RecordUndoStep below
        // takes its first state from it.
        SaveWorkingFile();
    } else {
        page->setIsImageEmpty(true);
    }
    static_cast<void>(KwFileStackDelete(WorkingFile()));
    undoSlotIndex = 0;
    RecordUndoStep();
    if (Watermark* record = page->LiveWatermark(); record && gWatermarkStore) {
        const double id = record->id;
        static_cast<void>(gWatermarkStore->SetWatermarkImage(id, KwImage(), KwStr()));
        gWatermarkStore->SetWatermarkImage0(id, KwImage());
    }
    ApplyWatermarkImage();
}

void DrawSignatureCanvas::ScrollIntoView()
{
    const QPointer<DrawSignatureCanvas> self(this);
    // Page and mode are checked after the wait, as the page may have been hidden or the sketch
    // opened within these 600 ms.
    QTimer::singleShot(600, this, [self] {
        if (!self || !self->IsPageUp() || self->isFullScreen_) return;
        if (!self->page_->IsViewInView(self)) self->page_->ScrollToView(self, false);
    });
}

// ---- Full screen

void DrawSignatureCanvas::OnEnterFullScreenButton()
{
    if (isFullScreen_) return;
    // Only the flag changes here; Update sees that it no longer matches the canvas's place and
    // calls EnterFullScreen.
    isFullScreen_ = true;
    WatermarkPropsPanel::PlaySound("UIen");
    Update();
}

void DrawSignatureCanvas::OnExitFullScreenButton()
{
    if (!isFullScreen_) return;
    isFullScreen_ = false;
    WatermarkPropsPanel::PlaySound("UIex");
    Update();
}

void DrawSignatureCanvas::OnCancelFullScreenButton()
{
    // Copied over the working file, which keeps its numbered copies: the steps drawn stay undoable
    // (deleting the file first would take its undo stack with it).
    static_cast<void>(KwFileCopy(SketchStartFile(), WorkingFile()));
    if (EnsureCanvasBitmap()) {
        LoadWorkingFile();
        if (SignatureWatermarkPage* page = Page()) page->setIsImageEmpty(IsTransparent(canvasBitmap_));
    }
    fingerDrawing_ = endFingerDrawing_ = false;
    // A stroke still waiting for its store is dropped, or it would be stored after the sketch was
    // cancelled.
    ++liftGeneration_;
    ApplyWatermarkImage();
    OnExitFullScreenButton();
}

void DrawSignatureCanvas::EnterFullScreen()
{
    // Deleted first, so that a failed copy does not leave the start picture of an earlier sketch
    // for Cancel to restore.
    static_cast<void>(KwFileDelete(SketchStartFile()));
    static_cast<void>(KwFileCopy(WorkingFile(), SketchStartFile()));
    auto* window = new SketchPage;
    window->setObjectName(QStringLiteral("signatureSketchWindow"));
    window->setWindowTitle(Text("WATERMARK > SIGNATURE > SKETCH-TITLE"));
    // The canvas becomes a child of this window, and deletion on close would take it along.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->setPalette(palette);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    auto* cancel = new QPushButton(QString(COMMON_STR_CANCEL));
    cancel->setObjectName(QStringLiteral("sketchCancelButton"));
    auto* title = new QLabel(window->windowTitle());
    title->setObjectName(QStringLiteral("sketchTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* done = new QPushButton(QString(COMMON_STR_DONE));
    done->setObjectName(QStringLiteral("sketchDoneButton"));
    done->setDefault(true);
    bar->addWidget(cancel);
    bar->addWidget(title, 1);
    bar->addWidget(done);
    column->addLayout(bar);
    // Must be noted before addWidget moves the canvas, as parentWidget would then be the sketch
    // window. ExitFullScreen returns the canvas to it.
    canvasViewParent0_ = parentWidget();
    column->addWidget(this, 1);
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(8, 6, 8, 6);
    const auto tool = [&](const char* name, const char* key) {
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(name));
        button->setText(Text(key));
        tools->addWidget(button);
        return button;
    };
    clearToolbarButton = tool("sketchClearButton", "WATERMARK > SIGNATURE > CLEAR");
    undoToolbarButton = tool("sketchUndoButton", "WATERMARK > SIGNATURE > UNDO");
    redoToolbarButton = tool("sketchRedoButton", "WATERMARK > SIGNATURE > REDO");
    tools->addStretch(1);
    column->addLayout(tools);
    const QPointer<DrawSignatureCanvas> self(this);
    connect(cancel, &QPushButton::clicked, this, [self] {
        if (self) self->OnCancelFullScreenButton();
    });
    connect(done, &QPushButton::clicked, this, [self] {
        if (self) self->OnExitFullScreenButton();
    });
    connect(clearToolbarButton, &QToolButton::clicked, this, [self] {
        if (self) self->OnClearButton(true);
    });
    connect(undoToolbarButton, &QToolButton::clicked, this, [self] {
        if (self) self->OnUndoButton();
    });
    connect(redoToolbarButton, &QToolButton::clicked, this, [self] {
        if (self) self->OnRedoButton();
    });
    // Closing the window by the desktop's means keeps the sketch, as Done does.
    window->onClose = [self] {
        // The exit is queued because it hides the window and schedules its deletion, which should
        // not happen inside the window's own close event.
        if (self && self->isFullScreen_)
            QTimer::singleShot(0, self, [self] {
                if (self) self->OnExitFullScreenButton();
            });
    };
    sketchWindow_ = window;
    show();
    window->showFullScreen();
    window->activateWindow();
    // The canvas has a new size and host, so UpdateCanvasImage, next in Update, has to rebuild the
    // bitmap.
    reloadPicture_ = true;
}

void DrawSignatureCanvas::ExitFullScreen()
{
    QWidget* parent0 = canvasViewParent0_;
    canvasViewParent0_ = nullptr;
    QWidget* window = sketchWindow_;
    sketchWindow_ = nullptr;
    // These buttons belong to the window and go with it; UpdateCanvasButtons tests them for null.
    clearToolbarButton = undoToolbarButton = redoToolbarButton = nullptr;
    if (parent0) {
        // The canvas leaves the window before that is deleted. setParent hides a widget, hence the
        // show below.
        setParent(parent0);
        if (parent0->layout()) parent0->layout()->addWidget(this);
        show();
    } else {
        setParent(nullptr);
        hide();
    }
    if (window) {
        static_cast<SketchPage*>(window)->onClose = nullptr;
        window->hide();
        // Deferred because this can run from a click on the window's own Done button, which must
        // still exist when its handler returns.
        window->deleteLater();
    }
    reloadPicture_ = true;
}

// ---- Overlay controls

void DrawSignatureCanvas::UpdateCanvasButtons()
{
    SignatureWatermarkPage* page = Page();
    const bool empty = !page || page->isImageEmpty();
    clearButton->setGeometry(2, 2, 30, 30);
    DressMarks();
    clearButton->setVisible(!empty);
    clearButton->raise();
    fullScreenButton->setGeometry(width() - 32, 2, 30, 30);
    fullScreenButton->setVisible(!isFullScreen_);
    fullScreenButton->raise();
    const int count = UndoCount();
    if (clearToolbarButton) clearToolbarButton->setEnabled(!empty);
    // The same limits as in OnUndoButton and OnRedoButton, so an enabled button has a step to
    // take.
    if (undoToolbarButton) undoToolbarButton->setEnabled(undoSlotIndex < count);
    if (redoToolbarButton) redoToolbarButton->setEnabled(undoSlotIndex > 0);
    Watermark* record = page ? page->LiveWatermark() : nullptr;
    if (record && int(record->imageWidth) != 0 && !canvasBitmap_.isNull()) {
        infoLabel->setText(QStringLiteral("%1 x %2").arg(QLocale().toString(int(record->imageWidth)),
                                                         QLocale().toString(int(record->imageHeight))));
        const QSize text = infoLabel->fontMetrics().size(0, infoLabel->text());
        // A text 16 high gives h = 20, corners of radius 8 and a gap of 5 below the label.
        const int h = text.height() + 4;
        infoLabel->setGeometry(4, height() - 5 - h, text.width() + 11, h);
        const QColor tint = MarkColor();
        infoLabel->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: %2px;")
                                     .arg(tint.name())
                                     .arg(int(0.4 * h)));
        infoLabel->setAlignment(Qt::AlignCenter);
        infoLabel->show();
        infoLabel->raise();
    } else {
        infoLabel->hide();
        infoLabel->clear();
    }
}

QColor DrawSignatureCanvas::MarkColor() const
{
    // Measured against the darker squares of the checkerboard, on which the marks are drawn.
    return KwApp_MakeReadableColor(palette().color(QPalette::Highlight), kCheckerGrey);
}

void DrawSignatureCanvas::DressMarks()
{
    const QColor ink = MarkColor();
    QPalette marks = clearButton->palette();
    // UpdateCanvasButtons runs with each drawn segment, so the palette is set only when the ink
    // has really changed.
    if (marks.color(QPalette::ButtonText) == ink && marks.color(QPalette::WindowText) == ink) return;
    marks.setColor(QPalette::ButtonText, ink);
    marks.setColor(QPalette::WindowText, ink);
    clearButton->setPalette(marks);
}

void DrawSignatureCanvas::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A change of skin: the marks take the new tint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        UpdateCanvasButtons();
}

// ---- Marching ants and rulers

void DrawSignatureCanvas::ShowMarchingAnts()
{
    if (antsShown_) return;
    antsShown_ = true;
    antsTimer_->start();
    update();
}

void DrawSignatureCanvas::HideMarchingAnts()
{
    if (!antsShown_) return;
    const auto hide = [this] {
        antsShown_ = false;
        antsTimer_->stop();
        update();
    };
    // In full screen the ants stay a second longer. antsShown_ remains true for that time, so
    // ShowMarchingAnts does nothing until they are gone.
    if (isFullScreen_)
        QTimer::singleShot(1000, this, hide);
    else
        hide();
}

void DrawSignatureCanvas::ShowRulersAfter(double seconds)
{
    // One request at a time: calls made while rulers are wanted, shown or scheduled are dropped.
    if (flashRulers_ || rulersAreUp_ || rulersScheduled_) return;
    rulersScheduled_ = true;
    const QPointer<DrawSignatureCanvas> self(this);
    QTimer::singleShot(int(seconds * 1000), this, [self] {
        if (!self) return;
        self->rulersScheduled_ = false;
        if (self->rulersAreUp_) return;
        // Rulers need the picture's place, which only UpdateCanvasImage works out. The forced
        // reload gets it there, and flashRulers_ stays set until a picture has been drawn.
        self->flashRulers_ = true;
        self->reloadPicture_ = true;
        self->Update();
    });
}

void DrawSignatureCanvas::ShowRulersAround(QRectF rect)
{
    if (rulersAreUp_ || rect.isNull() || rect.width() <= 0 || rect.height() <= 0) return;
    rulersAreUp_ = true;
    rulerRect_ = rect;
    rulerClock_.start();
    rulerTimer_->start();
    update();
}

void DrawSignatureCanvas::HideRulers()
{
    if (!rulersAreUp_ || !rulerClock_.isValid()) return;
    // An invalid clock stops the drawing at once, while rulersAreUp_ holds for another 300 ms and
    // keeps new rulers from appearing straight away.
    rulerClock_.invalidate();
    rulerTimer_->stop();
    update();
    const QPointer<DrawSignatureCanvas> self(this);
    QTimer::singleShot(300, this, [self] {
        if (self) self->rulersAreUp_ = false;
    });
}

void DrawSignatureCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset puts a line of width 1 on whole pixels and inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = isFullScreen_ ? 0 : 12;
    // The backdrop: a light checkerboard that shows what is transparent.
    QPainterPath clip;
    clip.addRoundedRect(bounds, radius, radius);
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(rect(), QColor(255, 255, 255));
    const int cell = 10;
    // Odd rows start one cell further right: row 0 fills x = 0, 20, 40 and row 1 fills 10, 30, 50.
    for (int y = 0; y < height(); y += cell)
        for (int x = (y / cell) % 2 * cell; x < width(); x += 2 * cell)
            painter.fillRect(x, y, cell, cell, kCheckerGrey);
    if (!canvasBitmap_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The whole bitmap is stretched over the widget, whatever its size; ConvertCanvasToBitmap
        // relies on this mapping.
        painter.drawImage(QRectF(rect()), canvasBitmap_);
    }
    painter.restore();
    // The border: blue while drawing, faint otherwise.
    const bool drawing = fingerDrawing_ && !isFullScreen_;
    QColor border = drawing ? QColor(0, 122, 255, 204) : QColor(0x00, 0x0E, 0xBC, 0x35);
    painter.setPen(QPen(border, drawing ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds, radius, radius);
    if (antsShown_) {
        const QColor tint = palette().color(QPalette::Highlight);
        QPen pen(isFullScreen_ ? tint : QColor(255, 255, 255), isFullScreen_ ? 2 : 4);
        // Qt counts dashes in pen widths, hence the divisors: 7 on and 5 off at width 2, and 4 on
        // and 7 off at width 4.
        pen.setDashPattern(isFullScreen_ ? QList<qreal>{7.0 / 2, 5.0 / 2} : QList<qreal>{4.0 / 4, 7.0 / 4});
        pen.setDashOffset(antsPhase_);
        painter.setOpacity(isFullScreen_ ? 0.2 : 0.8);
        painter.setPen(pen);
        if (isFullScreen_)
            painter.drawRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 8, 8);
        else
            painter.drawRoundedRect(bounds, 14, 14);
        painter.setOpacity(1);
    }
    if (rulersAreUp_ && rulerClock_.isValid()) {
        const double t = std::min(1.0, rulerClock_.elapsed() / 1250.0);
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(0.41f);
        // Fades slowly at first: halfway, at 625 ms, the opacity is still 1 - 0.25 = 0.75.
        painter.setOpacity(1 - t * t);
        painter.setPen(QPen(tint, 1));
        // Lines less than 2 from the left or top edge are left out, as for a picture that fills
        // the canvas.
        for (qreal x : {rulerRect_.left(), rulerRect_.right()})
            if (x >= 2) painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        for (qreal y : {rulerRect_.top(), rulerRect_.bottom()})
            if (y >= 2) painter.drawLine(QPointF(0, y), QPointF(width(), y));
        painter.setOpacity(1);
    }
}
