/*
 * Edits a border watermark's size, inset and shadow by moving values between the live record and
 * the page's rows. InquireSliders and InquireTextBoxes carry user input into the record, mark its
 * picture dirty and ask the canvas to update. UpdateMetricsUI and UpdateControls go the other way
 * and also repair values that are out of range. The ranges UpdateMetricsUI gives the sliders are
 * shared state: text entry clamps to them or scales by them, and a change of units needs the old
 * one, so they have to be set before numbers are read.
 */
#include "BorderWatermarkPanel.h"
#include "PickClipArtPanelPage.h"

#include "EditorSync.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwPagePresentation.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "model/ClipArtStore.h"
#include "shell/MainPanel.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Without a main panel the size is zero. UpdateMetricsUI then skips unit conversion, and its lower
// bounds still give usable pixel ranges, 8 to 9 for the size and 0 to 1 for the inset.
KwGSize PhotoSize()
{
    return gMainPanel ? gMainPanel->GetImageSize() : KwGSize{0, 0};
}

// A box with the focus is left alone, so that a refresh cannot replace what the user is typing.
// Equal text is skipped because setText would still reset the box's cursor and undo history.
void SetBoxText(QLineEdit* box, const QString& text)
{
    if (box && !box->hasFocus() && box->text() != text) box->setText(text);
}

} // namespace

BorderWatermarkPanel::BorderWatermarkPanel(QWidget* parent) : VectorWatermarkPanel(parent) {}

void BorderWatermarkPanel::AddKindRows()
{
    AddPictureRow(false, false);
    // The size row of the frame: this page has no other scale row.
    borderScaleLabel = new QLabel(Text("Size"));
    borderScaleLabel->setObjectName(QStringLiteral("borderScaleLabel"));
    borderScaleSlider = new EditorSlider;
    borderScaleSlider->setObjectName(QStringLiteral("borderScaleSlider"));
    borderScaleTextBox = NumberBox("borderScaleTextBox", 'F');
    scaleUnitLabel = new QLabel;
    scaleUnitLabel->setObjectName(QStringLiteral("scaleUnitLabel"));
    AddRow(QString(), {borderScaleLabel, borderScaleSlider, borderScaleTextBox, scaleUnitLabel});
    insetSlider = new EditorSlider;
    insetSlider->setObjectName(QStringLiteral("insetSlider"));
    insetEditBox = NumberBox("insetEditBox", 'F');
    insetUnitLabel = new QLabel;
    insetUnitLabel->setObjectName(QStringLiteral("insetUnitLabel"));
    AddRow(QStringLiteral("Inset"), {insetSlider, insetEditBox, insetUnitLabel});
    AddColorRows(false);
    shadowRadiusSlider = new EditorSlider;
    shadowRadiusSlider->setObjectName(QStringLiteral("shadowRadiusSlider"));
    // This range is fixed, unlike those of the size and inset sliders, which UpdateMetricsUI sets
    // from the units and the style. The value label shows the top end, 0.1, as 10.0%.
    shadowRadiusSlider->SetRange(0, 0.1f);
    shadowRadiusValueLabel = new QLabel;
    shadowRadiusValueLabel->setObjectName(QStringLiteral("shadowRadiusValueLabel"));
    shadowRadiusCell = AddRow(QStringLiteral("Shadow Radius"), {shadowRadiusSlider, shadowRadiusValueLabel});
}

void BorderWatermarkPanel::OnInitPage()
{
    // Only a page without a kind gets this one, and it is in place before the base class
    // initialises.
    if (watermarkType == 0) watermarkType = Watermark::TYPE_BORDER;
    VectorWatermarkPanel::OnInitPage();
    if (pickImageButton) pickImageButton->setText(Text("Choose Style"));
    if (insetSlider) insetSlider->setAccessibleName(Text("Inset"));
    if (insetSlider) insetSlider->setAccessibleDescription(Text("Percent of the shorter photo edge"));
    if (opacitySlider) opacitySlider->setAccessibleName(Text("Opacity"));
    if (shadowSlider) shadowSlider->setAccessibleName(Text("Shadow Opacity"));
    if (shadowRadiusSlider) shadowRadiusSlider->setAccessibleName(Text("Shadow Radius"));
}

