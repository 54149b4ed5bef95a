/*
 * Edits the crop record in place and has the canvas render the photo again after a change. Input
 * arrives through InquireSliders, InquireTextBoxes and the switch and button handlers, which write
 * the live record; UpdateControls carries the record back into the widgets. The record keeps zoom
 * and offsets as fractions, while the widgets show them times 100. Output sizes pass through
 * AdjustWidthAndHeightSliders, which applies the static size rules and can itself call
 * UpdateControls, with adjusting_ stopping the recursion. Handlers ask for LiveWatermark anew and
 * do nothing to the record when there is none.
 */
#include "PhotoCropWatermarkPanel.h"

#include "EditorSync.h"

#include "appkit/KwAppSound.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "core/KwStrFormat.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Snap points are in the sliders' own units, percent, not in the record's fractions; each list
// ends with EditorSync::kSnapEnd.
constexpr float kZoomSnaps[] = {0, 100, EditorSync::kSnapEnd};
constexpr float kOffsetSnaps[] = {-100, -50, 0, 50, 100, EditorSync::kSnapEnd};

EditorSlider* NewCropSlider(const char* name, float minimum, float maximum)
{
    auto* slider = new EditorSlider;
    slider->setObjectName(QString::fromLatin1(name));
    slider->SetRange(minimum, maximum);
    // Short enough that the row keeps its number box whole in the narrowest inspector.
    slider->setMinimumWidth(40);
    return slider;
}

} // namespace

// ---- The size rules

float PhotoCropWatermarkPanel::MaxSide(bool square, float photoSide)
{
    // Written as a negated comparison so that a photo side that is not a number also gives 6400,
    // as does the 0 of an unknown photo. A side of 8000 gives 8000 when not square; one of 4000
    // gives 6400. The result is never below 6400, so the minimum of 64 always stays under it.
    if (square || !(photoSide > kMaxSquareSide)) return kMaxSquareSide;
    return photoSide;
}

void PhotoCropWatermarkPanel::ClampSize(bool square, float photoWidth, float photoHeight, bool widthFocused,
                                        float* width, float* height)
{
    // Not a number counts as the smallest side.
    const auto clamp = [](float value, float maximum) {
        // std::clamp would hand a NaN straight back, since its comparisons are all false, hence
        // the separate test.
        return std::isnan(value) ? kMinSide : std::clamp(value, kMinSide, maximum);
    };
    *width = clamp(*width, MaxSide(square, photoWidth));
    *height = clamp(*height, MaxSide(square, photoHeight));
    // Both sides were clamped to the same 6400 limit here, so copying one to the other stays in
    // range. With 3000 by 2000, a focused width gives 3000 by 3000, otherwise the result is 2000
    // by 2000.
    if (square && *width != *height) {
        if (widthFocused)
            *height = *width;
        else
            *width = *height;
    }
}

float PhotoCropWatermarkPanel::SquareSideOf(float width, float height)
{
    // 1920 by 1080 gives 1080, and 9000 by 8000 gives 6400. There is no lower limit here; a side
    // under 64 is raised later by ClampSize.
    return std::min({width, height, kMaxSquareSide});
}

// ---- Page

PhotoCropWatermarkPanel::PhotoCropWatermarkPanel(QWidget* parent) : WatermarkPropsPanel(parent)
{
    watermarkType = Watermark::TYPE_CROP;
}

PhotoCropWatermarkPanel::~PhotoCropWatermarkPanel() = default;

