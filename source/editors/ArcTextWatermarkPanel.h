#pragma once

#include "TextWatermarkPanel.h"

// The editor page of arc-text watermarks (kind 2): the text editor's rows for one line of text laid along
// a circle, with the circle's radius (or size-to-fit), the start angle, the direction the letters face
// and the colour and opacity of the inner circle. Main thread only.
class ArcTextWatermarkPanel : public TextWatermarkPanel
{
    Q_OBJECT

public:
    explicit ArcTextWatermarkPanel(QWidget* parent = nullptr);

    void OnInitPage() override;
    void UpdateControls() override;
    void UpdateMetricsUI(bool toggle) override;
    void InquireSliders() override;
    void InquireTextBoxes() override;

    // A radius in pixels as the fraction the slider of fractions shows at the same place: the pixel
    // slider's range (automatic radius to the photo's smaller side) onto 0..1.
    static float RadiusPixelsToFraction(float radius, float autoRadius, float smallerSide);

    void OnFaceSwitch();
    void OnSizeToFitSwitch();
    void OnRadiusSlider();
    void OnPickInnerCircleColor();

    EditorSlider* radiusSlider = nullptr;
    QLineEdit* radiusTextBox = nullptr;
    QLabel* radiusTitle = nullptr;
    QLabel* radiusMeticsUnits = nullptr;
    EditorSlider* angle0Slider = nullptr;
    QLineEdit* angle0TextBox = nullptr;
    EditorSwitch* faceSwitch = nullptr;
    EditorSwitch* sizeToFitSwitch = nullptr;
    PickColorButton* innerCircleColorButton = nullptr;
    EditorSlider* innerCircleOpacitySlider = nullptr;

protected:
    void AddKindRows() override;
};
