#pragma once

#include "VectorWatermarkPanel.h"

class QLabel;

// The editor page of border watermarks (kind 5): a frame style from the catalogue's border items, its
// size (a thickness for a solid colour frame in percent units), its inset from the photo's edges, the
// fill and stroke colours, opacity and the shadow with its radius. The page has its own size row in place
// of the picture editor's scale row, so a change of units converts the size once. Main thread only.
class BorderWatermarkPanel : public VectorWatermarkPanel
{
    Q_OBJECT

public:
    explicit BorderWatermarkPanel(QWidget* parent = nullptr);

    void OnInitPage() override;
    void UpdateControls() override;
    void UpdateMetricsUI(bool toggle) override;
    void InquireSliders() override;
    void InquireTextBoxes() override;
    void OnPickImage() override;

    // Whether the size row edits a thickness (percent units, a solid colour frame with a scale0 above 0).
    bool IsThicknessMode();

    QLabel* borderScaleLabel = nullptr;
    EditorSlider* borderScaleSlider = nullptr;
    QLineEdit* borderScaleTextBox = nullptr;
    EditorSlider* insetSlider = nullptr;
    QLineEdit* insetEditBox = nullptr;
    QLabel* insetUnitLabel = nullptr;
    EditorSlider* shadowRadiusSlider = nullptr;
    QLabel* shadowRadiusValueLabel = nullptr;
    KwTableCell* shadowRadiusCell = nullptr;

protected:
    void AddKindRows() override;

private:
    // The style's size facts: scale0, minScale, maxScale (their defaults when absent); false without a style.
    bool StyleScales(float* scale0, float* minScale, float* maxScale, bool* solid);
};