void PhotoCropWatermarkPanel::AddKindRows()
{
    squareSwitch = EditorControls_NewSwitch("squareSwitch");
    connect(squareSwitch, &EditorSwitch::SwitchToggled, this, [this] { OnSquareSwitch(); });
    AddRow(QStringLiteral("EDITOR > CROP > SQUARE"), {squareSwitch});

    // A starting range only: AdjustWidthAndHeightSliders sets the maximum from the square mode and
    // the photo's size.
    widthSlider = NewCropSlider("widthSlider", kMinSide, kMaxSquareSide);
    widthSlider->SetTag(EditorSync::kWholeNumberTag);
    widthTextBox = NumberBox("widthTextBox", 'F');
    AddRow(QStringLiteral("EDITOR > CROP > WIDTH"),
           {widthSlider, widthTextBox, new QLabel(QStringLiteral("px"))});
    heightSlider = NewCropSlider("heightSlider", kMinSide, kMaxSquareSide);
    heightSlider->SetTag(EditorSync::kWholeNumberTag);
    heightTextBox = NumberBox("heightTextBox", 'F');
    AddRow(QStringLiteral("EDITOR > CROP > HEIGHT"),
           {heightSlider, heightTextBox, new QLabel(QStringLiteral("px"))});

    AddStaticSection();
    zoomClearButton = EditorControls_NewResetButton("zoomClearButton", false);
    connect(zoomClearButton, &QToolButton::clicked, this, [this] { OnZoomClearButton(); });
    // This range is also the limit for the zoom in the record: UpdateControls, InquireTextBoxes
    // and InquireSliders clamp to the slider's minimum and maximum, so changing it here changes
    // them too.
    zoomSlider = NewCropSlider("zoomSlider", 0, 200);
    zoomTextBox = NumberBox("zoomTextBox", 'f');
    zoomNameLabel = new QLabel;
    zoomNameLabel->setObjectName(QStringLiteral("zoomNameLabel"));
    zoomNameLabel->hide();
    // Taller than the other rows: "Aspect Fit" and "Aspect Fill" stand above the slider.
    AddRow(QStringLiteral("EDITOR > CROP > ZOOM"),
           {zoomClearButton, zoomSlider, zoomTextBox, new QLabel(QStringLiteral("%"))}, 60);
    // The slider has its parent only once AddRow has placed it. The label shares that parent but
    // is not part of the row's list of widgets: UpdateZoomNameLabel moves it by hand, in the same
    // coordinates as the slider's geometry.
    zoomNameLabel->setParent(zoomSlider->parentWidget());

    hOffsetSlider = NewCropSlider("hOffsetSlider", -100, 100);
    hOffsetTextBox = NumberBox("hOffsetTextBox", 'f');
    AddRow(QStringLiteral("EDITOR > CROP > HORIZONTAL"), {hOffsetSlider, hOffsetTextBox});
    vOffsetSlider = NewCropSlider("vOffsetSlider", -100, 100);
    vOffsetTextBox = NumberBox("vOffsetTextBox", 'f');
    AddRow(QStringLiteral("EDITOR > CROP > VERTICAL"), {vOffsetSlider, vOffsetTextBox});

    flipClearButton = EditorControls_NewResetButton("flipClearButton", false);
    connect(flipClearButton, &QToolButton::clicked, this, [this] { OnFlipClearButton(); });
    hFlipSwitch = new FlipImageSwitch2;
    hFlipSwitch->setObjectName(QStringLiteral("hFlipSwitch"));
    vFlipSwitch = new FlipImageSwitch2;
    vFlipSwitch->setObjectName(QStringLiteral("vFlipSwitch"));
    hFlipIcon = new EditorFlipIcon(QStringLiteral("\u25E7"), 'H');
    vFlipIcon = new EditorFlipIcon(QStringLiteral("\u2B12"), 'V');
    AddRow(QStringLiteral("EDITOR > CROP > MIRROR"),
           {flipClearButton, hFlipIcon, hFlipSwitch, vFlipIcon, vFlipSwitch});

    AddStaticSection();
    colorButton = new PickColorButton;
    colorButton->setObjectName(QStringLiteral("colorButton"));
    connect(colorButton, &QAbstractButton::clicked, this, [this] { OnPickCropColor(); });
    // Two switches stand for one state, the record's opacity. The first shows while there is a
    // fill and can only turn it off; the second shows while there is none and can only turn it on.
    // UpdateControls swaps them.
    colorOnSwitch = EditorControls_NewSwitch("colorOnSwitch");
    connect(colorOnSwitch, &EditorSwitch::SwitchToggled, this, [this] { OnColorOnSwitch(); });
    colorOffSwitch = EditorControls_NewSwitch("colorOffSwitch");
    connect(colorOffSwitch, &EditorSwitch::SwitchToggled, this, [this] { OnColorOffSwitch(); });
    AddRow(QStringLiteral("WATERMARK > CROP-BACK-COLOR"), {colorButton, colorOnSwitch, colorOffSwitch});

    memoryWarningLabel = new QLabel(Text("EDITOR > CROP > MEMORY-WARNING"));
    memoryWarningLabel->setObjectName(QStringLiteral("memoryWarningLabel"));
    memoryWarningLabel->setWordWrap(true);
    memoryWarningCell = AddRow(QString(), {memoryWarningLabel}, 60);
}

