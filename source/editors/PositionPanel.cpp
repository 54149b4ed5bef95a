/*
 * Edits where and how the watermark open in the main panel is drawn: pins and offsets, tiling,
 * lock, size, opacity and angle. Controls write straight into the live record and have the canvas
 * redraw it, while UpdateControls carries the record's values back to the controls; the updating_
 * flag keeps that second path from feeding the first. A copy of the fields is taken before
 * editing, so Cancel can put them back and IsChanged can tell on hiding whether the store must
 * save. Nudging is a mode on top of this, with its own toolbar, a repeat timer, an
 * application-wide key filter and a second, smaller copy for its own Cancel. The pin and nudge
 * arithmetic sits in static functions that need no page.
 */
#include "PositionPanel.h"

#include "EditorSync.h"
#include "WatermarkPropsPanel.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwBarHelpers.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewState.h"
#include "canvas/CanvasView.h"
#include "core/KwAppColor.h"
#include "core/KwGeometry.h"
#include "core/KwLocalize.h"
#include "model/WatermarkStore.h"
#include "shell/HelpPanel.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The page that is up, or null. Init and show set it, hide and the destructor clear it, and IsUp
// and IsNudging answer from it without needing an instance.
PositionPanel* positionPanel = nullptr;

// Offsets are fractions in the record and percentages on screen: 0.125 becomes "12.50".
// ApplyPositionText divides by 100 on the way back.
QString OffsetText(float value)
{
    return QString::asprintf("%.02f", double(value) * 100);
}

} // namespace

// ---- The geometry

int PositionPanel::SegmentOfPin(int32_t pin)
{
    // Pins count from the far edge and segments from the near one, so 3 - pin turns one into the
    // other: pin 3 is segment 0, pin 2 segment 1, pin 1 segment 2. A pin outside 1 to 3 shows as
    // segment 0.
    return pin >= 1 && pin <= 3 ? 3 - pin : 0;
}

// The inverse of SegmentOfPin for segments 0 to 2. Others are clamped first, so the result is a
// valid pin whatever comes in: segment 5 gives pin 1.
int32_t PositionPanel::PinOfSegment(int segment)
{
    return 3 - std::clamp(segment, 0, 2);
}

// Moves a record by a step in image pixels, dx to the right and dy downwards, whatever the pins
// and the unit of its offsets. The centre is given as fractions of the image and matters just for
// a centred axis.
void PositionPanel::NudgeRecord(Watermark& record, float dx, float dy, float width, float height,
                                float centreX, float centreY)
{
    const bool pixels = record.sizeInPixels == 1;
    const auto axis = [pixels](float step, int32_t& pin, float& offset, float length, float centre) {
        // Leaving before the pin is looked at keeps an axis that does not move centred: a nudge to
        // the right must not unpin the vertical axis.
        if (step == 0) return;
        // Pin 1 measures its offset from the right or bottom edge, so moving right or down makes
        // the offset smaller.
        if (pin == 1) step = -step;
        if (pin == 2) {
            // From where the centred watermark is, measured from the start edge.
            pin = 3;
            // A centred axis gets a real offset before the step is added, in the record's own
            // unit. With centre 0.5 and a length of 2000 that is 1000 for a record in pixels, or
            // 0.5 for one in fractions.
            offset = pixels ? centre * length : centre;
        }
        // A pixel of the axis: x is a fraction of the width, y of the height.
        if (!pixels) step /= length > 0 ? length : 1;
        // For a record in fractions the step was scaled above: one pixel on a length of 2000 adds
        // 0.0005. An unknown length of 0 divides by 1, which avoids a division by zero.
        offset += step;
    };
    axis(dx, record.horPosPin, record.x, width, centreX);
    axis(dy, record.verPosPin, record.y, height, centreY);
}

// Makes a held arrow speed up: each repeat multiplies the step by kNudgeGrowth until kNudgeMaxStep
// caps it.
float PositionPanel::NextNudgeSpeed(float speed)
{
    return std::min(speed * kNudgeGrowth, kNudgeMaxStep);
}

// Gives the size slider's limits for a watermark type, where m is the shorter side of the image.
// The result is false when the type has no size or the range is empty, and an unlisted type leaves
// both outputs unwritten, so callers must check the result before using them.
bool PositionPanel::SizeRange(int32_t type, bool pixels, float m, float* minimum, float* maximum)
{
    float lo = 0, hi = 0;
    switch (type) {
    case Watermark::TYPE_TEXT:
        lo = 0.01f, hi = 0.5f;
        // Font sizes in pixels are cut to whole numbers: m = 1050 gives 10 to 525. With m = 0 both
        // ends are 0 and the range counts as empty.
        if (pixels) {
            *minimum = std::trunc(lo * m), *maximum = std::trunc(hi * m);
            return *maximum > *minimum;
        }
        break;
    case Watermark::TYPE_ARC_TEXT: lo = 0.05f, hi = 1.0f; break;
    case Watermark::TYPE_BORDER: lo = 0.0f, hi = 0.5f; break;
    case Watermark::TYPE_GRAPHIC:
    case Watermark::TYPE_VECTOR:
    case Watermark::TYPE_QRCODE:
    case Watermark::TYPE_SIGNATURE:
    case Watermark::TYPE_LINES: lo = 0.07f, hi = 1.5f; break;
    default: return false;
    }
    // The limits are fractions of m, so a record in pixels needs them multiplied: arc text with m
    // = 1000 gets 50 to 1000. Without a known m the fractions stay as they are.
    if (pixels && m > 0) lo *= m, hi *= m;
    *minimum = lo, *maximum = hi;
    return hi > lo;
}

