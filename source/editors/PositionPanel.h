#pragma once

#include "EditorControls.h"

#include "appkit/KwDoneButtonPage.h"

#include "model/Watermark.h"
#include "widgets/KwUITablePage.h"

#include <QtCore/QPointF>
#include <QtCore/QPointer>

#include <cstdint>

class KwTableCell;
class QAction;
class QLineEdit;
class QTimer;
class QToolBar;
class QToolButton;

// The pin bars (left, centre, right; top, centre, bottom): the segment pressed is chosen at once; held for
// kHoldToHide seconds the bar hides itself so that the canvas shows the watermark so pinned, until the
// press ends.
class PinModeControl : public EffectControl
{
    Q_OBJECT

public:
    static constexpr double kHoldToHide = 0.1;
    explicit PinModeControl(const QStringList& titles, QWidget* parent = nullptr);
};

// The tile switch: a click toggles tiling; held, it shows the other state on the switch while the canvas
// is revealed, without changing the record, and the release puts the page back as the record stands.
class TileSwitch : public EditorPreviewSwitch
{
    Q_OBJECT

public:
    using EditorPreviewSwitch::EditorPreviewSwitch;

protected:
    void OnPressFinished() override;
};

// The page on which the user places the edited watermark (page id "PositionPanel", property page 19):
// the pin and the offset of each axis, the position lock, tiling with its gap and offsets, opacity,
// angle and size. It edits the main page's edited record in place, and the canvas shows each change at
// once. Cancel puts back the values the page opened with; closing the page otherwise keeps them and, when
// anything changed (the lock included), marks the record modified so the store saves it.
//
// Its nudge mode moves the watermark by small steps: the arrow buttons of a toolbar laid over the canvas
// toolbar (held, they repeat faster and faster) and the arrow keys (Shift for a larger step). Main
// thread only.
class PositionPanel : public KwUITablePage, public KwDoneButtonPage
{
    Q_OBJECT

public:
    static constexpr const char* kPageId = "PositionPanel";
    // Nudging: the first step of a held arrow (in screen pixels), its growth per repetition, its cap (in
    // image pixels), the repetition period, and the step of an arrow key with Shift.
    static constexpr float kNudgeGrowth = 1.1f;
    static constexpr float kNudgeMaxStep = 5;
    static constexpr int kNudgeRepeatMs = 50;
    static constexpr float kNudgeShiftStep = 10;

    // ---- The geometry, apart from any widget
    // Pin bar segment of a pin (3 left/top -> 0, 2 -> 1, 1 right/bottom -> 2; anything else -> 0) and back.
    static int SegmentOfPin(int32_t pin);
    static int32_t PinOfSegment(int segment);
    // The record's offsets moved by a step in image pixels (dx, dy) on a working image of width x height:
    // a far-pinned axis moves the other way, a centred axis becomes pinned to its start edge at the
    // centred position (centreX / centreY, fractions) first; fractions are pixels over the width (x) and
    // the height (y), unless the record counts in pixels.
    static void NudgeRecord(Watermark& record, float dx, float dy, float width, float height, float centreX,
                            float centreY);
    // The next step of a held arrow.
    static float NextNudgeSpeed(float speed);
    // The slider range of the size field of the kind (min < max), in pixels when pixels is set (m: the
    // working image's shorter side); false for the kinds without a size.
    static bool SizeRange(int32_t type, bool pixels, float m, float* minimum, float* maximum);
    // The size field of the kind, or null.
    static float* SizeField(Watermark& record);

    explicit PositionPanel(QWidget* parent = nullptr);
    ~PositionPanel() override;

    // The page while it is up.
    static bool IsUp();
    static bool IsNudging();

    void OnInitPage() override;
    void OnShowPage() override;
    void OnHidePage() override;

    void UpdateControls();
    void UpdateLockedControls();
    void ShowHideTableCells(bool animated);
    // Rebuilds Done; true when the record differs from the copy taken when the page opened.
    bool UpdateDoneButton();
    bool IsChanged();
    void InitSizeSlider();

