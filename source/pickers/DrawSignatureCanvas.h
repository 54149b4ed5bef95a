#pragma once

#include "core/KwFilePath.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QLabel;
class QTimer;
class QToolButton;
class SignatureWatermarkPage;

// The drawing surface of the signature editor's draw mode. Strokes come from the mouse or a tablet pen
// (its pressure thins the line) and are drawn into a bitmap at the resolution of the stored picture;
// strokes separated by short pauses form one group, and one second after the group's last stroke the
// drawing is cropped to its ink, stored as the watermark's picture and kept as one undo step. The undo
// stack is the numbered backups of the working file "signature.png" in the private temporary folder.
// Whenever no stroke is under way the canvas shows the stored picture again, centred.
//
// The canvas can move into a full-screen sketch window (Done keeps the sketch, Cancel puts back the
// drawing of the moment the window opened). Over its corners it shows the clear and full-screen
// buttons and the picture's pixel size; a moving dashed frame (the marching ants) shows while a stroke
// group waits to be applied, and thin rulers flash along the edges of the drawn picture. Main thread
// only.
class DrawSignatureCanvas : public QWidget
{
    Q_OBJECT

public:
    // The seconds after the last stroke at which the ants appear, and the group is applied.
    static constexpr int kAntsDelayMs = 750;
    static constexpr int kApplyDelayMs = 250;
    // The undo depth of the working file.
    static constexpr int kUndoDepth = 32;

    explicit DrawSignatureCanvas(QWidget* parent = nullptr);
    ~DrawSignatureCanvas() override;

    void SetPage(SignatureWatermarkPage* page) { page_ = page; }

    // Entering draw mode: a new undo history, the flags reset, the stored picture shown.
    void Activate();
    // The refresh: full-screen place, the picture (outside a stroke group), the overlay controls.
    void Update();
    // A bitmap of the canvas's pixel size when none is in use; whether one is ready.
    bool EnsureCanvasBitmap();
    // Stores the drawing as the watermark's picture (cropped to its ink), or none when it is empty.
    void ApplyWatermarkImage();
    void OnClearButton(bool withSender = true);
    void OnUndoButton();
    void OnRedoButton();
    void OnEnterFullScreenButton();
    void OnExitFullScreenButton();
    void OnCancelFullScreenButton();
    void ScrollIntoView();

    // The working file, its copy when the sketch window opened, and the undo position (0 = newest).
    static KwFilePath WorkingFile();
    static KwFilePath SketchStartFile();
    static int undoSlotIndex;
    static int UndoCount();

    // State, for the page and for tests.
    const QImage& Bitmap() const { return canvasBitmap_; }
    QSizeF CanvasSizeK() const { return canvasSizeK_; }
    bool IsFingerDrawing() const { return fingerDrawing_; }
    bool IsWaitingToApply() const { return fingerDrawing_ && endFingerDrawing_; }
    bool IsFullScreen() const { return isFullScreen_; }
    QWidget* SketchWindow() const { return sketchWindow_; }
    bool AreAntsShown() const { return antsShown_; }
    bool AreRulersUp() const { return rulersAreUp_; }
    // The picture rectangle (canvas points) the last ruler flash was drawn around.
    QRectF RulerRect() const { return rulerRect_; }
    // The canvas's size in pixels: its size (300 x 180 when a side is below 10), times the screen scale.
    QSize CanvasPixelSize() const;

    QToolButton* clearButton = nullptr;
    QToolButton* fullScreenButton = nullptr;
    QLabel* infoLabel = nullptr;
    // The sketch window's toolbar.
    QToolButton* clearToolbarButton = nullptr;
    QToolButton* undoToolbarButton = nullptr;
    QToolButton* redoToolbarButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct PictureKey
    {
        double id = 0;
        QString fileName;
        float width = 0, height = 0;
        QSize canvas;
        bool operator==(const PictureKey&) const = default;
    };

    SignatureWatermarkPage* Page() const;
    float Retina() const;
    float MaxSize() const;
    float BrushWidth(float pressure) const;
    QPointF ConvertCanvasToBitmap(QPointF point);
    void UpdateCanvasImage();
    void UpdateCanvasButtons();
    // The ink of the marks drawn over the sketch (its clear mark, its size): the skin's tint, deep enough
    // to read on the paper, which stays light in either skin.
    QColor MarkColor() const;
    void DressMarks();
    void TouchBegan(QPointF point);
    void TouchMoved(QPointF point, float pressure);
    void TouchEnded(QPointF point, float pressure);
    void EndStrokeGroup();
    void SaveWorkingFile();
    bool LoadWorkingFile();
    void RecordUndoStep();
    void EnterFullScreen();
    void ExitFullScreen();
    void ShowMarchingAnts();
    void HideMarchingAnts();
    void ShowRulersAfter(double seconds);
    void ShowRulersAround(QRectF rect);
    void HideRulers();
    bool IsPageUp() const;

    QPointer<SignatureWatermarkPage> page_;
    QImage canvasBitmap_;
    QSizeF canvasSizeK_{1, 1};
    PictureKey loaded_;
    bool reloadPicture_ = true;
    bool reset_ = false;
    bool openingOnly_ = false; // the history holds only the state the canvas opened with
    bool fingerDrawing_ = false;
    bool endFingerDrawing_ = false;
    bool pressed_ = false;
    bool tabletDown_ = false;
    double tapTime_ = 0;
    quint64 liftGeneration_ = 0;
    QPointF pt0_, pt1_, pt2_;
    float pressure_ = 1;

    bool isFullScreen_ = false;
    QPointer<QWidget> canvasViewParent0_;
    QPointer<QWidget> sketchWindow_;

    bool antsShown_ = false;
    qreal antsPhase_ = 0;
    QTimer* antsTimer_ = nullptr;
    bool flashRulers_ = false;
    bool rulersAreUp_ = false;
    bool rulersScheduled_ = false;
    QRectF rulerRect_;
    QElapsedTimer rulerClock_;
    QTimer* rulerTimer_ = nullptr;
};
