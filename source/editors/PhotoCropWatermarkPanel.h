#pragma once

#include "WatermarkPropsPanel.h"

class QLabel;
class QToolButton;

// The mirror switches of the crop: held, they show the photo mirrored the other way until released.
class FlipImageSwitch2 : public FlipImageSwitch
{
    Q_OBJECT

public:
    using FlipImageSwitch::FlipImageSwitch;
};

// The editor of crop watermarks (kind 11): the output's size (a square, or width by height), the zoom of
// the photo in it (0 fits the whole photo, 100 fills the output), its shift, its mirroring and the fill
// colour of what the photo leaves free. It draws no layer: the canvas re-renders the photo after each
// change. Main thread.
class PhotoCropWatermarkPanel : public WatermarkPropsPanel
{
    Q_OBJECT

public:
    static constexpr float kMinSide = 64;
    static constexpr float kMaxSquareSide = 6400;

    // ---- The size rules, apart from any widget
    // The width and height sliders' maximum: 6400 when square, else the larger of the photo's side on
    // that axis and 6400.
    static float MaxSide(bool square, float photoSide);
    // The output size kept in range: each side at least 64 and at most its slider's maximum; a square
    // takes the dimension the user works (widthFocused) for both.
    static void ClampSize(bool square, float photoWidth, float photoHeight, bool widthFocused, float* width,
                          float* height);
    // The size a square switched on takes: the smaller side, at most 6400.
    static float SquareSideOf(float width, float height);

    explicit PhotoCropWatermarkPanel(QWidget* parent = nullptr);
    ~PhotoCropWatermarkPanel() override;

    void OnInitPage() override;
    void OnPresentPage() override;
    void OnHidePage() override;
    void UpdateControls() override;
    void InquireSliders() override;
    void InquireTextBoxes() override;
    void OnFlipSwitch(EditorSwitch* sender) override;

    void OnSquareSwitch();
    void OnZoomClearButton();
    void OnFlipClearButton();
    void OnColorOnSwitch();
    void OnColorOffSwitch();
    void OnPickCropColor();
    void Apply();
    void AdjustWidthAndHeightSliders();
    void UpdateZoomNameLabel();
    void CheckMemoryUsage(bool delayed);
    void CheckMemoryUsage();

    EditorSwitch* squareSwitch = nullptr;
    EditorSlider* widthSlider = nullptr;
    QLineEdit* widthTextBox = nullptr;
    EditorSlider* heightSlider = nullptr;
    QLineEdit* heightTextBox = nullptr;
    EditorSlider* zoomSlider = nullptr;
    QLineEdit* zoomTextBox = nullptr;
    QLabel* zoomNameLabel = nullptr;
    QToolButton* zoomClearButton = nullptr;
    EditorSlider* hOffsetSlider = nullptr;
    QLineEdit* hOffsetTextBox = nullptr;
    EditorSlider* vOffsetSlider = nullptr;
    QLineEdit* vOffsetTextBox = nullptr;
    QToolButton* flipClearButton = nullptr;
    PickColorButton* colorButton = nullptr;
    EditorSwitch* colorOnSwitch = nullptr;
    EditorSwitch* colorOffSwitch = nullptr;
    KwTableCell* memoryWarningCell = nullptr;
    QLabel* memoryWarningLabel = nullptr;
    QString memoryWarningStr0;

protected:
    void AddKindRows() override;
    bool HasDrawingRows() const override { return false; }

private:
    // The uncropped photo's size, as the main page knows it (the record is never touched to learn it).
    void PhotoSize(float* width, float* height) const;
    // Re-renders the canvas photo, then checks for the memory warning.
    void RenderPhoto();
    bool adjusting_ = false;
};
