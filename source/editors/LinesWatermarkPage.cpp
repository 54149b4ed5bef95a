/*
 * Adds the rows for guide lines to the shared watermark editor and keeps them in step with the
 * live record. AddKindRows builds the controls, UpdateControls brings them and the record into
 * line, and InquireSliders takes over the value of a slider in use. The switch and reset handlers
 * write the record, mark the image dirty and then refresh. LiveWatermark can give null, so each
 * method tests the record before touching it.
 */
#include "LinesWatermarkPage.h"

#include "EditorSync.h"

#include "appkit/KwAppSound.h"
#include "core/KwLocalize.h"
#include "shell/MainPanel.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace {} // namespace

// Quarter steps over the sliders' 0 to 1 range; kSnapEnd closes the list and has to stay last.
const float LinesWatermarkPage::kSnaps[] = {0, 0.25f, 0.5f, 0.75f, 1, EditorSync::kSnapEnd};

LinesWatermarkPage::LinesWatermarkPage(QWidget* parent) : WatermarkPropsPanel(parent)
{
    watermarkType = Watermark::TYPE_LINES;
}

void LinesWatermarkPage::AddKindRows()
{
    shapeSwitch =
        new EditorSegments({QStringLiteral("+"), QStringLiteral("\u00D7"), QStringLiteral("\u2733")});
    shapeSwitch->setObjectName(QStringLiteral("shapeSwitch"));
    AddRow(QStringLiteral("EDITOR > LINES > SHAPE"), {shapeSwitch});

    sizeResetButton = EditorControls_NewResetButton("sizeResetButton");
    connect(sizeResetButton, &QToolButton::clicked, this, [this] { OnResetSizeButton(); });
    sizeSlider = new EditorSlider;
    sizeSlider->setObjectName(QStringLiteral("sizeSlider"));
    sizeSlider->SetRange(0, 1);
    sizeTexter = NumberBox("sizeTexter", 'F');
    AddRow(QStringLiteral("EDITOR > LINES > SIZE"), {sizeResetButton, sizeSlider, sizeTexter});

    widthResetButton = EditorControls_NewResetButton("widthResetButton");
    connect(widthResetButton, &QToolButton::clicked, this, [this] { OnResetWidthButton(); });
    widthSlider = new EditorSlider;
    widthSlider->setObjectName(QStringLiteral("widthSlider"));
    widthSlider->SetRange(0, 1);
    widthTexter = NumberBox("widthTexter", 'F');
    AddRow(QStringLiteral("EDITOR > LINES > WIDTH"), {widthResetButton, widthSlider, widthTexter});

    colorButton = new PickColorButton;
    colorButton->setObjectName(QStringLiteral("colorButton"));
    connect(colorButton, &QAbstractButton::clicked, this, [this] { OnPickLinesColor(); });
    AddRow(QStringLiteral("EDITOR > LINES > COLOR"), {colorButton});

    cornersCheck = new EditorSwitch;
    cornersCheck->setObjectName(QStringLiteral("cornersCheck"));
    cornersCheck->setProperty("kwEditorWired", true);
    connect(cornersCheck, &EditorSwitch::SwitchToggled, this, [this] { OnCornersCheck(); });
    AddRow(QStringLiteral("EDITOR > LINES > CORNERS"), {cornersCheck});
}

void LinesWatermarkPage::OnInitPage()
{
    WatermarkPropsPanel::OnInitPage();
    // Set again after the base set-up, so the kind holds even if that step changed it.
    watermarkType = Watermark::TYPE_LINES;
}

void LinesWatermarkPage::UpdateControls()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    WatermarkPropsPanel::UpdateControls();
    // Fetched again because the base refresh has run in between and the earlier pointer may no
    // longer be the live record. The rows may also not be built yet, which the shapeSwitch test
    // catches.
    record = LiveWatermark();
    if (!record || !shapeSwitch) return;
    SyncRadioControlValue(&record->linesType, shapeSwitch);
    SyncNumericControlValue(&record->linesSize, sizeSlider, sizeTexter, kSnaps);
    SyncNumericControlValue(&record->linesWidth, widthSlider, widthTexter, kSnaps);
    colorButton->SetRGB(record->colorR, record->colorG, record->colorB);
    {
        // Without the blocker, setting the switch from the record could run OnCornersCheck, which
        // marks the image dirty and refreshes once more.
        const QSignalBlocker block(cornersCheck);
        cornersCheck->setChecked(record->linesCorners);
    }
    // The tolerance hides rounding: a size of 0.905 still counts as the default 0.9, while 0.92
    // brings up the reset button.
    ShowHideIconButton(sizeResetButton, std::fabs(kDefaultSize - record->linesSize) > 0.01f);
    ShowHideIconButton(widthResetButton, std::fabs(kDefaultWidth - record->linesWidth) > 0.01f);
}

void LinesWatermarkPage::InquireSliders()
{
    WatermarkPropsPanel::InquireSliders();
    Watermark* record = LiveWatermark();
    if (!record || !sizeSlider) return;
    // Only a tracked slider writes, so an idle one cannot put its own position over a value that
    // was set elsewhere.
    if (sizeSlider->IsTracked()) record->linesSize = InquireSlider(sizeSlider, kSnaps);
    if (widthSlider->IsTracked()) record->linesWidth = InquireSlider(widthSlider, kSnaps);
}

void LinesWatermarkPage::OnCornersCheck()
{
    HighlightRowByTouch(cornersCheck);
    PlaySound("UIto");
    // Written before the refresh; the other way round, UpdateControls would set the switch back to
    // the record's old value.
    if (Watermark* record = LiveWatermark()) record->linesCorners = cornersCheck->isChecked();
    DirtyWatermarkImage();
    UpdateControls();
}

void LinesWatermarkPage::OnResetSizeButton()
{
    HighlightRowByTouch(sizeResetButton);
    PlaySound("UIcl");
    if (Watermark* record = LiveWatermark()) record->linesSize = kDefaultSize;
    DirtyWatermarkImage();
    UpdateControls();
}

void LinesWatermarkPage::OnResetWidthButton()
{
    HighlightRowByTouch(widthResetButton);
    PlaySound("UIcl");
    if (Watermark* record = LiveWatermark()) {
        record->linesWidth = kDefaultWidth;
        // This reset covers two fields: the corner marks go off with the width, and the refresh
        // below shows it on the switch. The size reset changes its own field alone.
        record->linesCorners = false;
    }
    DirtyWatermarkImage();
    UpdateControls();
}

// Writes nothing itself; the button takes on the record's colour at the next UpdateControls.
void LinesWatermarkPage::OnPickLinesColor()
{
    HighlightRowByTouch(colorButton);
    PlaySound("UIen");
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(16);
}
