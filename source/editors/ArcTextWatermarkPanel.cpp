/*
 * Adds the controls for text on an arc to the text watermark editor: radius, fit, start angle,
 * facing and inner circle. The watermark record is the shared state. The update methods copy it
 * into the controls, and the inquire methods copy dragged sliders and typed numbers back. Each
 * override runs the base class first and does its own part only while there is a live record. The
 * radius is stored in the record's current unit, pixels or a fraction, so the slider's range, the
 * text box and the stored value have to change unit together.
 */
#include "ArcTextWatermarkPanel.h"

#include "EditorSync.h"

#include "appkit/KwAppSound.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// kSnapEnd closes the list, as the array is passed without a length; new angles go before it.
const float kAngle0Snaps[] = {-180, -90, 0, 90, 180, EditorSync::kSnapEnd};

// A number typed into a box: nothing when the box is not the one being edited or its text is no number
// (the record keeps its value, as in every editor).
std::optional<float> Typed(QLineEdit* box, QWidget* focused)
{
    if (!box || (box != focused && !box->hasFocus())) return std::nullopt;
    const auto number = EditorSync::ParseNumber(box->text());
    // NaN and infinity are refused here because std::clamp in the callers would let a NaN through
    // into the record.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return float(*number);
}

} // namespace

ArcTextWatermarkPanel::ArcTextWatermarkPanel(QWidget* parent) : TextWatermarkPanel(parent) {}

// Maps the span from autoRadius to smallerSide onto 0 to 1: with 200 and 1000, a radius of 600
// gives 400 / 800 = 0.5. Results outside the span are clamped, and a radius that is not finite
// gives 0.
float ArcTextWatermarkPanel::RadiusPixelsToFraction(float radius, float autoRadius, float smallerSide)
{
    if (!std::isfinite(radius)) return 0;
    // Without a span the division would be by zero or a negative number, so the radius is only
    // clamped. The negated comparison also catches NaN.
    if (!(smallerSide > autoRadius)) return std::clamp(radius, 0.0f, 1.0f);
    return std::clamp((radius - autoRadius) / (smallerSide - autoRadius), 0.0f, 1.0f);
}

// The radius slider's connection reacts to the press alone. Values of all three sliders are
// fetched by InquireSliders, which is why the angle and opacity sliders have no connection here.
void ArcTextWatermarkPanel::AddKindRows()
{
    TextWatermarkPanel::AddKindRows();
    radiusSlider = new EditorSlider;
    radiusSlider->setObjectName(QStringLiteral("radiusSlider"));
    radiusSlider->SetRange(0, 1);
    radiusTextBox = NumberBox("radiusTextBox", 'F');
    radiusMeticsUnits = new QLabel;
    radiusMeticsUnits->setObjectName(QStringLiteral("radiusMeticsUnits"));
    KwTableCell* radiusCell =
        AddRow(QStringLiteral("EDITOR > ARC-RADIUS"), {radiusSlider, radiusTextBox, radiusMeticsUnits});
    // The title is looked up so that it can be disabled together with the slider and the box; it
    // stays null when the row has no such label, and later uses test for that.
    radiusTitle = radiusCell->GetContentView()->findChild<QLabel*>(QStringLiteral("rowTitle"));
    if (radiusTitle) radiusTitle->setObjectName(QStringLiteral("radiusTitle"));
    connect(radiusSlider, &QSlider::sliderPressed, this, [this] { OnRadiusSlider(); });

    sizeToFitSwitch = new EditorSwitch;
    sizeToFitSwitch->setObjectName(QStringLiteral("sizeToFitSwitch"));
    AddRow(QStringLiteral("EDITOR > ARC-SIZE-TO-FIT"), {sizeToFitSwitch});
    connect(sizeToFitSwitch, &EditorSwitch::SwitchToggled, this, [this] { OnSizeToFitSwitch(); });

    angle0Slider = new EditorSlider;
    angle0Slider->setObjectName(QStringLiteral("angle0Slider"));
    angle0Slider->SetRange(-180, 180);
    angle0TextBox = NumberBox("angle0TextBox", 'f');
    AddRow(QStringLiteral("EDITOR > ARC-START-ANGLE"), {angle0Slider, angle0TextBox});

    faceSwitch = new EditorSwitch;
    faceSwitch->setObjectName(QStringLiteral("faceSwitch"));
    AddRow(QStringLiteral("EDITOR > ARC-OUTWARD"), {faceSwitch});
    connect(faceSwitch, &EditorSwitch::SwitchToggled, this, [this] { OnFaceSwitch(); });

    innerCircleColorButton = new PickColorButton;
    innerCircleColorButton->setObjectName(QStringLiteral("innerCircleColorButton"));
    connect(innerCircleColorButton, &QToolButton::clicked, this, [this] { OnPickInnerCircleColor(); });
    innerCircleOpacitySlider = new EditorSlider;
    innerCircleOpacitySlider->setObjectName(QStringLiteral("innerCircleOpacitySlider"));
    innerCircleOpacitySlider->SetRange(0, 1);
    AddRow(QStringLiteral("EDITOR > ARC-INNER-CIRCLE"), {innerCircleOpacitySlider, innerCircleColorButton});
}

