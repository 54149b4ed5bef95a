#pragma once

#include "RedactionControlsFactory.h"

#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

// The editing panel of a cover watermark: placement, effect and its strength or colour, and for a
// hand-placed cover its shape, rotation, size and position; with an automatic placement, the result of
// the last face scan. The panel keeps its own copy of the values and reports every change at once with
// all of them (RedactionControlsChange). Made by RedactionControlsFactory; main thread only.
class RedactionControls : public QWidget
{
    Q_OBJECT

public:
    RedactionControls(const RedactionControlsValues& values, RedactionControlsChange onChange,
                      QWidget* parent = nullptr);

    const RedactionControlsValues& GetValues() const { return values; }
    // The faces of the last scan: none before a result, negative for a failed scan.
    std::optional<int64_t> GetFaceScanCount() const { return faceScanCount; }
    // The face-scan line the panel shows for a count.
    static QString FaceScanStatusText(std::optional<int64_t> count);

    // The user's edits, as the controls make them (also what tests drive).
    void SetPlacement(int64_t placement);
    void SetMode(int64_t mode);
    void SetStrength(double strength);
    void SetColor(const QColor& color);
    void SetShape(int64_t shape);
    void SetRotation(double rotation);
    void SetWidth(double width);
    void SetHeight(double height);
    // Positions as fractions of the free room beside the cover (0 to 1).
    void SetHorizontalPosition(double position);
    void SetVerticalPosition(double position);
    double GetHorizontalPosition() const;
    double GetVerticalPosition() const;

public slots:
    // A finished face scan: the object is the number of faces; ignored while the placement is manual.
    void OnFaceScanDidFinish(const QVariant& object);

private:
    struct SliderRow
    {
        QWidget* row = nullptr;
        QLabel* title = nullptr;
        QLabel* value = nullptr;
        QSlider* slider = nullptr;
    };
    SliderRow MakeSliderRow(const QString& title, double from, double to);
    void SetSliderValue(SliderRow& row, double value, double from, double to);
    void SendChange();
    // Sets one value and reports the change; nothing when it is the same or the controls are refreshed.
    template <typename T>
    void Change(T& field, const T& value);
    // Puts the values into the controls without reporting anything.
    void Refresh();

    RedactionControlsValues values;
    RedactionControlsChange onChange;
    std::optional<int64_t> faceScanCount;
    bool refreshing = false;

    QComboBox* placementMenu = nullptr;
    QComboBox* effectMenu = nullptr;
    QComboBox* shapeMenu = nullptr;
    QWidget* colorRow = nullptr;
    QPushButton* colorButton = nullptr;
    SliderRow strengthRow;
    QWidget* manualBox = nullptr;
    QLabel* rotationValue = nullptr;
    QSlider* rotationSlider = nullptr;
    SliderRow widthRow, heightRow, horizontalRow, verticalRow;
    QWidget* statusBox = nullptr;
    QLabel* statusLabel = nullptr;
};
