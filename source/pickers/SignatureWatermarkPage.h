#pragma once

#include "SignatureScanner.h"

#include "editors/ImageWatermarkPanel.h"

#include <QtCore/QPointer>

#include <atomic>

class DrawSignatureCanvas;
class QLabel;
class QTimer;
class QToolButton;

// The editor page of signature watermarks (kind 7, help topic 9), an image editor page. A signature is
// made in one of three modes: scan (0) and pick (1) scan a photo of a signature on paper for its ink;
// draw (2) takes strokes on the drawing canvas. The desktop has no camera: both scan modes start from a
// photo file chosen in the file dialog, read by the imaging library's bounded decoder.
//
// The page tells the mode it shows (currMode) from the mode whose picture the record holds
// (signatureMode): a mode switch changes only the page, and the record takes the new mode, losing its
// old picture, when the new mode delivers its first result (ResetWatermark). A built-in sample is never
// changed: the first result goes to a copy (CloneDefaultWatermark), which Cancel deletes again.
//
// Scans run one at a time on the serial queue "Signature Scan Queue"; at most one more waits, and it
// reads the contrast when it starts, so dragging the contrast slider ends with a scan at the final value.
// The scanned photo is kept as "image0.jpg" so a contrast change can scan it again. Main thread only,
// except the pixel work of a scan.
class SignatureWatermarkPage : public ImageWatermarkPanel
{
    Q_OBJECT

public:
    enum Mode
    {
        ScanMode = 0,
        PickMode = 1,
        DrawMode = 2,
    };

    explicit SignatureWatermarkPage(QWidget* parent = nullptr);
    ~SignatureWatermarkPage() override;

    // The page while one exists.
    static SignatureWatermarkPage* Current();

    void OnInitPage() override;
    void OnPresentPage() override;
    void OnDismissPage() override;
    void UpdateControls() override;
    void OnSkinPage() override;
    bool ValidateWatermark() override;
    bool ShallEnableCell(KwTableCell* cell) override;
    float GetCellHeight(KwCellPath path) override;
    void InquireSliders() override;
    void InquireTextBoxes() override;
    void UpdateImageView() override;
    void OnPickImage() override;

    bool IsCurrentMode(int mode) const { return currMode == mode; }
    int CurrentMode() const { return currMode; }
    void OnScanModeButton();
    void OnPickModeButton();
    void OnDrawModeButton();
    void OnSignatureModeChanged();
    // Before a new result of the current mode: the record takes the mode and loses the picture of another.
    void ResetWatermark();
    // A built-in sample is replaced by an active copy, which the page edits from then on.
    void CloneDefaultWatermark();
    void ShowHideCells();
    void OnToggleHintButton();
    void OnResetBrushButton();
    bool isImageEmpty() const { return isImageEmpty_; }
    void setIsImageEmpty(bool empty) { isImageEmpty_ = empty; }

    // ---- Scanning
    // A photo file chosen for scanning: read on a worker, then kept as the scanned photo and scanned.
    void OnPhotoFilePicked(const QString& path);
    // A photo ready for scanning (upright, at most 1500 pixels a side): kept and scanned.
    void ScanPhotoImage(const QImage& photo);
    // Queues a scan of the kept photo unless one runs and another waits; whether it was taken.
    bool ScanImage();
    // Scans running or waiting; photo reads under way.
    int ScansInFlight() const { return scansInFlight_ + photoReads_; }
    // The post-scan hint that waits for the scans to end (false once shown or turned off).
    bool IsPostScanMessagePending() const { return postScanMessagePending_; }
    QWidget* PostScanMessage() const { return postScanMessage_; }
    // The last problem reported for a photo (empty when it was read).
    QString LastPhotoProblem() const { return lastPhotoProblem_; }
    // The numeric setting that turns the post-scan hint off.
    static constexpr const char* kSuppressScanMessageKey = "suppress-message-after-signature_scan";

    // The controls.
    QToolButton* scanButton = nullptr;
    QToolButton* pickButton = nullptr;
    QToolButton* drawButton = nullptr;
    QToolButton* hideHintButton = nullptr;
    QLabel* scanHintView = nullptr;
    QLabel* pickHintView = nullptr;
    QLabel* drawHintView = nullptr;
    EditorSlider* contrastSlider = nullptr;
    QLineEdit* contrastTexter = nullptr;
    EditorSlider* brushSizeSlider = nullptr;
    QLineEdit* brushSizeTexter = nullptr;
    QToolButton* brushResetButton = nullptr;
    DrawSignatureCanvas* signatureCanvas = nullptr;
    QToolButton* clearBarButton = nullptr;
    QToolButton* undoBarButton = nullptr;
    QToolButton* redoBarButton = nullptr;
    QToolButton* fullScreenBarButton = nullptr;
    QWidget* canvasHolder = nullptr;

protected:
    void AddKindRows() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The contrast number in the skin's text colour, or its error colour after an empty scan.
    void UpdateContrastNumberColor();
    // The height a hint row needs for its text at the table's width: the hints grow a line where the
    // inspector is narrow.
    int HintRowHeight(const QLabel* hint) const;
    int HintRowsHeight() const;
    void UpdateModeButtons();
    void UpdateBrushSizePreview();
    void ApplyScanResult(double id, const SignatureScanner::Result& result);
    void StartNextScan();
    void ShowPostScanMessage();
    void MaybeOpenPostScanMessage();

    int currMode = DrawMode;
    bool isImageEmpty_ = true;
    bool accepting_ = false;
    int scansInFlight_ = 0;
    int photoReads_ = 0;
    bool scanWaiting_ = false;
    bool postScanMessagePending_ = false;
    QPointer<QWidget> postScanMessage_;
    QString lastPhotoProblem_;
    KwTableCell* modeCell_ = nullptr;
    KwTableCell* scanHintCell_ = nullptr;
    KwTableCell* pickHintCell_ = nullptr;
    KwTableCell* drawHintCell_ = nullptr;
    int hintRowsHeight_ = 0;
    KwTableCell* contrastCell_ = nullptr;
    KwTableCell* canvasCell_ = nullptr;
    KwTableCell* brushCell_ = nullptr;
    QLabel* brushPreview_ = nullptr;
    QTimer* rescanTimer_ = nullptr;
};
