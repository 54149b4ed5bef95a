#pragma once

#include "EditorControls.h"

#include "appkit/KwDoneButtonPage.h"
#include "core/KwStr.h"
#include "model/Watermark.h"
#include "shell/WatermarkEditorPage.h"
#include "widgets/KwUITablePage.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class WatermarkStore;
class KwTableCell;
class QLabel;
class CanvasView;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QAbstractAnimation;
class QTimer;
class QToolButton;

// The base editor page of every watermark kind. It is bound to one record of the store by id and finds
// the record again before each use (LiveWatermark): a pointer into the store lives only until the store
// next adds or removes a record. The control the user works writes into the record at once, every other
// control shows the record, and the canvas redraws the watermark at once and again 0.2 s later. A commit
// (Done, or the implicit one when the page closes or a text field ends its edit) stamps the record
// modified and the store saves itself 0.4 s later; Cancel puts back the copy taken when the editor opened
// or last committed, with one step of undo of the watermark's picture.
//
// Kind editors derive from it: they set watermarkType in OnInitPage, add their rows in
// AddKindRows and override the hooks (UpdateControls, InquireSliders, InquireTextBoxes, ValidateWatermark
// ...). Main thread only.
class WatermarkPropsPanel : public KwUITablePage, public WatermarkEditorPage, public KwDoneButtonPage
{
    Q_OBJECT

public:
    // The editor page of each kind (1 to 14) and its help topic; the kind of a page name (the two older
    // names included), 0 for none.
    static QString EditorPageOfKind(int32_t type);
    static int32_t KindOfEditorPage(const QString& name);
    static int32_t HelpTopicOfKind(int32_t type);
    // The start of a name that only holds a place.
    static constexpr const char* kPlaceholderName = "YOUR WATERMARK NAME";
    // The seconds after which the name field reminds once more of an unchanged name.
    static constexpr double kNameNagDelay = 30;

    explicit WatermarkPropsPanel(QWidget* parent = nullptr);
    ~WatermarkPropsPanel() override;

    // ---- Page life cycle
    void OnInitPage() override;
    void OnPresentPage() override;
    void OnShowPage() override;
    void OnDidLoadTable() override;
    void OnHidePage() override;
    void OnDismissPage() override;

    // ---- Binding and the edit flow
    // The record being edited, found again by id; null while unbound.
    Watermark* LiveWatermark() override;
    // The page's kind: watermarkType, else the kind of the page's name; 0 when unknown.
    int32_t ResolvedWatermarkType();
    // Whether the record may be kept (base: bound and named).
    [[nodiscard]] virtual bool ValidateWatermark();
    // Whether the record differs from the copy Cancel restores.
    virtual bool IsWatermarkDirty();
    void OnDoneButton() override;
    Q_INVOKABLE virtual void OnCancelButton();
    // Commits the editor: explicit from Done, implicit otherwise.
    void CatalystCommitFieldEdits(bool explicitCommit) override;
    void CatalystCommitNameFromField();
    void CatalystBindExistingWatermarkId(double id) override;
    // Lets go of the record when it is the bound or edited one (it is about to be deleted).
    void CatalystAbandonWatermarkId(double id);
    void CatalystFocusNameField() override;
    void CatalystScheduleNameNag();
    void CatalystCancelNameNag();
    void CatalystPulseNameField();
    void UpdateNameCell();
    // Opens the dialog that explains the name warning (the watermark's name in its text); the dialog.
    QWidget* OnTapNameWarning(QWidget* sender);
    void UpdateNavBar();
    // Help on the page's topic: its kind's, from the kind's descriptor.
    void OnHelpButton();
    virtual int32_t GetHelpTopic();
    // The page sits on the inspector's stack.
    bool IsInInspector() const;
    // Whether this editor made its record and Done has not kept it yet.
    bool CreatedRecordUncommitted() const { return createdId_ != 0 && !committed_; }

    // The one place where editors learn that a record is gone from the store: an open editor bound to it
    // lets go of it without writing anything and closes. LiveWatermark calls it when it finds its record
    // missing; a store signal of removed records can call it too.
    static void OnWatermarkRemoved(double id);