// Points at the field that holds the size for this type, so the size slider can read and write it
// without knowing the type. The types here must match those of SizeRange. The pointer leads into
// the record and lives no longer than it does; null means the type has no size.
float* PositionPanel::SizeField(Watermark& record)
{
    switch (record.type) {
    case Watermark::TYPE_TEXT: return &record.textFontSize;
    case Watermark::TYPE_ARC_TEXT: return &record.textArcRadius;
    case Watermark::TYPE_GRAPHIC:
    case Watermark::TYPE_VECTOR:
    case Watermark::TYPE_BORDER:
    case Watermark::TYPE_QRCODE:
    case Watermark::TYPE_SIGNATURE:
    case Watermark::TYPE_LINES: return &record.imageScale;
    default: return nullptr;
    }
}

// ---- Page

PositionPanel::PositionPanel(QWidget* parent) : KwUITablePage(parent)
{
    setObjectName(QString::fromLatin1(kPageId));
    SetPageTitle(KwLocalize("EDITOR > POSITION"));
    BuildRows();
    doneButton = new QAction(KwLocalize("COMMON_STR_DONE"), this);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    connect(doneButton, &QAction::triggered, this, [this] { OnDoneButton(); });
    cancelButton = new QAction(KwLocalize("COMMON_STR_CANCEL"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QAction::triggered, this, [this] { OnCancelButton(); });
    toolbarNugdeButton = new QAction(KwLocalize("EDITOR > POSITION > NUDGE"), this);
    toolbarNugdeButton->setObjectName(QStringLiteral("toolbarNugdeButton"));
    connect(toolbarNugdeButton, &QAction::triggered, this, [this] { OnNudgeToolbarButton(); });
    auto* help = new QAction(QStringLiteral("?"), this);
    help->setObjectName(QStringLiteral("helpButton"));
    connect(help, &QAction::triggered, this, [this] { OnHelpButton(); });
    SetToolbarItems({toolbarNugdeButton, help});
    // Without a back button the bar offers Cancel and Done, the two ways that decide whether the
    // edits are put back or kept.
    SetHidesBackButton(true);
    SetBarItems({cancelButton}, {doneButton});
    nudgeTimer_ = new QTimer(this);
    nudgeTimer_->setInterval(kNudgeRepeatMs);
    // The tag is read at each timeout and not captured here, so the one timer serves all four
    // arrows and follows the last one pressed.
    connect(nudgeTimer_, &QTimer::timeout, this, [this] { OnNudgeButtonRepeat(nudgeTag_); });
}

// Undoes what reaches beyond the page: the application-wide key filter, the toolbar and the
// pointer to the page that is up.
PositionPanel::~PositionPanel()
{
    if (nudgeMode) qApp->removeEventFilter(this);
    // The toolbar belongs to the main panel's chrome while shown and has no parent while hidden.
    // It is never a child of this page, so Qt's deletion of children would not reach it.
    if (nudgeToolbar) delete nudgeToolbar.data();
    // Another page may have put itself here in the meantime, and its entry must stay.
    if (positionPanel == this) positionPanel = nullptr;
}

bool PositionPanel::IsUp()
{
    return positionPanel != nullptr;
}

bool PositionPanel::IsNudging()
{
    return positionPanel && positionPanel->nudgeMode;
}

// The live record being edited, looked up afresh on each call because the main panel owns the
// choice. Callers must expect null and do nothing then.
Watermark* PositionPanel::Record()
{
    Watermark* record = gMainPanel ? gMainPanel->GetEditedWatermark() : nullptr;
    // Once TakeSavedCopy has set the id, a different record counts as none. This keeps edits, and
    // the values Cancel puts back, from landing on another watermark. An id of 0 means no copy has
    // been taken yet, and the current record is accepted.
    if (record && watermarkId != 0 && record->id != watermarkId) return nullptr;
    return record;
}

KwTableCell* PositionPanel::AddRow(const QString& titleKey, const QList<QWidget*>& controls)
{
    KwTableCell* cell = WatermarkPropsPanel::RowCell(titleKey, controls);
    AddStaticCell(cell, 44);
    return cell;
}

// Makes a slider whose press, movement and release go to the shared handlers, which tell the
// sliders apart by pointer.
EditorSlider* PositionPanel::NewSlider(const char* name, float minimum, float maximum)
{
    auto* slider = new EditorSlider;
    slider->setObjectName(QString::fromLatin1(name));
    slider->setMinimumWidth(80);
    slider->SetRange(minimum, maximum);
    connect(slider, &QSlider::sliderPressed, this, [this, slider] { OnSliderTouchDown(slider); });
    connect(slider, &QSlider::sliderReleased, this, [this, slider] { OnSliderTouchUp(slider); });
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
        // UpdateControls sets sliders from the record under this flag. Without the check each such
        // change would be written back to the record as if the user had made it.
        if (!updating_) OnSlider(slider);
    });
    return slider;
}

PinModeControl::PinModeControl(const QStringList& titles, QWidget* parent) : EffectControl(titles, parent)
{
    hideAfter_ = kHoldToHide;
}

// Refreshes the page once a press on the switch has ended. The switch sits inside a row's cell, so
// the page is found by walking up the parents; outside such a page nothing happens.
void TileSwitch::OnPressFinished()
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* page = qobject_cast<PositionPanel*>(up)) {
            page->UpdateControls();
            return;
        }
}