// Looks the record's clip art up in the store. On false the outputs are untouched, so callers that
// go on must have put their own defaults in them. A zero in the item counts as absent, which means
// that scale0 comes back as 1 rather than 0.
bool BorderWatermarkPanel::StyleScales(float* scale0, float* minScale, float* maxScale, bool* solid)
{
    Watermark* record = LiveWatermark();
    const ClipArt* item =
        record && record->clipArtId != 0 ? GetClipArtStore().FindItem(record->clipArtId) : nullptr;
    if (!item) return false;
    *scale0 = item->scale0 != 0 ? item->scale0 : 1.0f;
    *minScale = item->minScale != 0 ? item->minScale : 0.06f;
    *maxScale = item->maxScale != 0 ? item->maxScale : 1.0f;
    *solid = item->outputScheme == ClipArt::SOLID_COLOR_FRAME;
    return true;
}

// InquireTextBoxes uses this to choose the inverse of the formula that UpdateMetricsUI displayed.
// UpdateMetricsUI works out the same condition by itself, so the two have to change together.
bool BorderWatermarkPanel::IsThicknessMode()
{
    Watermark* record = LiveWatermark();
    float scale0 = 0, minScale = 0, maxScale = 0;
    bool solid = false;
    return record && record->sizeInPixels != 1 && StyleScales(&scale0, &minScale, &maxScale, &solid) &&
           solid && scale0 > 0;
}

// With toggle set, the record already names the new unit while its numbers and the slider range
// still belong to the old one. The steps therefore run in a fixed order: convert, set the new
// ranges, clamp the record, then show it.
void BorderWatermarkPanel::UpdateMetricsUI(bool toggle)
{
    VectorWatermarkPanel::UpdateMetricsUI(toggle);
    Watermark* record = LiveWatermark();
    if (!record) return;
    const bool pixels = record->sizeInPixels == 1;
    const QString unit = pixels ? QStringLiteral("px") : QStringLiteral("%");
    if (scaleUnitLabel) scaleUnitLabel->setText(unit);
    if (insetUnitLabel) insetUnitLabel->setText(unit);
    float scale0 = 1, minScale = 0.06f, maxScale = 1;
    bool solid = false;
    if (!StyleScales(&scale0, &minScale, &maxScale, &solid) || !borderScaleSlider || !insetSlider) return;
    const KwGSize photo = PhotoSize();
    const float h = std::min(photo.width, photo.height) / 2;
    const float pxMax = h * scale0;
    const float insetMaxPx = 0.2f * h;
    const bool thickness = !pixels && solid && scale0 > 0;
    // The second term gives a solid frame the same 0.5 limit in pixels, where thickness is false.
    // Without it the conversion to pixels would divide by 0.2 and the conversion back would
    // multiply by 0.5.
    const float insetMaxFrac = thickness || (pixels && solid && scale0 > 0) ? 0.5f : 0.2f;
    // The conditions keep both divisors above zero. When they fail, the numbers are not converted,
    // only clamped to the new ranges below.
    if (toggle && pxMax > 8 && maxScale > minScale) {
        // The old minimum has to be read before SetRange replaces it. Example for a 2000 by 1000
        // photo, scale0 1 and scales 0.06 to 1: pxMax is 500, so 0.53 becomes 0.47 * 492 / 0.94 +
        // 8 = 254 pixels, and the way back gives 0.53 again.
        const float oldMin = borderScaleSlider->Minimum();
        if (pixels) {
            record->imageScale = (record->imageScale - oldMin) * (pxMax - 8) / (maxScale - minScale) + 8;
            // On the same photo insetMaxPx is 100, so an inset of 0.1 becomes 50 pixels with a
            // limit of 0.2, or 20 pixels for a solid frame with its limit of 0.5.
            record->borderInset = record->borderInset * insetMaxPx / insetMaxFrac;
        } else {
            record->imageScale =
                (record->imageScale - oldMin) * (maxScale - minScale) / (pxMax - 8) + minScale;
            record->borderInset = record->borderInset * insetMaxFrac / insetMaxPx;
        }
        DirtyWatermarkImage();
    }
    // A small photo can leave pxMax below 8; the upper bound of at least 9 keeps the range from
    // turning empty or upside down.
    if (pixels)
        borderScaleSlider->SetRange(8, std::max(pxMax, 9.0f));
    else
        borderScaleSlider->SetRange(minScale, maxScale);
    insetSlider->SetRange(0, pixels ? std::max(insetMaxPx, 1.0f) : insetMaxFrac);
    // Non-finite values are replaced first because std::clamp hands a NaN back unchanged.
    if (!std::isfinite(record->imageScale)) record->imageScale = borderScaleSlider->Minimum();
    if (!std::isfinite(record->borderInset)) record->borderInset = 0;
    record->imageScale =
        std::clamp(record->imageScale, borderScaleSlider->Minimum(), borderScaleSlider->Maximum());
    record->borderInset = std::clamp(record->borderInset, insetSlider->Minimum(), insetSlider->Maximum());
    const QString title = Text(thickness ? "Thickness" : "Size");
    if (borderScaleLabel) borderScaleLabel->setText(title);
    borderScaleSlider->setAccessibleName(title);
    if (borderScaleTextBox) borderScaleTextBox->setAccessibleName(title);
    // A slider being dragged is not moved from here, or the handle would jump under the user's
    // finger.
    if (!borderScaleSlider->IsTracked()) borderScaleSlider->SetValue(record->imageScale);
    // Thickness is shown as imageScale * 25 * scale0, so 0.5 with scale0 0.8 reads 10.0. Otherwise
    // the percentage is the position within the slider's range, cut to a whole number: 0.3 in 0.06
    // to 1 reads 25. InquireTextBoxes holds the inverse of each formula.
    if (thickness)
        SetBoxText(borderScaleTextBox, QString::asprintf("%.1f", double(record->imageScale * 25 * scale0)));
    else if (pixels)
        SetBoxText(borderScaleTextBox, QString::number(int(record->imageScale)));
    else
        SetBoxText(borderScaleTextBox,
                   QString::number(int((record->imageScale - borderScaleSlider->Minimum()) * 100 /
                                       (borderScaleSlider->Maximum() - borderScaleSlider->Minimum()))));
    if (!insetSlider->IsTracked()) insetSlider->SetValue(record->borderInset);
    // The factor 50 turns the stored fraction into the percentage shown, 0.2 into 10.0;
    // InquireTextBoxes undoes it with 0.02.
    SetBoxText(insetEditBox, pixels ? QString::number(int(record->borderInset))
                                    : QString::asprintf("%.1f", double(record->borderInset * 50)));
}

