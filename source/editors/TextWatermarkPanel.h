#pragma once

#include "WatermarkPropsPanel.h"

#include <QtCore/QPointer>

class KeyboardExt;
class KwTableCell;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
struct TSCatalystTagRow;

// The alignment of a multi-line text: natural, left, right, centre (the record's textAlignment values).
// The segment pressed is chosen at once; held for kHoldToHide seconds the control hides itself so that the
// canvas shows the text so aligned, until the press ends.
class AlignmentControl : public EffectControl
{
    Q_OBJECT

public:
    static constexpr double kHoldToHide = 0.37;
    explicit AlignmentControl(QWidget* parent = nullptr);
};

// The hollow-face switch of the relief effect. A click toggles it; held, it previews the other state
// (EditorPreviewSwitch); each state goes to the editor's OnFXHollowSwitch.
class EffectTransparentSwitch : public EditorPreviewSwitch
{
    Q_OBJECT

public:
    using EditorPreviewSwitch::EditorPreviewSwitch;

protected:
    void ApplyPreview() override;
    void OnPressFinished() override;
};

// The editor page of text watermarks (kind 1), and the base of the arc-text editor (kind 2): the text
// with its tags, its font (chosen on the font page), size, letter spacing, alignment, the text and
// background colours, and the relief effect with its hollow face. Every keystroke writes the text into
// the record. Main thread only.
class TextWatermarkPanel : public WatermarkPropsPanel
{
    Q_OBJECT

public:
    explicit TextWatermarkPanel(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnPresentPage() override;
    [[nodiscard]] bool ValidateWatermark() override;
    void UpdateControls() override;
    void UpdateMetricsUI(bool toggle) override;
    void InquireSliders() override;
    void InquireTextBoxes() override;

    // The smaller side of the current photo in pixels and the size ranges that follow from it: the
    // smallest size in pixels and as a fraction.
    struct SizeScale
    {
        double W = 0, minPixels = 0, minFraction = 0.01;
    };
    static SizeScale FontSizeScale(double width, double height);
    // The size text box's number for a slider value, and the slider value for a typed number (fractions:
    // both on the 0..100 scale of the slider's travel).
    static float FontSizeShown(float sliderValue, float sliderMin, float sliderMax, bool pixels);
    static float FontSizeTyped(float typed, float sliderMin, float sliderMax, bool pixels);
    // The letter spacing's limits of the kind.
    float SpacingMinimum() const;
    float SpacingMaximum() const;

    // ---- Actions
    void OnPickFont();
    void OnPickTextColor();
    void OnPickBackColor();
    void OnTextAlignmentBar(int index);
    void OnFXHollowSwitch();
    void OnResetSpacing();
    void OnResetFX();
    void OnClearTextButton();
    // Opens the tag picker; its choice replaces the selection the text box had.
    void OnCatalystInsertTag();
    // The picker's text for the record of that id, at the remembered selection.
    void InsertPickedTag(double id, const QString& text);
    void textViewDidChange();
    // A chip of the photo palette beside the text colour was clicked: its colour becomes the text's.
    void OnCatalystPhotoTextColor(const QColor& color);
    // Opens the text-effects lab (the page registered as kEffectsLabPage) with the photo, the text, the
    // font at 72 points and the text colour; the record is left as it is.
    void OnCatalystEffectsLab();
    static constexpr char kEffectsLabPage[] = "TSTextEffectsLab";
    void LayoutCatalystInspectorCell(KwTableCell* cell) override;
    bool UpdateAlignmentControls();
    bool UpdateEffectControls();
    void SyncFontSizeControls();

    QPlainTextEdit* textBox = nullptr;
    QToolButton* clearTextButton = nullptr;
    QLabel* infoLabel = nullptr;
    QPushButton* insertTagButton = nullptr;
    KeyboardExt* keyboardExt = nullptr;
    QLabel* fontLabel = nullptr;
    QToolButton* fontButton = nullptr;
    EditorSlider* fontSizeSlider = nullptr;
    QLineEdit* fontSizeTextBox = nullptr;
    QLabel* fontSizeUnits = nullptr;
    EditorSlider* spacingSlider = nullptr;
    QLineEdit* spacingTexter = nullptr;
    QToolButton* spacingResetButton = nullptr;
    AlignmentControl* alignmentBar = nullptr;
    PickColorButton* colorButton = nullptr;
    PickColorButton* backColorButton = nullptr;
    EditorSlider* backOpacitySlider = nullptr;
    QToolButton* fxResetButton = nullptr;
    EffectTransparentSwitch* fxHollowSwitch = nullptr;
    QPushButton* effectsLabButton = nullptr;
    QLabel* effectsLabNote = nullptr;
    bool stayEditingText = false;

    KwTableCell* textCell = nullptr;
    KwTableCell* alignmentCell = nullptr;
    KwTableCell* colorCell = nullptr;
    KwTableCell* effectCell = nullptr;
    KwTableCell* hollowCell = nullptr;

protected:
    void AddKindRows() override;
    bool IsKind2() { return ResolvedWatermarkType() == Watermark::TYPE_ARC_TEXT; }
    void ShowFontPagePlaceholder();
    // The table's footer: the effects lab's button and what it is for.
    void AddEffectsLabFooter();
    // The relief row laid out as a column: its title and reset button, then the segments.
    void StackEffectRow();
    // The relief row's height at the table's width (0 before it has one).
    int EffectRowHeight() const;
    float GetCellHeight(KwCellPath path) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The relief row's height at the table's width when last laid out.
    int effectRowHeight_ = 0;
    double insertTagId_ = 0;
    int insertStart_ = 0, insertLength_ = 0;
    QPointer<QWidget> picker_;
};