void ArcTextWatermarkPanel::OnInitPage()
{
    // Set before the base initialises the page, so that its work already sees the arc type.
    watermarkType = Watermark::TYPE_ARC_TEXT;
    // The switches are handled here, not by the base's wiring.
    TextWatermarkPanel::OnInitPage();
}

// Copies the record into the controls but passes over a slider being dragged and a box with the
// focus, so the user's input is not overwritten halfway.
void ArcTextWatermarkPanel::UpdateControls()
{
    TextWatermarkPanel::UpdateControls();
    Watermark* record = LiveWatermark();
    if (!record) return;
    // A fraction is shown as a percentage: 0.25 appears as 25, while a radius in pixels is shown
    // unchanged.
    const bool pixels = record->sizeInPixels == 1;
    if (radiusSlider && !radiusSlider->IsTracked()) radiusSlider->SetValue(record->textArcRadius);
    if (radiusTextBox && !radiusTextBox->hasFocus())
        if (const auto text =
                EditorSync::FormatNumber(pixels ? record->textArcRadius : record->textArcRadius * 100))
            radiusTextBox->setText(*text);
    if (angle0Slider && !angle0Slider->IsTracked()) angle0Slider->SetValue(record->textArcAngle0);
    if (angle0TextBox && !angle0TextBox->hasFocus())
        if (const auto text = EditorSync::FormatNumber(record->textArcAngle0)) angle0TextBox->setText(*text);
    for (auto [check, value] : {std::pair{sizeToFitSwitch, record->textArcSizeToFit},
                                std::pair{faceSwitch, record->textArcOutward}})
        if (check && check->isChecked() != value) {
            // With signals blocked, setting a switch from the record cannot call its handler,
            // which would write the record again and, for the fit switch, come back to this
            // method.
            const QSignalBlocker blocker(check);
            check->setChecked(value);
        }
    SyncColorControlValue(&record->colorR3, &record->colorG3, &record->colorB3, innerCircleColorButton);
    if (innerCircleOpacitySlider && !innerCircleOpacitySlider->IsTracked())
        innerCircleOpacitySlider->SetValue(record->opacity3);
    // With size-to-fit on, the radius is not the user's to set, so its slider, box and title are
    // disabled.
    const bool manual = !record->textArcSizeToFit;
    for (QWidget* control : {static_cast<QWidget*>(radiusSlider), static_cast<QWidget*>(radiusTextBox),
                             static_cast<QWidget*>(radiusTitle)})
        if (control) control->setEnabled(manual);
}

// The steps depend on their order: convert the radius, set the slider's range for the unit, then
// show the value. On a toggle sizeInPixels already holds the new unit, while textArcRadius may
// still be in the old one.
void ArcTextWatermarkPanel::UpdateMetricsUI(bool toggle)
{
    TextWatermarkPanel::UpdateMetricsUI(toggle);
    Watermark* record = LiveWatermark();
    if (!record || !radiusSlider) return;
    const bool pixels = record->sizeInPixels == 1;
    if (radiusMeticsUnits) radiusMeticsUnits->setText(GetMetricsUnitStr());
    const float smaller =
        gMainPanel ? std::min(gMainPanel->GetImageWidth(), gMainPanel->GetImageHeight()) : 0.0f;
    const float autoRadius = Canvas() ? Canvas()->GetTextArcAutoRadius() : 0.0f;
    // A radius in pixels becomes the fraction at the same place of the slider.
    if (toggle && !pixels)
        record->textArcRadius = RadiusPixelsToFraction(record->textArcRadius, autoRadius, smaller);
    // In pixels the slider starts at the automatic radius. The upper end is kept at least 1 above
    // it, so the range is never empty, even without a main panel, when the smaller side counts as
    // 0.
    if (pixels)
        radiusSlider->SetRange(autoRadius, std::max(smaller, autoRadius + 1));
    else
        radiusSlider->SetRange(0, 1);
    if (!radiusSlider->IsTracked()) radiusSlider->SetValue(record->textArcRadius);
    if (radiusTextBox && !radiusTextBox->hasFocus())
        if (const auto text =
                EditorSync::FormatNumber(pixels ? record->textArcRadius : record->textArcRadius * 100))
            radiusTextBox->setText(*text);
    const bool manual = !record->textArcSizeToFit;
    if (radiusSlider) radiusSlider->setEnabled(manual);
    if (radiusTextBox) radiusTextBox->setEnabled(manual);
    if (radiusTitle) radiusTitle->setEnabled(manual);
}