// Creates the rows once, from the constructor, before any record is known. Ranges given here are
// starting values: OnInitPage narrows those of the position sliders and InitSizeSlider sets that
// of the size.
void PositionPanel::BuildRows()
{
    const QStringList horTitles{KwLocalize("WATERMARK > POSITION > LEFT"),
                                KwLocalize("WATERMARK > POSITION > CENTER"),
                                KwLocalize("WATERMARK > POSITION > RIGHT")};
    const QStringList verTitles{KwLocalize("WATERMARK > POSITION > TOP"),
                                KwLocalize("WATERMARK > POSITION > CENTER"),
                                KwLocalize("WATERMARK > POSITION > BOTTOM")};
    AddStaticSection();
    horPinTypeBar = new PinModeControl(horTitles);
    horPinTypeBar->setObjectName(QStringLiteral("horPinTypeBar"));
    connect(horPinTypeBar, &EditorSegments::SegmentTapped, this, [this](int s) { OnHorPinTypeBar(s); });
    AddRow(QStringLiteral("EDITOR > POSITION > HORIZONTAL"), {horPinTypeBar});
    horPosSlider = NewSlider("horPosSlider", 0, 1);
    horPosValue = WatermarkPropsPanel::NumberBox("horPosValue", 'f');
    // QLineEdit sends textEdited for the user's typing but not for setText, so the numbers that
    // UpdateControls and OnSlider put in the box do not come back as input.
    connect(horPosValue, &QLineEdit::textEdited, this, [this] { OnPositionTextEdited(horPosValue); });
    connect(horPosValue, &QLineEdit::returnPressed, this, [this] {
        ApplyPositionText(horPosValue);
        horPosValue->clearFocus();
    });
    horPosCell = AddRow(QString(), {horPosSlider, horPosValue, new QLabel(QStringLiteral("%"))});

    verPinTypeBar = new PinModeControl(verTitles);
    verPinTypeBar->setObjectName(QStringLiteral("verPinTypeBar"));
    connect(verPinTypeBar, &EditorSegments::SegmentTapped, this, [this](int s) { OnVerPinTypeBar(s); });
    AddRow(QStringLiteral("EDITOR > POSITION > VERTICAL"), {verPinTypeBar});
    verPosSlider = NewSlider("verPosSlider", 0, 1);
    verPosValue = WatermarkPropsPanel::NumberBox("verPosValue", 'f');
    connect(verPosValue, &QLineEdit::textEdited, this, [this] { OnPositionTextEdited(verPosValue); });
    connect(verPosValue, &QLineEdit::returnPressed, this, [this] {
        ApplyPositionText(verPosValue);
        verPosValue->clearFocus();
    });
    verPosCell = AddRow(QString(), {verPosSlider, verPosValue, new QLabel(QStringLiteral("%"))});

    // The tile grid: its gap and offsets.
    tileGapSlider = NewSlider("tileGapSlider", 0, 1);
    tileX0Slider = NewSlider("tileX0Slider", 0, 1);
    tileY0Slider = NewSlider("tileY0Slider", 0, 1);
    // The three tile sliders share one cell, which lets ShowHideTableCells swap the whole group
    // for the two position rows.
    tileCell = new KwTableCell();
    {
        auto* column = new QVBoxLayout(tileCell->GetContentView());
        column->setContentsMargins(16, 4, 16, 4);
        const std::pair<const char*, EditorSlider*> rows[] = {{"EDITOR > POSITION > TILE-GAP", tileGapSlider},
                                                              {"EDITOR > POSITION > TILE-X", tileX0Slider},
                                                              {"EDITOR > POSITION > TILE-Y", tileY0Slider}};
        for (const auto& [key, slider] : rows) {
            auto* line = new QHBoxLayout;
            auto* title = new QLabel(KwLocalize(key), tileCell->GetContentView());
            title->setMinimumWidth(72);
            line->addWidget(title);
            slider->setParent(tileCell->GetContentView());
            line->addWidget(slider);
            column->addLayout(line);
        }
    }
    AddStaticCell(tileCell, 120);

    AddStaticSection();
    modeSwitch = new TileSwitch;
    modeSwitch->setObjectName(QStringLiteral("modeSwitch"));
    connect(modeSwitch, &EditorSwitch::SwitchToggled, this, [this] { OnModeSwitch(modeSwitch); });
    AddRow(QStringLiteral("EDITOR > POSITION > TILE"), {modeSwitch});
    // Two switches edit the same lock flag, each in its own row: UpdateLockedControls shows the
    // first row, with the lock icon, while the watermark is locked and the second while it is not.
    isLockedSwitch1 = new EditorSwitch;
    isLockedSwitch1->setObjectName(QStringLiteral("isLockedSwitch1"));
    connect(isLockedSwitch1, &EditorSwitch::SwitchToggled, this, [this] { OnModeSwitch(isLockedSwitch1); });
    auto* lockIcon = new QLabel(QStringLiteral("\U0001F512"));
    lockIcon->setObjectName(QStringLiteral("isLockedIcon1"));
    isLockedCell1 = AddRow(QStringLiteral("EDITOR > POSITION > LOCKED"), {lockIcon, isLockedSwitch1});
    isLockedSwitch2 = new EditorSwitch;
    isLockedSwitch2->setObjectName(QStringLiteral("isLockedSwitch2"));
    connect(isLockedSwitch2, &EditorSwitch::SwitchToggled, this, [this] { OnModeSwitch(isLockedSwitch2); });
    isLockedCell2 = AddRow(QStringLiteral("EDITOR > POSITION > LOCK"), {isLockedSwitch2});

    AddStaticSection();
    sizeSlider = NewSlider("sizeSlider", 0, 1);
    sizeCell = AddRow(QStringLiteral("EDITOR > POSITION > SIZE"), {sizeSlider});
    // The range starts at 0.01 and not at 0, so the slider cannot make the watermark vanish
    // completely.
    opacitySlider = NewSlider("opacitySlider", 0.01f, 1);
    AddRow(QStringLiteral("EDITOR > OPACITY"), {opacitySlider});
    angleSlider = NewSlider("angleSlider", -180, 180);
    AddRow(QStringLiteral("EDITOR > ANGLE"), {angleSlider});
}