    // ---- Controls and value sync
    virtual void UpdateControls();
    virtual void InquireSliders();
    virtual void InquireTextBoxes();
    // The slider's value, snapped, truncated to hundredths.
    float InquireSlider(EditorSlider* slider, const float* snapValues);
    void DirtyWatermarkImage() { dirtyWatermarkImage = true; }
    bool SyncNumericControlValue(float* field, EditorSlider* slider, QLineEdit* textEdit,
                                 const float* snapValues);
    bool SyncSliderControlValue(float* field, EditorSlider* slider, const float* snapValues);
    bool SyncTextEditControlValue(KwStr* field, QWidget* textEdit);
    bool SyncRadioControlValue(int32_t* field, EditorSegments* radio);
    bool SyncCheckControlValue(bool* field, EditorSwitch* check);
    bool SyncColorControlValue(float* r, float* g, float* b, PickColorButton* colorBox);
    void SetPropertyTextBoxValue(QLineEdit* textBox, float value);
    void SetPropertySliderValue(EditorSlider* slider, float value);
    void UpdateFlipCell();
    // Turns a mirror icon ('H' or 'V') to the switch's state: over 0.3 s when animated.
    void UpdateFlipIcon(QWidget* icon, bool flipped, char axis, bool animated);
    // Shows a small icon button faintly (alpha 0.55) or hides it, faded unless the page is appearing; a
    // request to show it while the page is not up yet is made again 0.6 s later.
    void ShowHideIconButton(QWidget* view, bool show);
    // The units label of a size row: the unit's text, changed with a short slide when animated.
    void UpdateMetricsUnitLabel(QLabel* label, bool animated);
    // Hides the rows holding the views (null entries skipped), without animation.
    void HideCellsContaining(const QList<QWidget*>& views);
    void UpdatePositionCell();
    virtual void UpdateMetricsUI(bool toggle);
    QString GetMetricsUnitStr();
    void OnResetRotationButton();
    void OnResetButton(QWidget* sender, const std::function<void()>& resetJob);
    void OnPickPosition();
    void OnPickShadowColor();
    void HighlightRowByTouch(QWidget* control);
    // Gives a text field or text view the edit menu (Undo, Redo, Cut, Copy, Paste, Delete, Select All),
    // shown by a right click; the edit of the input goes on while the menu is open.
    void CatalystInstallEditMenuOnTextView(QWidget* view);
    // Cuts a text view's text to a record's longest text (Watermark::kMaxTextLength).
    static void LimitTextLength(QPlainTextEdit* view);
    // Shows the edit menu of the input at the point (the input's coordinates); the menu.
    QMenu* ShowEditMenu(QWidget* view, const QPoint& at);
    // Wires the controls under the view: sliders, segments, switches and text inputs report to the page.
    void InitControls(QWidget* view);
    void EnableVisibleCells();
    virtual bool ShallEnableCell(KwTableCell* cell);

    // Slider and control events.
    void OnSliderTouchDown(EditorSlider* slider);
    // Any control held (a segmented control held for a while): as a slider's touch.
    void OnSliderTouchDown(QWidget* control);
    void OnSliderTouchUp(QWidget* control);
    void OnSlider(EditorSlider* slider);
    void OnSliderTouchUp(EditorSlider* slider);
    void OnTrackControl(QWidget* control);
    virtual void OnFlipSwitch(EditorSwitch* sender);
    void OnMetricsSwitch();

    // ---- Text input
    void OnTexterInputBegin(QWidget* view);
    void OnTexterInput(QWidget* view);
    void OnTexterInputEnd(QWidget* view);
    // The input type of a numeric box: 'f' numbers with a sign, 'F' numbers; 0 free text.
    static void SetInputType(QLineEdit* box, char type);
    // A right-aligned numeric box of that input type, named for the tests.
    static QLineEdit* NumberBox(const char* name, char type);
    // The canvas the editors draw on: the main page's, else the one that stands alone.
    static CanvasView* Canvas();
    // A row's cell, not yet added: the localized title (none for an empty key) and the controls in a line.
    static KwTableCell* RowCell(const QString& titleKey, const QList<QWidget*>& controls);
    // Plays the interface sound of that code.
    static void PlaySound(const char (&code)[5]);
    // The localized text of a key.
    static QString Text(const char* key);
    // The chevron at a row's end that opens the row's picker: drawn large and heavy enough that its thin
    // strokes read in either skin.
    static QToolButton* ChevronButton(const char* name);

    // Dresses the page again in the current skin on the next turn.
    void ScheduleReskin();

    // ---- Inspector layout and photo palette
    virtual void LayoutCatalystInspectorCell(KwTableCell* cell);
    // Places, shows or hides the photo palette's button beside a colour swatch of a row: the button
    // offers the current photo's colours, and the chosen one goes to the action.
    QToolButton* LayoutCatalystPhotoPaletteBeside(QWidget* anchor, std::function<void(const QColor&)> action);
    // The popover of the palette's colours under the button; null when there are none.
    QWidget* OnCatalystShowPhotoPalette(QToolButton* button);

    // ---- Page fields
    int32_t watermarkType = 0;
    double catalystExpectedWatermarkId = 0;
    std::unique_ptr<Watermark> savedWatermark;
    QPointer<QWidget> focusedView;
    QString editTextUndo;
    bool hasEditTextUndo = false;
    KwStr watermarkName0;
    bool watermarkCloned = false;
    double watermarkId0 = 0;
    bool dirtyWatermarkImage = false;