void ArcTextWatermarkPanel::InquireSliders()
{
    TextWatermarkPanel::InquireSliders();
    Watermark* record = LiveWatermark();
    if (!record) return;
    // Taken only during a drag of an enabled slider; at other times the record keeps its radius,
    // including one typed into the box.
    if (radiusSlider && radiusSlider->IsTracked() && radiusSlider->isEnabled()) {
        const float value = radiusSlider->Value();
        // Pixel radii are rounded up to whole pixels, 120.3 to 121; fractions are stored as they
        // are.
        record->textArcRadius = record->sizeInPixels == 1 ? std::ceil(value) : value;
        DirtyWatermarkImage();
    }
    if (angle0Slider && angle0Slider->IsTracked())
        record->textArcAngle0 = InquireSlider(angle0Slider, kAngle0Snaps);
    // Read on each call, dragged or not, so the slider must already show the record's opacity.
    // UpdateControls sees to that.
    if (innerCircleOpacitySlider) record->opacity3 = innerCircleOpacitySlider->Value();
}

void ArcTextWatermarkPanel::InquireTextBoxes()
{
    TextWatermarkPanel::InquireTextBoxes();
    Watermark* record = LiveWatermark();
    if (!record) return;
    if (angle0Slider)
        if (const auto typed = Typed(angle0TextBox, focusedView))
            record->textArcAngle0 = std::clamp(*typed, angle0Slider->Minimum(), angle0Slider->Maximum());
    if (radiusSlider && radiusTextBox && radiusTextBox->isEnabled() && !radiusTextBox->text().isEmpty())
        if (const auto typed = Typed(radiusTextBox, focusedView)) {
            // A typed 50 means 50 pixels or 0.5, depending on the unit. The clamp then uses the
            // range UpdateMetricsUI set for the same unit: in pixels with a range of 200 to 1000,
            // 50 becomes 200.
            const float value = record->sizeInPixels == 1 ? *typed : *typed * 0.01f;
            record->textArcRadius = std::clamp(value, radiusSlider->Minimum(), radiusSlider->Maximum());
            DirtyWatermarkImage();
        }
    // The canvas is updated even when no number was taken from this panel's boxes, as the base may
    // have changed the record.
    if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark();
}

void ArcTextWatermarkPanel::OnFaceSwitch()
{
    HighlightRowByTouch(faceSwitch);
    Watermark* record = LiveWatermark();
    if (!record || !faceSwitch) return;
    record->textArcOutward = faceSwitch->isChecked();
    DirtyWatermarkImage();
    UpdateNavBar();
    const QPointer<ArcTextWatermarkPanel> self(this);
    // The canvas gets its update 150 ms after the switch was flipped. By then the panel, the
    // record or the canvas may be gone, so each is tested again.
    QTimer::singleShot(150, this, [self] {
        if (self && self->LiveWatermark() && Canvas()) Canvas()->UpdateSelectedWatermark(true);
    });
}

void ArcTextWatermarkPanel::OnSizeToFitSwitch()
{
    HighlightRowByTouch(sizeToFitSwitch);
    Watermark* record = LiveWatermark();
    if (!record || !sizeToFitSwitch) return;
    record->textArcSizeToFit = sizeToFitSwitch->isChecked();
    DirtyWatermarkImage();
    // Must follow the write to the record: UpdateControls sets the switch from the record and
    // would otherwise flip it back. It also enables or disables the radius controls.
    UpdateControls();
    UpdateNavBar();
    // Updates at once and again after 150 ms, unlike OnFaceSwitch, which only does the later one.
    if (Canvas()) Canvas()->UpdateSelectedWatermark(true);
    const QPointer<ArcTextWatermarkPanel> self(this);
    QTimer::singleShot(150, this, [self] {
        if (self && self->LiveWatermark() && Canvas()) Canvas()->UpdateSelectedWatermark(true);
    });
}

// Taking hold of the slider means a radius chosen by hand, so size-to-fit is switched off in the
// record and on screen. The radius itself is not read here; InquireSliders fetches it during the
// drag.
void ArcTextWatermarkPanel::OnRadiusSlider()
{
    HighlightRowByTouch(radiusSlider);
    Watermark* record = LiveWatermark();
    if (!record) return;
    record->textArcSizeToFit = false;
    if (sizeToFitSwitch) {
        // Blocked so that clearing the switch does not run OnSizeToFitSwitch as if the user had
        // flipped it.
        const QSignalBlocker blocker(sizeToFitSwitch);
        sizeToFitSwitch->setChecked(false);
    }
    if (Canvas()) Canvas()->UpdateSelectedWatermark(true);
}

// Only opens the panel for the choice and leaves the record alone; the button takes its colour
// from colorR3, colorG3 and colorB3 in UpdateControls.
void ArcTextWatermarkPanel::OnPickInnerCircleColor()
{
    HighlightRowByTouch(innerCircleColorButton);
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(8);
}