// Remembers the fields this page can change. A field added to the page must be added here, in
// IsChanged and in OnCancelButton, or it will be missed by saving or by Cancel.
void PositionPanel::TakeSavedCopy()
{
    const Watermark* record = Record();
    // With no record the id stays as it was. OnInitPage sets it to 0 first, so OnShowPage can see
    // that the copy is still owed and try again.
    if (!record) return;
    watermarkId = record->id;
    x0 = record->x, y0 = record->y;
    horPosPin0 = record->horPosPin, verPosPin0 = record->verPosPin;
    horPinAuto0 = record->horPinAuto, verPinAuto0 = record->verPinAuto;
    tile0 = record->tile;
    tileX00 = record->tileX0, tileY00 = record->tileY0, tileGap0 = record->tileGap;
    imageScale0 = record->imageScale, textFontSize0 = record->textFontSize;
    textArcRadius0 = record->textArcRadius;
    opacity0 = record->opacity, angle0 = record->angle;
    isPositionLocked0 = record->isPositionLocked;
}

void PositionPanel::OnInitPage()
{
    KwUITablePage::OnInitPage();
    positionPanel = this;
    // Forgets the watermark of an earlier use, so that Record accepts whichever one is open now.
    watermarkId = 0;
    TakeSavedCopy();
    // The position sliders keep the watermark's centre on the photo.
    if (CanvasView* canvas = WatermarkPropsPanel::Canvas()) {
        const QRectF range = canvas->GetSelectedWatermarkSafePositionRange(true);
        // An empty range, as when the canvas has nothing to measure, leaves the slider with the
        // limits it had.
        if (range.width() > 0) horPosSlider->SetRange(float(range.left()), float(range.right()));
        if (range.height() > 0) verPosSlider->SetRange(float(range.top()), float(range.bottom()));
    }
}

void PositionPanel::OnShowPage()
{
    KwUITablePage::OnShowPage();
    positionPanel = this;
    if (watermarkId == 0) TakeSavedCopy();
    KwApp_ShowToolBar(this, true, false);
    // The size limits depend on the record's type and unit, so they are set before UpdateControls
    // puts the value into the slider.
    InitSizeSlider();
    ShowHideTableCells(false);
    UpdateControls();
}

void PositionPanel::OnHidePage()
{
    KwUITablePage::OnHidePage();
    // Ends nudging while the page can still do so, which removes the key filter and the toolbar.
    // The nudged position is kept, as with the nudge bar's own Done.
    if (nudgeMode) OnNudgeDoneButton();
    // Whatever changed, the lock alone included, is kept: the store saves the record.
    if (!cancelled_ && IsChanged() && gWatermarkStore) gWatermarkStore->GotModified(watermarkId);
    if (positionPanel == this) positionPanel = nullptr;
}

void PositionPanel::InitSizeSlider()
{
    Watermark* record = Record();
    if (!record) return;
    // Sizes are measured against the shorter side of the image, so a size means the same on a
    // portrait and a landscape photo.
    const float m = gMainPanel ? std::min(gMainPanel->GetImageWidth(), gMainPanel->GetImageHeight()) : 0.0f;
    float lo = 0, hi = 0;
    const bool has = SizeRange(record->type, record->sizeInPixels == 1, m, &lo, &hi);
    if (has) sizeSlider->SetRange(lo, hi);
    if (sizeCell) ShowCell(sizeCell, has);
}

// A tiled watermark is laid out by gap and offsets, a single one by its position, so just one of
// the two groups shows. No record counts as not tiled.
void PositionPanel::ShowHideTableCells(bool animated)
{
    const Watermark* record = Record();
    const bool tiled = record && record->tile;
    ShowCell(horPosCell, !tiled, animated);
    ShowCell(verPosCell, !tiled, animated);
    ShowCell(tileCell, tiled, animated);
}

void PositionPanel::LayoutWatermark()
{
    if (CanvasView* canvas = WatermarkPropsPanel::Canvas()) canvas->UpdateSelectedWatermark(false);
}

// Brings the whole page in line with the record and then has the canvas lay the watermark out. It
// is the common last step of the handlers that change pins, switches or typed numbers. Controls
// the user is holding or typing in are passed over, so they do not jump under the hand.
void PositionPanel::UpdateControls()
{
    Watermark* record = Record();
    if (!record) return;
    // Set after the check for a record, so an early return cannot leave the flag on and the
    // sliders dead.
    updating_ = true;
    UpdateDoneButton();
    UpdateNudgeToolbar();
    // The refresh also writes to the record here: both flags are on after it has run.
    record->horPinAuto = true;
    record->verPinAuto = true;
    const int32_t type = record->type;
    // Decides just what the switch shows: off for borders and for types from TYPE_STEGO to 12,
    // even if the record's tile flag is set. ShowHideTableCells goes by the record's flag alone.
    const bool tilingOffered =
        record->tile && type != Watermark::TYPE_BORDER && !(type >= Watermark::TYPE_STEGO && type <= 12);
    modeSwitch->setChecked(tilingOffered);
    horPinTypeBar->SetSelectedIndex(SegmentOfPin(record->horPosPin));
    verPinTypeBar->SetSelectedIndex(SegmentOfPin(record->verPosPin));
    if (CanvasView* canvas = WatermarkPropsPanel::Canvas()) {
        // The sliders show the position the canvas reports, the number boxes the offset stored for
        // the pin, so the two need not show the same figure. A centred axis puts its slider in the
        // middle, where OnSliderTouchDown picks it up.
        const QPointF logical = canvas->GetWatermarkPosInLogicalUnits();
        const auto middle = [](EditorSlider* s) { return (s->Minimum() + s->Maximum()) / 2; };
        if (!horPosSlider->IsTracked())
            horPosSlider->SetValue(record->horPosPin == 2 ? middle(horPosSlider) : float(logical.x()));
        if (!verPosSlider->IsTracked())
            verPosSlider->SetValue(record->verPosPin == 2 ? middle(verPosSlider) : float(logical.y()));
    }
    // A box with the focus keeps the text being typed; rewriting it would reformat the number and
    // move the cursor at every keystroke.
    if (!horPosValue->hasFocus()) horPosValue->setText(OffsetText(record->x));
    if (!verPosValue->hasFocus()) verPosValue->setText(OffsetText(record->y));
    if (float* size = SizeField(*record); size && !sizeSlider->IsTracked()) sizeSlider->SetValue(*size);
    const std::pair<EditorSlider*, float> shown[] = {{tileGapSlider, record->tileGap},
                                                     {tileX0Slider, record->tileX0},
                                                     {tileY0Slider, record->tileY0},
                                                     {opacitySlider, record->opacity},
                                                     {angleSlider, record->angle}};
    for (const auto& [slider, value] : shown)
        if (!slider->IsTracked()) slider->SetValue(value);
    updating_ = false;
    UpdateLockedControls();
    LayoutWatermark();
}