void PhotoCropWatermarkPanel::OnInitPage()
{
    WatermarkPropsPanel::OnInitPage();
    watermarkType = Watermark::TYPE_CROP;
    if (memoryWarningLabel) {
        // The label's text is kept as the pattern for the size, because CheckMemoryUsage
        // overwrites the label with the filled-in sentence. It has to be taken before the first
        // warning.
        memoryWarningStr0 = memoryWarningLabel->text();
        memoryWarningLabel->show();
    }
    // The label itself stays shown and its cell is what hides, so CheckMemoryUsage has just the
    // cell to switch.
    if (memoryWarningCell) HideCell(memoryWarningCell);
}

void PhotoCropWatermarkPanel::OnPresentPage()
{
    WatermarkPropsPanel::OnPresentPage();
    CheckMemoryUsage(false);
    if (zoomNameLabel) zoomNameLabel->hide();
    // The label's place depends on the slider's geometry, so it is worked out again when the page
    // is presented.
    UpdateZoomNameLabel();
}

void PhotoCropWatermarkPanel::OnHidePage()
{
    WatermarkPropsPanel::OnHidePage();
    // A plain refresh on leaving, not RenderPhoto, which would follow it with a memory check for a
    // page being hidden.
    if (CanvasView* canvas = Canvas()) canvas->UpdateImage();
}

void PhotoCropWatermarkPanel::PhotoSize(float* width, float* height) const
{
    *width = *height = 0;
    // Without a main page the size stays 0 by 0, which MaxSide turns into the 6400 limit.
    if (!gMainPanel) return;
    const KwGSize size = gMainPanel->GetRealImageSize();
    *width = size.width;
    *height = size.height;
}

void PhotoCropWatermarkPanel::UpdateControls()
{
    WatermarkPropsPanel::UpdateControls();
    Watermark* record = LiveWatermark();
    if (!record || !squareSwitch) return;
    {
        // Without the blocker, setting the switch could arrive as a user's toggle and run
        // OnSquareSwitch, which changes the size, plays a sound and calls back into this method.
        const QSignalBlocker block(squareSwitch);
        squareSwitch->setChecked(record->sizeMode == 0);
    }
    SyncNumericControlValue(&record->imageWidth, widthSlider, widthTextBox, nullptr);
    SyncNumericControlValue(&record->imageHeight, heightSlider, heightTextBox, nullptr);
    AdjustWidthAndHeightSliders();
    // Asked for again rather than carried across the call above, which can run a whole nested
    // refresh when it changes the size.
    record = LiveWatermark();
    if (!record) return;

    // Zoom, in percent within the slider's range (a value outside is written back clamped).
    float zoom = record->sizeZoom * 100;
    const float clamped = std::clamp(zoom, zoomSlider->Minimum(), zoomSlider->Maximum());
    // A stored zoom of 2.5 reads as 250, is clamped to 200 and goes back as 2.0; a NaN becomes 0.
    // A value already in range is not rewritten, so it gathers no rounding.
    if (clamped != zoom || std::isnan(zoom)) {
        zoom = std::isnan(zoom) ? 0 : clamped;
        record->sizeZoom = zoom * 0.01f;
    }
    // A slider being dragged and a box being typed into keep what the user has there; otherwise
    // the refresh would work against the input that caused it.
    if (!zoomSlider->IsTracked()) zoomSlider->SetValue(zoom);
    if (focusedView != zoomTextBox && !zoomTextBox->hasFocus())
        zoomTextBox->setText(EditorSync::FormatNumber(zoom).value_or(zoomTextBox->text()));
    UpdateZoomNameLabel();

    const std::pair<EditorSlider*, QLineEdit*> offsets[] = {{hOffsetSlider, hOffsetTextBox},
                                                            {vOffsetSlider, vOffsetTextBox}};
    // An offset runs from -1 to 1 in the record and from -100 to 100 here, so 0.25 shows as 25.
    const float values[] = {record->sizeDx * 100, record->sizeDy * 100};
    for (int i = 0; i < 2; ++i) {
        auto [slider, box] = offsets[i];
        if (!slider->IsTracked()) slider->SetValue(values[i]);
        if (focusedView != box && !box->hasFocus())
            box->setText(EditorSync::FormatNumber(values[i]).value_or(box->text()));
    }
    if (flipClearButton) flipClearButton->setVisible(record->hFlip || record->vFlip);
    // The zoom's clear button also shows for mirroring alone, because OnZoomClearButton resets the
    // flips along with the zoom.
    if (zoomClearButton) zoomClearButton->setVisible(record->sizeZoom != 0 || record->hFlip || record->vFlip);

    colorButton->SetRGB(record->colorR, record->colorG, record->colorB);
    const bool fill = record->opacity != 0;
    colorButton->setVisible(fill);
    colorOnSwitch->setVisible(fill);
    colorOffSwitch->setVisible(!fill);
    {
        const QSignalBlocker on(colorOnSwitch), off(colorOffSwitch);
        // Whichever switch is visible must sit in its resting position, on for the first and off
        // for the second, so that the next toggle means a change. The signals are blocked so that
        // this does not write the opacity.
        colorOnSwitch->setChecked(true);
        colorOffSwitch->setChecked(false);
    }
    CheckMemoryUsage(true);
    RenderPhoto();
}