    // The rows' controls (any may be absent in a kind editor that hides the row).
    QLineEdit* nameTextBox = nullptr;
    QToolButton* nameWarningIcon = nullptr;
    EditorSlider* angleSlider = nullptr;
    QLineEdit* angleTexter = nullptr;
    QToolButton* angleResetButton = nullptr;
    EditorSlider* opacitySlider = nullptr;
    QLineEdit* opacityTexter = nullptr;
    EditorSegments* fx3dSwitch = nullptr;
    EditorSlider* shadowSlider = nullptr;
    PickColorButton* shadowColorButton = nullptr;
    EditorSwitch* hFlipSwitch = nullptr;
    EditorSwitch* vFlipSwitch = nullptr;
    QLabel* hFlipIcon = nullptr;
    QLabel* vFlipIcon = nullptr;
    QLabel* positionLabel = nullptr;
    QLabel* positionLockedIcon = nullptr;
    EditorSegments* metricsSwitch = nullptr;
    KwTableCell* nameCell = nullptr;
    KwTableCell* metricsCell = nullptr;

    // No deferred step of the page is waiting (redraws, the bar, the skin, a table reload).
    bool IsSettled() const
    {
        return RedrawsPending() == 0 && stepsPending_ == 0 && !barRefreshPending_ && !reskinPending_ &&
               !IsReloadTableScheduled() && !IsAboutToReload();
    }
    // A typed text's apply is still to come (numbers wait half a second after the last keystroke).
    bool IsTextApplyPending() const { return textApplyTimers_ > 0; }
    // The number of deferred redraws still to run (all editors).
    static int RedrawsPending();

protected:
    // Adds the kind's rows (between the name row and the common rows).
    virtual void AddKindRows() {}
    // A row: its title (a string-table key) and the controls side by side.
    KwTableCell* AddRow(const QString& titleKey, const QList<QWidget*>& controls, float height = 44);
    // Whether the page has the rows of what a drawn watermark looks like (angle, opacity, relief, shadow,
    // mirror, position, units); the kinds that draw nothing have none, and those controls stay null.
    virtual bool HasDrawingRows() const { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A change of the light or dark skin dresses the page again.
    void changeEvent(QEvent* event) override;

private:
    void BuildRows();
    void BindRecord(Watermark* record);
    bool PresentBind();
    void CloseEditor();
    // The copy Cancel restores, and one step of undo of the picture, taken of the record as refreshed.
    void TakeSavedCopy();
    void ScheduleApplyText(double delay);
    bool IsNameField(const QWidget* view) const { return view && view == nameTextBox; }
    // Focuses the name field 0.05 s later; a name field that only comes forward for a new record
    // (yielding) keeps away once the user has worked with a control of the page.
    void FocusNameField(bool yielding);

    // The row that holds the control (null outside the rows).
    KwTableCell* CellOfControl(const QWidget* control) const;

    KwTableCell* positionCell_ = nullptr;      // the position row (a click on it opens the position editor)
    KwCellPath rememberedCellPath_;            // the row last touched (flashed again after a reload)
    double boundId_ = 0;                       // the record the page is bound to; 0 unbound
    bool everBound_ = false;                   // the page has been bound (it binds again only when told)
    double nameFieldId_ = 0;                   // the record whose name the name field was given
    QPointer<WatermarkStore> subscribedStore_; // the store whose removals close the page
    double createdId_ = 0;                     // the record this editor made (0 none)
    bool committed_ = false;                   // Done has kept the record this editor made
    bool closing_ = false;                     // the record went away: the page closes and writes nothing
    bool dismissing_ = false;                  // the page is going (its bar is left alone)
    double revealedId_ = 0;                    // the new record whose reveal is scheduled (once per record)
    bool userTouched_ = false; // the user worked with a control since that reveal was scheduled
    bool barRefreshPending_ = false;
    bool reskinPending_ = false;
    std::map<QToolButton*, std::function<void(const QColor&)>> paletteActions_;
    double textApplyDeadline_ = 0;
    int textApplyTimers_ = 0; // applies scheduled and not yet run
    int stepsPending_ = 0;    // the controls' refreshes after the page is shown or its table built
    QPointer<QAbstractAnimation> nameNagTimer_; // the pending name reminder
    QString nameNagName0_;
    bool nameNagPending_ = false;
    int beginDepth_ = 0, inputDepth_ = 0, endDepth_ = 0;
};

// True while an editor lets go of a record (its commit writes nothing then).
bool WatermarkPropsPanel_IsAbandoning();
