#pragma once

#include "WatermarkPropsPanel.h"

#include "model/PhotoFilter.h"

#include <array>

class QPushButton;

// The editor of filter watermarks (kind 12): the photo filter applied to the whole photo, its strength
// (the blend level) and one row per parameter of the filter, of a kind chosen by the parameter's type
// and range: an angle (-pi..pi, shown in degrees), a size (a fraction of a quarter of the photo's longer
// side as stored, shown in percent of that side), any other number with its own range, a position (x and
// y as fractions of the photo) or a colour. The filter itself is chosen on the filter picker
// ("PhotoFilterPage"), a parameter's colour on the colour page. A filter name the catalogue does not know
// (from an older store or a package) shows "unsupported filter", offers no parameters and changes nothing
// in the record. Main thread only.
class FilterWatermarkPage : public WatermarkPropsPanel
{
    Q_OBJECT

public:
    // The kind of a parameter row.
    enum class ParamCell
    {
        Fallback,
        Angle,
        Size,
        Float,
        Point,
        Color,
    };
    // The row kind of the filter's parameter and the slider range it gets (in what the slider shows:
    // radians, percent of the photo's longer side, the filter's unit, fractions of the photo).
    static ParamCell CellKindOf(const PhotoFilter& filter, int index, float* minimum = nullptr,
                                float* maximum = nullptr);
    // The factor from a stored number to what its slider holds (25 for a size: a quarter of the longer
    // side is 25 % of it; else 1).
    static float SliderScaleOf(ParamCell kind) { return kind == ParamCell::Size ? 25.0f : 1.0f; }
    // Whether the catalogue knows the filter name.
    static bool IsKnownFilter(const PhotoFilter& filter);

    static constexpr int kMaxRows = PhotoFilter::kMaxParams;

    explicit FilterWatermarkPage(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnShowPage() override;
    void OnDismissPage() override;
    bool IsWatermarkDirty() override;
    void UpdateControls() override;
    float GetCellHeight(KwCellPath path) override;

    // Opens the filter picker.
    Q_INVOKABLE void OnPickFilter();
    // The filter chosen on the picker becomes the record's (a copy of it).
    void AssignFilter(const PhotoFilter* filter);
    // Opens the colour page for the colour parameter.
    void OnPickColor(int index);
    // The colour page wrote colour 1: it becomes the picked parameter's colour.
    void AssignParamColor();

    int colorParamIndex = -1;
    QPushButton* filterButton = nullptr;
    QLabel* filterStateLabel = nullptr;
    EditorSlider* combineSlider = nullptr;
    QLineEdit* combineTextBox = nullptr;

    // The controls of parameter row i (null where the row's kind has none).
    struct ParamRow
    {
        KwTableCell* cell = nullptr;
        ParamCell kind = ParamCell::Fallback;
        QLabel* label = nullptr;
        EditorSlider* slider = nullptr;
        QLineEdit* box = nullptr;
        EditorSlider* ySlider = nullptr;
        QLineEdit* yBox = nullptr;
        PickColorButton* colorButton = nullptr;
    };
    const ParamRow& Row(int index) const { return rows_[size_t(index)]; }
    // The number of parameter rows shown.
    int ShownParamRows() const { return shownRows_; }

protected:
    void AddKindRows() override;
    bool HasDrawingRows() const override { return false; }
    // Entering or leaving a box refreshes the page (the position mark follows the focused box).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rebuilds the parameter rows for the record's filter (when the filter or its shape changed).
    void RebuildParamRows(bool force);
    void UpdateFilterRow();
    // Shows the rows of the filter's parameters and hides the others.
    void ApplyRowVisibility();
    // Synchronises one number of a row with its slider and box; writes the record only when the user
    // works the slider or has typed into the box. True when the record changed.
    bool SyncParamNumber(float* stored, float scale, EditorSlider* slider, QLineEdit* box,
                         const float* snaps);
    bool IsPointControl(const QWidget* view) const;

    std::array<ParamRow, kMaxRows> rows_{};
    std::array<int8_t, kMaxRows> rowShown_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int shownRows_ = 0;
    KwStr rowsFilterName_;
    int rowsParamCount_ = -1;
};