void PhotoCropWatermarkPanel::RenderPhoto()
{
    CanvasView* canvas = Canvas();
    if (!canvas) return;
    // The warning follows the render that shows the crop, however long it takes.
    const QPointer<PhotoCropWatermarkPanel> self(this);
    canvas->UpdateImageWithSourcePhotoPath(QString(), false, [self] {
        if (self && self->LiveWatermark()) self->CheckMemoryUsage();
    });
}

void PhotoCropWatermarkPanel::AdjustWidthAndHeightSliders()
{
    Watermark* record = LiveWatermark();
    // UpdateControls calls this method and is called from it below; the flag makes the inner call
    // return at once instead of looping.
    if (!record || !widthSlider || adjusting_) return;
    adjusting_ = true;
    // The photo's own size comes from the main page: the crop record stays as it is (other threads read
    // it).
    float photoWidth = 0, photoHeight = 0;
    PhotoSize(&photoWidth, &photoHeight);
    const bool square = record->sizeMode == 0;
    // For a photo 8000 wide the width runs from 64 to 8000, and from 64 to 6400 once the output is
    // square.
    widthSlider->SetRange(kMinSide, MaxSide(square, photoWidth));
    heightSlider->SetRange(kMinSide, MaxSide(square, photoHeight));
    // Decides which side leads when the output is square: the height if its slider is held or its
    // box or slider has the focus, otherwise the width.
    const bool heightFocused = heightSlider->IsTracked() || focusedView == heightSlider ||
                               focusedView == heightTextBox || heightTextBox->hasFocus();
    float width = record->imageWidth, height = record->imageHeight;
    ClampSize(square, photoWidth, photoHeight, !heightFocused, &width, &height);
    // A NaN in the record differs from any clamped value, so it counts as changed and the widgets
    // are refreshed.
    const bool changed = width != record->imageWidth || height != record->imageHeight;
    record->imageWidth = width;
    record->imageHeight = height;
    if (changed) {
        // The boxes show the kept values, also the one being typed into.
        widthSlider->SetValue(width);
        heightSlider->SetValue(height);
        widthTextBox->setText(EditorSync::FormatPlainNumber(width));
        heightTextBox->setText(EditorSync::FormatPlainNumber(height));
        // Runs with the flag still set, so the nested refresh renders the photo with the new size
        // but does not clamp again.
        UpdateControls();
    }
    adjusting_ = false;
}