// Makes the controls follow the lock: the matching lock row shows and the editing controls are
// switched off while locked.
void PositionPanel::UpdateLockedControls()
{
    const Watermark* record = Record();
    if (!record) return;
    const bool locked = record->isPositionLocked;
    ShowCell(isLockedCell1, locked, false);
    ShowCell(isLockedCell2, !locked, false);
    {
        // Toggling a lock switch runs OnModeSwitch, which refreshes the page and arrives here
        // again. Blocking the signals cuts that loop.
        const QSignalBlocker b1(isLockedSwitch1), b2(isLockedSwitch2);
        isLockedSwitch1->setChecked(locked);
        isLockedSwitch2->setChecked(locked);
    }
    // The two lock switches are left out of this list on purpose of use: if they were disabled as
    // well, a locked watermark could not be unlocked from here.
    for (QWidget* control : {static_cast<QWidget*>(sizeSlider), static_cast<QWidget*>(tileGapSlider),
                             static_cast<QWidget*>(tileX0Slider), static_cast<QWidget*>(tileY0Slider),
                             static_cast<QWidget*>(opacitySlider), static_cast<QWidget*>(angleSlider),
                             static_cast<QWidget*>(modeSwitch), static_cast<QWidget*>(horPosSlider),
                             static_cast<QWidget*>(verPosSlider), static_cast<QWidget*>(horPosValue),
                             static_cast<QWidget*>(verPosValue), static_cast<QWidget*>(horPinTypeBar),
                             static_cast<QWidget*>(verPinTypeBar)})
        KwApp_EnableView(control, !locked, false);
}

// Compares the live record with the copy from TakeSavedCopy. OnHidePage saves on its answer, and
// no record means nothing to save.
bool PositionPanel::IsChanged()
{
    const Watermark* record = Record();
    if (!record) return false;
    // Exact comparison, the lock included: a lock changed alone is a change to keep.
    return record->x != x0 || record->y != y0 || record->horPinAuto != horPinAuto0 ||
           record->verPinAuto != verPinAuto0 || record->horPosPin != horPosPin0 ||
           record->verPosPin != verPosPin0 || record->tile != tile0 || record->tileX0 != tileX00 ||
           record->tileY0 != tileY00 || record->tileGap != tileGap0 || record->opacity != opacity0 ||
           record->angle != angle0 || record->imageScale != imageScale0 ||
           record->textFontSize != textFontSize0 || record->textArcRadius != textArcRadius0 ||
           record->isPositionLocked != isPositionLocked0;
}

// Marks pending changes by making Done bold. The button stays usable either way, as it is also the
// way to leave without changes.
bool PositionPanel::UpdateDoneButton()
{
    const bool changed = IsChanged();
    QFont font = doneButton->font();
    font.setBold(changed);
    doneButton->setFont(font);
    doneButton->setProperty("emphasised", changed);
    return changed;
}

void PositionPanel::OnDoneButton()
{
    QWidget* focus = QApplication::focusWidget();
    // With the cursor in a number box the first press enters the number and stays on the page, so
    // the result can be seen; a second press closes it.
    if (focus && (focus == horPosValue || focus == verPosValue)) {
        ApplyPositionText(static_cast<QLineEdit*>(focus));
        focus->clearFocus();
        return;
    }
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    // Nothing is saved here: the edits are already in the record, and OnHidePage passes them to
    // the store.
    KwApp_DismissPage(this);
}

// Puts the copied fields back into the live record, redraws both layout and image, and closes the
// page.
void PositionPanel::OnCancelButton()
{
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    if (Watermark* record = Record()) {
        record->x = x0, record->y = y0;
        record->horPosPin = horPosPin0, record->verPosPin = verPosPin0;
        record->horPinAuto = horPinAuto0, record->verPinAuto = verPinAuto0;
        record->tile = tile0;
        record->tileX0 = tileX00, record->tileY0 = tileY00, record->tileGap = tileGap0;
        record->imageScale = imageScale0, record->textFontSize = textFontSize0;
        record->textArcRadius = textArcRadius0;
        record->opacity = opacity0, record->angle = angle0;
        record->isPositionLocked = isPositionLocked0;
        if (CanvasView* canvas = WatermarkPropsPanel::Canvas()) {
            canvas->UpdateSelectedWatermark(true);
            canvas->UpdateSelectedWatermarkImage();
        }
        if (gMainPanel) gMainPanel->UpdatePinIcon(true);
    }
    // Must come before the dismissal, because OnHidePage reads it to decide whether to save. It is
    // set even when the record is gone.
    cancelled_ = true;
    KwApp_DismissPage(this);
}

void PositionPanel::OnHelpButton()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    const Watermark* record = Record();
    HelpPanel::Open(record && record->tile ? 31 : 30);
}

// Serves the tile switch and both lock switches, telling them apart by the sender. The lock state
// from before is kept so that the sound plays for a real change of lock and not for tiling.
void PositionPanel::OnModeSwitch(QObject* sender)
{
    Watermark* record = Record();
    if (!record) return;
    const bool wasLocked = record->isPositionLocked;
    if (sender == isLockedSwitch1)
        record->isPositionLocked = isLockedSwitch1->isChecked();
    else if (sender == isLockedSwitch2)
        record->isPositionLocked = isLockedSwitch2->isChecked();
    else if (sender == modeSwitch)
        record->tile = modeSwitch->isChecked();
    if (record->isPositionLocked != wasLocked) KwApp_PlaySound(KwSoundCode("UIlo"), false);
    // The rows are swapped with animation before the refresh fills them with the record's values.
    ShowHideTableCells(true);
    UpdateControls();
    if (gMainPanel) gMainPanel->UpdatePinIcon(true);
    if (CanvasView* canvas = WatermarkPropsPanel::Canvas()) {
        canvas->UpdateSelectedWatermark();
        canvas->UpdateSelectedWatermarkImage();
    }
}