    void OnDoneButton() override;
    void OnCancelButton();
    void OnHelpButton();
    // The tile switch and the lock switches.
    void OnModeSwitch(QObject* sender);
    void OnHorPinTypeBar(int segment);
    void OnVerPinTypeBar(int segment);
    void OnSlider(EditorSlider* slider);
    void OnSliderTouchDown(EditorSlider* slider);
    void OnSliderTouchUp(EditorSlider* slider);
    // A typed offset, read 0.15 s after the edit.
    void OnPositionTextEdited(QLineEdit* field);
    void ApplyPositionText(QLineEdit* field);

    // ---- Nudging
    void UpdateNudgeToolbar();
    void OnNudgeToolbarButton();
    void OnNudgeDoneButton();
    void OnNudgeCancelButton();
    // tag: 1 left, 2 right, 3 up, 4 down.
    void OnNudgeButtonDown(int tag);
    void OnNudgeButtonRepeat(int tag);
    void OnNudgeButtonUp();
    void NudgeWatermark(float dx, float dy);
    void OnNudgeLeftButton() { NudgeWatermark(-1, 0); }
    void OnNudgeRightButton() { NudgeWatermark(1, 0); }
    void OnNudgeUpButton() { NudgeWatermark(0, -1); }
    void OnNudgeDownButton() { NudgeWatermark(0, 1); }
    float NudgeSpeed() const { return nudgeSpeed; }

    // ---- Controls
    PinModeControl* horPinTypeBar = nullptr;
    PinModeControl* verPinTypeBar = nullptr;
    EditorSlider* horPosSlider = nullptr;
    EditorSlider* verPosSlider = nullptr;
    QLineEdit* horPosValue = nullptr;
    QLineEdit* verPosValue = nullptr;
    TileSwitch* modeSwitch = nullptr; // tiling
    EditorSlider* sizeSlider = nullptr;
    EditorSlider* tileGapSlider = nullptr;
    EditorSlider* tileX0Slider = nullptr;
    EditorSlider* tileY0Slider = nullptr;
    EditorSlider* opacitySlider = nullptr;
    EditorSlider* angleSlider = nullptr;
    EditorSwitch* isLockedSwitch1 = nullptr; // shown while locked: turning it off unlocks
    EditorSwitch* isLockedSwitch2 = nullptr; // shown while unlocked: turning it on locks
    KwTableCell* horPosCell = nullptr;
    KwTableCell* verPosCell = nullptr;
    KwTableCell* tileCell = nullptr;
    KwTableCell* sizeCell = nullptr;
    KwTableCell* isLockedCell1 = nullptr;
    KwTableCell* isLockedCell2 = nullptr;
    QAction* doneButton = nullptr;
    QAction* cancelButton = nullptr;
    QAction* toolbarNugdeButton = nullptr;

    // ---- Nudge state
    bool nudgeMode = false;
    QPointer<QToolBar> nudgeToolbar;
    QToolButton* nudgeToolbarLeftButton = nullptr;
    QToolButton* nudgeToolbarRightButton = nullptr;
    QToolButton* nudgeToolbarUpButton = nullptr;
    QToolButton* nudgeToolbarDownButton = nullptr;
    QAction* nudgeDoneButton = nullptr;
    QAction* nudgeCancelButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Watermark* Record();
    void TakeSavedCopy();
    void BuildRows();
    void BuildNudgeToolbar();
    KwTableCell* AddRow(const QString& titleKey, const QList<QWidget*>& controls);
    EditorSlider* NewSlider(const char* name, float minimum, float maximum);
    void LayoutWatermark();
    void LeaveNudgeMode();

    // The copy Cancel restores.
    float x0 = 0, y0 = 0;
    int32_t horPosPin0 = 0, verPosPin0 = 0;
    bool horPinAuto0 = false, verPinAuto0 = false, tile0 = false;
    float tileX00 = 0, tileY00 = 0, tileGap0 = 0, imageScale0 = 0, textFontSize0 = 0, textArcRadius0 = 0;
    float opacity0 = 0, angle0 = 0;
    bool isPositionLocked0 = false;
    double watermarkId = 0;
    bool cancelled_ = false;

    float nudgeSpeed = 0;
    float nudgeX0 = 0, nudgeY0 = 0;
    int32_t nudgeHorPin0 = 0, nudgeVerPin0 = 0;
    int nudgeTag_ = 0;
    QTimer* nudgeTimer_ = nullptr;
    bool updating_ = false;
};