void PhotoCropWatermarkPanel::InquireTextBoxes()
{
    WatermarkPropsPanel::InquireTextBoxes();
    Watermark* record = LiveWatermark();
    if (!record || !zoomTextBox) return;
    // A box that holds no number leaves its value as it is; an empty box gives 0.
    const auto read = [](QLineEdit* box) -> std::optional<double> {
        if (box->text().trimmed().isEmpty()) return 0.0;
        return EditorSync::ParseNumber(box->text());
    };
    // Only the box being worked is read. The others show rounded text, and reading them back could
    // alter values that the user never touched.
    if (focusedView == zoomTextBox || zoomTextBox->hasFocus())
        if (const auto zoom = read(zoomTextBox))
            record->sizeZoom = std::clamp(float(*zoom), zoomSlider->Minimum(), zoomSlider->Maximum()) * 0.01f;
    // The division by 100 comes before the clamp: 50 becomes 0.5, and 250 becomes 2.5 and then 1.
    if (focusedView == hOffsetTextBox || hOffsetTextBox->hasFocus())
        if (const auto dx = read(hOffsetTextBox))
            record->sizeDx = std::clamp(float(*dx) * 0.01f, -1.0f, 1.0f);
    if (focusedView == vOffsetTextBox || vOffsetTextBox->hasFocus())
        if (const auto dy = read(vOffsetTextBox))
            record->sizeDy = std::clamp(float(*dy) * 0.01f, -1.0f, 1.0f);
    Apply();
}

void PhotoCropWatermarkPanel::InquireSliders()
{
    Watermark* record = LiveWatermark();
    if (!record || !zoomSlider) return;
    // Sizes are whole pixels, with the fraction dropped: 1234.7 gives 1234. A slider that is not
    // held is left unread, so moving one value cannot disturb the others.
    if (widthSlider->IsTracked()) record->imageWidth = std::trunc(widthSlider->Value());
    if (heightSlider->IsTracked()) record->imageHeight = std::trunc(heightSlider->Value());
    if (zoomSlider->IsTracked()) {
        // Clamped after snapping, so that the record's zoom stays within the slider's range
        // whatever value the snapping gives.
        const float zoom =
            std::clamp(InquireSlider(zoomSlider, kZoomSnaps), zoomSlider->Minimum(), zoomSlider->Maximum());
        record->sizeZoom = zoom * 0.01f;
        UpdateZoomNameLabel();
    }
    if (hOffsetSlider->IsTracked()) record->sizeDx = InquireSlider(hOffsetSlider, kOffsetSnaps) * 0.01f;
    if (vOffsetSlider->IsTracked()) record->sizeDy = InquireSlider(vOffsetSlider, kOffsetSnaps) * 0.01f;
    Apply();
}

void PhotoCropWatermarkPanel::Apply()
{
    // The size is put in range before the render, so the canvas does not draw from a size outside
    // the limits. The other widgets are refreshed only if the size changed.
    AdjustWidthAndHeightSliders();
    RenderPhoto();
}

void PhotoCropWatermarkPanel::OnSquareSwitch()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    record->sizeMode = squareSwitch->isChecked() ? 0 : 2;
    // A box that keeps the focus would also keep its old text in UpdateControls, and a focused
    // height box would take the lead in ClampSize.
    if (QWidget* focus = focusWidget()) focus->clearFocus();
    if (record->sizeMode == 0) {
        // Both sides become equal before UpdateControls runs, so the smaller side wins; ClampSize
        // alone would have taken the focused one.
        const float side = SquareSideOf(record->imageWidth, record->imageHeight);
        record->imageWidth = record->imageHeight = side;
    }
    HighlightRowByTouch(squareSwitch);
    PlaySound("UIto");
    UpdateControls();
    Apply();
}

void PhotoCropWatermarkPanel::OnZoomClearButton()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    PlaySound("UIcl");
    record->sizeZoom = 0;
    // Clearing the zoom undoes the mirroring too, so the crop returns to the whole photo,
    // unflipped; the offsets stay as they are.
    record->hFlip = record->vFlip = false;
    UpdateFlipIcon(hFlipIcon, false, 'H', true);
    UpdateFlipIcon(vFlipIcon, false, 'V', true);
    DirtyWatermarkImage();
    UpdateControls();
}

void PhotoCropWatermarkPanel::OnFlipClearButton()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    PlaySound("UIcl");
    record->hFlip = record->vFlip = false;
    UpdateFlipIcon(hFlipIcon, false, 'H', true);
    UpdateFlipIcon(vFlipIcon, false, 'V', true);
    DirtyWatermarkImage();
    UpdateControls();
}

void PhotoCropWatermarkPanel::OnFlipSwitch(EditorSwitch* sender)
{
    HighlightRowByTouch(sender);
    Watermark* record = LiveWatermark();
    if (!record) return;
    // Both switches are read whichever one was touched, but only the sender's icon is updated. A
    // sender other than hFlipSwitch is treated as the vertical one.
    record->hFlip = hFlipSwitch->isChecked();
    record->vFlip = vFlipSwitch->isChecked();
    UpdateFlipIcon(sender == hFlipSwitch ? hFlipIcon : vFlipIcon,
                   sender == hFlipSwitch ? record->hFlip : record->vFlip, sender == hFlipSwitch ? 'H' : 'V',
                   true);
    UpdateControls();
}