// Pins the watermark to the left, centre or right. A tap on the last segment, for example, gives
// pin 1 with offset 0, so the watermark moves to the right edge.
void PositionPanel::OnHorPinTypeBar(int segment)
{
    KwApp_PlaySound(KwSoundCode("UIto"), false);
    // Taking the focus from the number box first lets UpdateControls rewrite it; a focused box
    // would go on showing the old offset.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    Watermark* record = Record();
    if (!record) return;
    record->horPosPin = PinOfSegment(segment);
    // The old offset was measured from another edge and would mean a different place from the new
    // one, so it starts again at 0.
    record->x = 0;
    UpdateControls();
    QPointer<PositionPanel> self(this);
    // The page is the timer's context, so Qt drops the call if the page is destroyed within the
    // 350 ms.
    QTimer::singleShot(350, this, [self] {
        if (self && gMainPanel) gMainPanel->UpdatePinIcon(true);
    });
}

// The vertical twin of OnHorPinTypeBar: focus released first, then the new pin with its offset
// back at 0.
void PositionPanel::OnVerPinTypeBar(int segment)
{
    KwApp_PlaySound(KwSoundCode("UIto"), false);
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    Watermark* record = Record();
    if (!record) return;
    record->verPosPin = PinOfSegment(segment);
    record->y = 0;
    UpdateControls();
    QTimer::singleShot(350, this, [] {
        if (gMainPanel) gMainPanel->UpdatePinIcon(true);
    });
}

// Prepares the record for a drag before the first value arrives, then tells the canvas that
// tracking has begun and whether it is the position that moves.
void PositionPanel::OnSliderTouchDown(EditorSlider* slider)
{
    Watermark* record = Record();
    if (!record) return;
    CanvasView* canvas = WatermarkPropsPanel::Canvas();
    const bool position = slider == horPosSlider || slider == verPosSlider;
    // A centred axis takes its start edge, at the middle of the slider's range where it already is.
    if (slider == horPosSlider && record->horPosPin == 2) {
        record->horPosPin = 3;
        record->x = (slider->Minimum() + slider->Maximum()) / 2;
        LayoutWatermark();
    } else if (slider == verPosSlider && record->verPosPin == 2) {
        record->verPosPin = 3;
        record->y = (slider->Minimum() + slider->Maximum()) / 2;
        LayoutWatermark();
    }
    if (canvas) canvas->SetTracking(true, position);
}

void PositionPanel::OnSliderTouchUp(EditorSlider*)
{
    if (CanvasView* canvas = WatermarkPropsPanel::Canvas()) canvas->SetTracking(false);
    // During a drag OnSlider updates just the position boxes and Done; the full refresh waits for
    // the release.
    UpdateControls();
}

// Writes a slider's value to the record. Position goes through the canvas, which turns logical
// units into the pin's offset; the other sliders set their field directly.
void PositionPanel::OnSlider(EditorSlider* slider)
{
    Watermark* record = Record();
    if (!record) return;
    CanvasView* canvas = WatermarkPropsPanel::Canvas();
    if (slider == horPosSlider || slider == verPosSlider) {
        // Covers a value that changes without a press, when OnSliderTouchDown has not yet taken
        // the axis off its centre pin.
        if (record->horPosPin == 2 && slider == horPosSlider) record->horPosPin = 3;
        if (record->verPosPin == 2 && slider == verPosSlider) record->verPosPin = 3;
        if (canvas) {
            // The other axis keeps where it is (a centred one stays centred).
            const QPointF logical = canvas->GetWatermarkPosInLogicalUnits();
            const double hx = slider == horPosSlider ? horPosSlider->Value() : logical.x();
            const double vy = slider == verPosSlider ? verPosSlider->Value() : logical.y();
            canvas->SetWatermarkPosInLogicalUnits(QPointF(hx, vy));
        }
        updating_ = true;
        // Read after the canvas has taken the new position, so the boxes show the offsets that
        // belong to it.
        horPosValue->setText(OffsetText(record->x));
        verPosValue->setText(OffsetText(record->y));
        updating_ = false;
        UpdateDoneButton();
        // Moving the watermark does not alter its picture, so a position change skips the image
        // update that the other sliders need.
        return;
    }
    const float value = slider->Value();
    if (slider == tileGapSlider)
        record->tileGap = value;
    else if (slider == tileX0Slider)
        record->tileX0 = value;
    else if (slider == tileY0Slider)
        record->tileY0 = value;
    else if (slider == opacitySlider)
        record->opacity = value;
    else if (slider == angleSlider)
        record->angle = value;
    else if (slider == sizeSlider) {
        if (float* size = SizeField(*record)) *size = value;
    }
    UpdateDoneButton();
    if (canvas) {
        canvas->UpdateSelectedWatermark();
        canvas->UpdateSelectedWatermarkImage();
    }
}

// Applies typing after a short pause. Each keystroke starts its own timer, and each one reads the
// text as it is when it fires, so a later run with the same number finds nothing new to write.
void PositionPanel::OnPositionTextEdited(QLineEdit* field)
{
    QPointer<QLineEdit> guard(field);
    QTimer::singleShot(150, this, [this, guard] {
        if (guard) ApplyPositionText(guard);
    });
}

