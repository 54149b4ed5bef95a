#pragma once

#include "WatermarkPropsPanel.h"

// The editor of lines watermarks (kind 13): guide lines over the photo, a cross, diagonals or both, their
// size, line width, colour and the corner marks. Main thread.
class LinesWatermarkPage : public WatermarkPropsPanel
{
    Q_OBJECT

public:
    static constexpr float kDefaultSize = 0.9f;
    static constexpr float kDefaultWidth = 0.13f;
    static const float kSnaps[];

    explicit LinesWatermarkPage(QWidget* parent = nullptr);

    void OnInitPage() override;
    void UpdateControls() override;
    void InquireSliders() override;
    // The boxes are read by the refresh itself.
    void InquireTextBoxes() override {}

    void OnCornersCheck();
    void OnResetSizeButton();
    void OnResetWidthButton();
    void OnPickLinesColor();

    EditorSegments* shapeSwitch = nullptr;
    EditorSlider* sizeSlider = nullptr;
    QLineEdit* sizeTexter = nullptr;
    QToolButton* sizeResetButton = nullptr;
    EditorSlider* widthSlider = nullptr;
    QLineEdit* widthTexter = nullptr;
    QToolButton* widthResetButton = nullptr;
    PickColorButton* colorButton = nullptr;
    EditorSwitch* cornersCheck = nullptr;

protected:
    void AddKindRows() override;
    bool HasDrawingRows() const override { return false; }
};