void PhotoCropWatermarkPanel::OnColorOnSwitch()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    HighlightRowByTouch(colorOnSwitch);
    PlaySound("UIto");
    // The fill is on or off here, stored as an opacity of 1 or 0; UpdateControls then hides this
    // switch and shows the other.
    record->opacity = colorOnSwitch->isChecked() ? 1 : 0;
    UpdateControls();
}

void PhotoCropWatermarkPanel::OnColorOffSwitch()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    HighlightRowByTouch(colorOffSwitch);
    PlaySound("UIto");
    record->opacity = colorOffSwitch->isChecked() ? 1 : 0;
    UpdateControls();
}

void PhotoCropWatermarkPanel::OnPickCropColor()
{
    HighlightRowByTouch(colorButton);
    PlaySound("UIen");
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(14);
}

void PhotoCropWatermarkPanel::UpdateZoomNameLabel()
{
    Watermark* record = LiveWatermark();
    if (!record || !zoomNameLabel) return;
    const float value = zoomSlider->Value();
    QString name;
    // Only exactly 0 and exactly 100 have a name; at 99.5 the label is hidden.
    if (value == 0)
        name = Text("EDITOR > CROP > ASPECT-FIT");
    else if (value == 100)
        name = Text("EDITOR > CROP > ASPECT-FILL");
    if (name.isEmpty()) {
        zoomNameLabel->hide();
        return;
    }
    zoomNameLabel->setText(name);
    zoomNameLabel->adjustSize();
    const float span = zoomSlider->Maximum() - zoomSlider->Minimum();
    // Maps the value to the middle of the slider's handle. With the slider at x 50, 232 wide and
    // ranging from 0 to 200, a value of 100 gives 0.5 * 200 + 12 + 50 = 162, so a label 60 wide
    // starts at 132. At 0 it would start at 32 and is held at 50.
    const int x = int((value - zoomSlider->Minimum()) / (span > 0 ? span : 1) * (zoomSlider->width() - 32) +
                      12 + zoomSlider->x());
    // Above the slider's groove, within the slider's span (clear of the row's title and number box).
    const int left = zoomSlider->x();
    // For a label wider than the slider the right limit would fall below the left one, which
    // std::clamp does not allow; the maximum keeps them in order.
    const int right = std::max(left, zoomSlider->x() + zoomSlider->width() - zoomNameLabel->width());
    const int top = std::max(0, zoomSlider->y() + zoomSlider->height() / 2 - 8 - zoomNameLabel->height());
    zoomNameLabel->move(std::clamp(x - zoomNameLabel->width() / 2, left, right), top);
    zoomNameLabel->show();
    zoomNameLabel->raise();
}

void PhotoCropWatermarkPanel::CheckMemoryUsage(bool delayed)
{
    if (!delayed) return CheckMemoryUsage();
    const QPointer<PhotoCropWatermarkPanel> self(this);
    // The check looks at the state of one second later, not at that of the call, and does nothing
    // if no record is live by then.
    QTimer::singleShot(1000, this, [self] {
        if (self && self->LiveWatermark()) self->CheckMemoryUsage();
    });
}

void PhotoCropWatermarkPanel::CheckMemoryUsage()
{
    Watermark* record = LiveWatermark();
    CanvasView* canvas = Canvas();
    if (!record || !memoryWarningCell) return;
    if (canvas && canvas->IsOutOfMemory()) {
        // Four bytes for each output pixel, with a square using its width twice: 6400 by 6400
        // gives 163840000 bytes. The product is made in double because large sides can pass the
        // range of a 32-bit integer.
        const long long bytes =
            (long long)(double(record->imageWidth) * 4 *
                        double(record->sizeMode != 0 ? record->imageHeight : record->imageWidth));
        memoryWarningLabel->setText(memoryWarningStr0.arg(KwStrFormatDataSize(bytes).GetQString()));
        ShowCell(memoryWarningCell, true);
    } else {
        HideCell(memoryWarningCell);
    }
}