// Takes the percentage in a box into the record. With a slider range of 0.05 to 0.95, "25" gives
// 0.25 and "120" gives 1.2, which is clamped to 0.95.
void PositionPanel::ApplyPositionText(QLineEdit* field)
{
    Watermark* record = Record();
    if (!record) return;
    // A text that is not a number changes nothing.
    const std::optional<double> typed = EditorSync::ParseNumber(field->text());
    if (!typed) return;
    const bool horizontal = field == horPosValue;
    EditorSlider* slider = horizontal ? horPosSlider : verPosSlider;
    // Both axes keep to the slider's range, so a typed offset leaves the watermark's centre on the photo.
    const float value = std::clamp(float(*typed / 100), slider->Minimum(), slider->Maximum());
    float& offset = horizontal ? record->x : record->y;
    // Entering the number that is already there must not take a centred axis off its pin; just a
    // new offset needs an edge to be measured from.
    if (value != offset) {
        offset = value;
        if (horizontal && record->horPosPin == 2) record->horPosPin = 3;
        if (!horizontal && record->verPosPin == 2) record->verPosPin = 3;
    }
    UpdateControls();
}

// ---- Nudging

void PositionPanel::BuildNudgeToolbar()
{
    // Built on first use and then kept, since UpdateNudgeToolbar runs with every refresh.
    if (nudgeToolbar) return;
    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("nudgeToolbar"));
    bar->setAutoFillBackground(true);
    const QColor pen = KwApp_GetAssetColorOr("UI-Canvas-Toolbar-Pen", Qt::white);
    // The bar's paper, deep enough for its pen to read on it (the dark skin's light blue is not).
    const QColor paper = KwApp_MakeReadableColor(
        KwApp_GetAssetColorOr("UI-Canvas-Toolbar-Paper", KwApp_GetColor("#UI-TINT-COLOR", Qt::blue)), pen);
    bar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: 0; } QToolButton { color: %2; "
                                      "font-size: 17pt; font-weight: 600; }")
                           .arg(paper.name(), pen.name()));
    nudgeCancelButton = bar->addAction(KwLocalize("COMMON_STR_CANCEL"));
    nudgeCancelButton->setObjectName(QStringLiteral("nudgeCancelButton"));
    connect(nudgeCancelButton, &QAction::triggered, this, [this] { OnNudgeCancelButton(); });
    // Two stretching spacers, this one and the one after the arrows, hold the arrows in the middle
    // between Cancel and Done.
    auto* spacer1 = new QWidget;
    spacer1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer1);
    // The order matters: position plus one becomes the tag, and OnNudgeButtonRepeat takes 1 to 4
    // as left, right, up and down. The button members below are filled in the same order.
    const std::pair<const char*, QString> arrows[] = {{"nudgeToolbarLeftButton", QStringLiteral("\u2190")},
                                                      {"nudgeToolbarRightButton", QStringLiteral("\u2192")},
                                                      {"nudgeToolbarUpButton", QStringLiteral("\u2191")},
                                                      {"nudgeToolbarDownButton", QStringLiteral("\u2193")}};
    QToolButton* buttons[4] = {};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(arrows[i].first));
        button->setText(arrows[i].second);
        button->setProperty("tag", i + 1);
        const int tag = i + 1;
        connect(button, &QToolButton::pressed, this, [this, tag] { OnNudgeButtonDown(tag); });
        connect(button, &QToolButton::released, this, [this] { OnNudgeButtonUp(); });
        bar->addWidget(button);
        buttons[i] = button;
    }
    nudgeToolbarLeftButton = buttons[0];
    nudgeToolbarRightButton = buttons[1];
    nudgeToolbarUpButton = buttons[2];
    nudgeToolbarDownButton = buttons[3];
    auto* spacer2 = new QWidget;
    spacer2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer2);
    nudgeDoneButton = bar->addAction(KwLocalize("COMMON_STR_DONE"));
    nudgeDoneButton->setObjectName(QStringLiteral("nudgeDoneButton"));
    connect(nudgeDoneButton, &QAction::triggered, this, [this] { OnNudgeDoneButton(); });
    nudgeToolbar = bar;
}

// Shows or removes the nudge bar to match nudgeMode; callers change the mode first and then call
// this. The action that starts nudging is hidden for a tiled watermark, which has no single
// position to move.
void PositionPanel::UpdateNudgeToolbar()
{
    const Watermark* record = Record();
    toolbarNugdeButton->setVisible(!(record && record->tile));
    QWidget* host = gMainPanel ? gMainPanel->GetCatalystBottomChrome() : nullptr;
    if (nudgeMode && host) {
        BuildNudgeToolbar();
        host->show();
        // Changing a widget's parent hides it in Qt, so show must come after this.
        if (nudgeToolbar->parentWidget() != host) nudgeToolbar->setParent(host);
        nudgeToolbar->setGeometry(host->rect());
        nudgeToolbar->show();
        nudgeToolbar->raise();
    } else if (nudgeToolbar) {
        // Hidden before it loses its parent, as a visible widget without one would become a window
        // of its own. Once detached, it no longer goes down with the chrome and can be used again.
        nudgeToolbar->hide();
        nudgeToolbar->setParent(nullptr);
    }
}