void BorderWatermarkPanel::UpdateControls()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    // A shadow that is on with a zero radius gets a small one before the base class refreshes the
    // rows.
    if (record->shadow && record->borderShadowRadius == 0) record->borderShadowRadius = 0.01f;
    VectorWatermarkPanel::UpdateControls();
    // The record is fetched anew after the base call instead of trusting the earlier pointer
    // across it.
    record = LiveWatermark();
    if (!record) return;
    // A negative radius is shown as 0.01 with the shadow on and as 0 with it off; the record keeps
    // its own value.
    const float r =
        record->borderShadowRadius >= 0 ? record->borderShadowRadius : (record->shadow ? 0.01f : 0.0f);
    if (shadowRadiusSlider && !shadowRadiusSlider->IsTracked()) shadowRadiusSlider->SetValue(r);
    if (shadowRadiusValueLabel) shadowRadiusValueLabel->setText(QString::asprintf("%.1f%%", double(100 * r)));
}

void BorderWatermarkPanel::InquireSliders()
{
    // Taken before the base call so that a change of opacity made there can be noticed at the end,
    // where it updates the canvas without marking the picture dirty.
    const float opacity0 = LiveWatermark() ? LiveWatermark()->opacity : 0;
    VectorWatermarkPanel::InquireSliders();
    Watermark* record = LiveWatermark();
    if (!record) return;
    bool dragged = false;
    if (borderScaleSlider && borderScaleSlider->IsTracked()) {
        record->imageScale = borderScaleSlider->Value();
        dragged = true;
    }
    if (insetSlider && insetSlider->IsTracked()) {
        record->borderInset = insetSlider->Value();
        dragged = true;
    }
    if (shadowSlider && shadowSlider->IsTracked()) {
        // Raising the shadow's opacity from a state without a radius supplies one, so that the two
        // settings describe a shadow together.
        if (shadowSlider->Value() > 0 && record->borderShadowRadius <= 0) record->borderShadowRadius = 0.01f;
        dragged = true;
    }
    if (shadowRadiusSlider && shadowRadiusSlider->IsTracked()) {
        const float value = shadowRadiusSlider->Value();
        record->borderShadowRadius = value;
        // The radius drives the whole shadow: zero switches it off and clears shadowK, and a value
        // above zero switches it on. shadowK becomes 0.5 only if it was not above zero, so a
        // chosen 0.2 survives a change of radius.
        record->shadow = value > 0;
        if (value <= 0)
            record->shadowK = 0;
        else if (record->shadowK <= 0)
            record->shadowK = 0.5f;
        dragged = true;
    }
    // The opacity is applied when the frame is drawn: the frame's picture is not made again for it.
    if (dragged) DirtyWatermarkImage();
    if (dragged || record->opacity != opacity0)
        if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark(dragged);
}