// Enters nudge mode unless the watermark is locked, there is no record or the mode is already on.
void PositionPanel::OnNudgeToolbarButton()
{
    CanvasView* canvas = WatermarkPropsPanel::Canvas();
    if (canvas && canvas->OnProtectLockedWatermark()) {
        // The canvas tells only while a gesture tracks; the page tells while it is up.
        if (!canvas->IsTracking()) {
            KwApp_PlaySound(KwSoundCode("UIlo"), false);
            if (gMainPanel) gMainPanel->PresentInfoBanner(KwLocalize("WATERMARK > LOCKED"), QString(), 0);
        }
        return;
    }
    Watermark* record = Record();
    // A second start while nudging would overwrite the starting position below, and the nudge
    // bar's Cancel could no longer return to it.
    if (!record || nudgeMode) return;
    KwApp_PlaySound(KwSoundCode("UIta"), false);
    nudgeMode = true;
    // A separate copy from the page's own, so cancelling the nudge undoes the nudges and keeps the
    // edits made on the page before.
    nudgeX0 = record->x, nudgeY0 = record->y;
    nudgeHorPin0 = record->horPosPin, nudgeVerPin0 = record->verPosPin;
    nudgeSpeed = 0;
    if (gMainPanel) gMainPanel->RevealCanvas(nullptr);
    UpdateNudgeToolbar();
    // The arrow keys nudge while the bar is up, wherever the focus is.
    qApp->installEventFilter(this);
    if (gMainPanel)
        gMainPanel->PresentInfoBanner(KwLocalize("WATERMARK > POSITION > NUDGE-01"),
                                      KwLocalize("WATERMARK > POSITION > NUDGE-02"), 0.25);
}

// The shared way out for Done and Cancel. The mode goes off first because UpdateNudgeToolbar,
// called here and again by UpdateControls, would otherwise keep the bar up.
void PositionPanel::LeaveNudgeMode()
{
    nudgeMode = false;
    nudgeSpeed = 0;
    nudgeTimer_->stop();
    qApp->removeEventFilter(this);
    UpdateNudgeToolbar();
    UpdateControls();
}

void PositionPanel::OnNudgeDoneButton()
{
    // OnHidePage and the Return key come here too; outside the mode there is nothing to end and no
    // sound to play.
    if (!nudgeMode) return;
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    LeaveNudgeMode();
}

void PositionPanel::OnNudgeCancelButton()
{
    if (!nudgeMode) return;
    if (Watermark* record = Record()) {
        record->x = nudgeX0, record->y = nudgeY0;
        // The pins go back with the offsets, since nudging a centred axis changes its pin to 3 and
        // an offset means nothing without its edge.
        record->horPosPin = nudgeHorPin0, record->verPosPin = nudgeVerPin0;
        LayoutWatermark();
    }
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    LeaveNudgeMode();
}

// Makes the first move at once and lets the timer repeat it while the button is held.
void PositionPanel::OnNudgeButtonDown(int tag)
{
    nudgeTag_ = tag;
    // The first step shrinks as the screen's scale grows: 0.5 image pixels at scale 2, 1 at scale
    // 1. A scale of 0 or less counts as 1.
    nudgeSpeed = 1 / (gScreenScale.load() > 0 ? gScreenScale.load() : 1.0f);
    OnNudgeButtonRepeat(tag);
}

void PositionPanel::OnNudgeButtonRepeat(int tag)
{
    // A speed of 0 means the arrow was released, and the timer stops itself here.
    if (nudgeSpeed == 0) {
        nudgeTimer_->stop();
        return;
    }
    switch (tag) {
    case 1: NudgeWatermark(-nudgeSpeed, 0); break;
    case 2: NudgeWatermark(nudgeSpeed, 0); break;
    case 3: NudgeWatermark(0, -nudgeSpeed); break;
    case 4: NudgeWatermark(0, nudgeSpeed); break;
    default: break;
    }
    // The step grows after the move, so the first one has the starting size. The timer is started
    // once and then left running, as a restart would reset its interval.
    nudgeSpeed = NextNudgeSpeed(nudgeSpeed);
    if (!nudgeTimer_->isActive()) nudgeTimer_->start();
}

void PositionPanel::OnNudgeButtonUp()
{
    // Zero is the signal to stop: the next timeout sees it and ends the timer without moving the
    // watermark.
    nudgeSpeed = 0;
}

// Gathers image size and centre for NudgeRecord, then redraws. Arrow buttons and arrow keys both
// come through here.
void PositionPanel::NudgeWatermark(float dx, float dy)
{
    Watermark* record = Record();
    if (!record) return;
    const float width = gMainPanel ? gMainPanel->GetImageWidth() : 0;
    const float height = gMainPanel ? gMainPanel->GetImageHeight() : 0;
    CanvasView* canvas = WatermarkPropsPanel::Canvas();
    QPointF centre(0.5, 0.5);
    if (canvas) {
        const QRectF range = canvas->GetSelectedWatermarkSafePositionRange(true);
        // The middle of the range the canvas allows stands for the centre of a centred watermark;
        // an empty range falls back to the middle of the image.
        if (range.isValid()) centre = range.center();
    }
    NudgeRecord(*record, dx, dy, width, height, float(centre.x()), float(centre.y()));
    if (canvas) {
        canvas->UpdateSelectedWatermark(false);
        canvas->AutoPinSelectedWatermark();
    }
    UpdateDoneButton();
}

// Sees the events of the whole application while nudging, since it is installed on qApp. Returning
// true keeps a handled key from the widget with the focus; the rest passes on.
bool PositionPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The nudge keys come before any shortcut of the window (the photo tray's arrows among them).
    if (nudgeMode && event->type() == QEvent::ShortcutOverride) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        // Accepting ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead of
        // firing a shortcut. The switch below handles that KeyPress, so both must list the same
        // keys.
        case Qt::Key_Enter: event->accept(); return true;
        default: break;
        }
    }
    if (nudgeMode && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys move by a fixed step for each press or auto-repeat, larger with Shift; the growing
        // speed belongs to the buttons alone.
        const float step = (key->modifiers() & Qt::ShiftModifier) ? kNudgeShiftStep : 1;
        switch (key->key()) {
        case Qt::Key_Left: NudgeWatermark(-step, 0); return true;
        case Qt::Key_Right: NudgeWatermark(step, 0); return true;
        case Qt::Key_Up: NudgeWatermark(0, -step); return true;
        case Qt::Key_Down: NudgeWatermark(0, step); return true;
        case Qt::Key_Escape: OnNudgeCancelButton(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: OnNudgeDoneButton(); return true;
        default: break;
        }
    }
    return KwUITablePage::eventFilter(watched, event);
}