void BorderWatermarkPanel::InquireTextBoxes()
{
    VectorWatermarkPanel::InquireTextBoxes();
    Watermark* record = LiveWatermark();
    float scale0 = 1, minScale = 0.06f, maxScale = 1;
    bool solid = false;
    if (!record || !borderScaleSlider || !insetSlider || !StyleScales(&scale0, &minScale, &maxScale, &solid))
        return;
    // An empty box yields nothing and leaves the record as it is, so a box can be cleared while
    // typing. Text that does not parse counts as 0, which in pixel units is then clamped to the
    // slider's minimum.
    const auto typed = [](QLineEdit* box) -> std::optional<float> {
        if (!box || box->text().isEmpty()) return std::nullopt;
        return float(EditorSync::ParseNumber(box->text(), false).value_or(0));
    };
    const auto focused = [this](QLineEdit* box) { return box && (box->hasFocus() || focusedView == box); };
    // In pixels both boxes are read. In percent only the box being edited is, because the display
    // is rounded: a size of 0.3 in the range 0.06 to 1 shows 25, which would read back as 0.295
    // while the user edits the inset.
    if (record->sizeInPixels == 1) {
        if (const auto v = typed(borderScaleTextBox))
            record->imageScale = std::clamp(*v, borderScaleSlider->Minimum(), borderScaleSlider->Maximum());
        if (const auto v = typed(insetEditBox))
            record->borderInset = std::clamp(*v, insetSlider->Minimum(), insetSlider->Maximum());
    } else if (focused(borderScaleTextBox)) {
        // Inverse of the display formulas: a thickness of 10 with scale0 0.8 gives 10 / 20 = 0.5.
        // IsThicknessMode has made sure that scale0 is above 0 before the division.
        if (const auto v = typed(borderScaleTextBox))
            record->imageScale =
                IsThicknessMode()
                    ? *v / (scale0 * 25)
                    : borderScaleSlider->Minimum() +
                          (borderScaleSlider->Maximum() - borderScaleSlider->Minimum()) * *v * 0.01f;
    } else if (focused(insetEditBox)) {
        if (const auto v = typed(insetEditBox)) record->borderInset = *v * 0.02f;
    }
    DirtyWatermarkImage();
    if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark(true);
}

void BorderWatermarkPanel::OnPickImage()
{
    HighlightRowByTouch(pickImageButton);
    if (!LiveWatermark()) return;
    const QString gridPage = QString::fromLatin1(kGridPageId);
    // The page is looked up by its id, so a build in which it is not registered shows a notice
    // instead of trying to load it.
    if (!KwApp_IsPageRegistered(gridPage)) {
        ShowPickerMissing();
        return;
    }
    if (KwPage* grid = KwApp_LoadPage(gridPage)) {
        // The grid is initialised between loading and presenting, so it is set up by the time it
        // appears.
        PickClipArtPanelPage::InitGrid(grid, -1);
        KwApp_PresentPage(grid, this);
    }
}
