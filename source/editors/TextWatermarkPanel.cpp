/*
 * Builds the property page of a text watermark and keeps its rows in step with the live record.
 * UpdateControls and UpdateMetricsUI bring the record's values within limits and show them. The
 * Inquire methods and the action handlers go the other way: they write the user's input into the
 * record, and a change that needs a new picture marks the image dirty. LiveWatermark() is asked
 * for again in each step and can give null, which ends that step. IsKind2() splits the class in
 * two: that kind holds one line of text, has its own spacing limits and shows no relief or hollow
 * row.
 */
#include "TextWatermarkPanel.h"

#include "EditorSync.h"
#include "KeyboardExt.h"
#include "TSCatalystTagPicker.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwKeyboard.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwViewProps.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "imaging/KwSystemFonts.h"
#include "model/WatermarkStore.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

namespace {

QToolButton* ResetButton(const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("\u21BA"));
    button->setAutoRaise(true);
    return button;
}

// The cell that holds the view.
KwTableCell* CellOf(QWidget* view)
{
    // The search starts at the view itself and climbs its parents; a view that sits in no cell
    // gives null.
    for (QWidget* w = view; w; w = w->parentWidget())
        if (auto* cell = qobject_cast<KwTableCell*>(w)) return cell;
    return nullptr;
}

// The photo the sizes refer to: its smaller side.
double ImageWidth()
{
    // Without a main panel both sides are 0. FontSizeScale and UpdateMetricsUI accept that and
    // fall back to a small slider range.
    return gMainPanel ? gMainPanel->GetImageWidth() : 0;
}
double ImageHeight()
{
    return gMainPanel ? gMainPanel->GetImageHeight() : 0;
}

} // namespace

// The order of the titles is the order of the stored values: the index of a segment goes into
// textAlignment as it is, so 0 is natural, 1 left, 2 right and 3 centre. UpdateAlignmentControls
// relies on the same numbers.
AlignmentControl::AlignmentControl(QWidget* parent)
    : EffectControl({KwLocalize(QStringLiteral("EDITOR > ALIGN-NATURAL")),
                     KwLocalize(QStringLiteral("EDITOR > ALIGN-LEFT")),
                     KwLocalize(QStringLiteral("EDITOR > ALIGN-RIGHT")),
                     KwLocalize(QStringLiteral("EDITOR > ALIGN-CENTER"))},
                    parent)
{
    hideAfter_ = kHoldToHide;
}

// ---- The hollow switch's preview

void EffectTransparentSwitch::ApplyPreview()
{
    // The page now open may be of another class or own another switch, so the preview runs only
    // when this very switch belongs to it.
    if (auto* editor = qobject_cast<TextWatermarkPanel*>(gWatermarkPropsPanel.data()))
        if (editor->fxHollowSwitch == this) editor->OnFXHollowSwitch();
}

// Once the press ends, the switch is set back to what the record holds, and the hollow and colour
// rows are shown or hidden to match.
void EffectTransparentSwitch::OnPressFinished()
{
    if (auto* editor = qobject_cast<TextWatermarkPanel*>(gWatermarkPropsPanel.data()))
        editor->UpdateEffectControls();
}

TextWatermarkPanel::TextWatermarkPanel(QWidget* parent) : WatermarkPropsPanel(parent) {}

// ---- Rows

void TextWatermarkPanel::AddKindRows()
{
    // Read once, while the rows are built: the line feed key of the tool row depends on it for
    // good. The slider ranges set from it below are renewed later, in OnPresentPage and
    // UpdateMetricsUI.
    const bool kind2 = IsKind2();
    auto* textArea = new QWidget;
    textArea->setObjectName(QStringLiteral("textArea"));
    auto* column = new QVBoxLayout(textArea);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    textBox = new QPlainTextEdit;
    textBox->setObjectName(QStringLiteral("textBox"));
    textBox->setPlaceholderText(Text("EDITOR > TEXT-HINT"));
    // Tab moves on to the next control instead of typing a tab character into the watermark.
    textBox->setTabChangesFocus(true);
    textBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    column->addWidget(textBox, 1);
    auto* underBox = new QHBoxLayout;
    underBox->setSpacing(6);
    infoLabel = new QLabel;
    infoLabel->setObjectName(QStringLiteral("infoLabel"));
    infoLabel->setTextFormat(Qt::PlainText);
    clearTextButton = new QToolButton;
    clearTextButton->setObjectName(QStringLiteral("clearTextButton"));
    clearTextButton->setText(QStringLiteral("\u2715"));
    clearTextButton->setAutoRaise(true);
    // A click on this button must not take the keyboard away from the text box.
    clearTextButton->setFocusPolicy(Qt::NoFocus);
    clearTextButton->setToolTip(Text("EDITOR > CLEAR-TEXT"));
    underBox->addWidget(infoLabel, 1);
    underBox->addWidget(clearTextButton);
    column->addLayout(underBox);
    // The tool row: symbols, the tag picker (this editor's own insertion) and, for one-line arcs, no
    // line feed.
    keyboardExt = new KeyboardExt(textBox, true, !kind2);
    keyboardExt->SetInsertTagOverride([this] { OnCatalystInsertTag(); });
    // The tool row reports its own edits, because the textChanged handler below ignores changes
    // made while the box has no focus.
    keyboardExt->SetChanged([this] { textViewDidChange(); });
    column->addWidget(keyboardExt);
    textCell = AddRow(QStringLiteral("EDITOR > TEXT"), {textArea}, 202);
    // textChanged fires for text set by code as well. The focus check keeps a refresh of an
    // unfocused box from being written back as if the user had typed it.
    connect(textBox, &QPlainTextEdit::textChanged, this, [this] {
        if (textBox->hasFocus()) textViewDidChange();
    });
    connect(clearTextButton, &QToolButton::clicked, this, [this] { OnClearTextButton(); });
    if (QToolButton* insert = keyboardExt->Button(1003)) {
        insert->setToolTip(Text("EDITOR > INSERT-TAG-HINT"));
        insert->setAccessibleDescription(insert->toolTip());
    }

    fontLabel = new QLabel;
    fontLabel->setObjectName(QStringLiteral("fontLabel"));
    fontLabel->setTextFormat(Qt::PlainText);
    fontLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    fontButton = ChevronButton("fontButton");
    connect(fontButton, &QToolButton::clicked, this, [this] { OnPickFont(); });
    AddRow(QStringLiteral("EDITOR > FONT"), {fontLabel, fontButton});

    fontSizeSlider = new EditorSlider;
    fontSizeSlider->setObjectName(QStringLiteral("fontSizeSlider"));
    fontSizeSlider->SetTag(EditorSync::kPercentOfMaximumTag);
    // A starting range only: UpdateMetricsUI replaces it with one in percent or pixels, worked out
    // from the photo's size.
    fontSizeSlider->SetRange(0.01f, kind2 ? 0.40f : 0.33f);
    fontSizeTextBox = NumberBox("fontSizeTextBox", 'F');
    fontSizeUnits = new QLabel;
    fontSizeUnits->setObjectName(QStringLiteral("fontSizeUnits"));
    fontSizeUnits->setTextFormat(Qt::PlainText);
    AddRow(QStringLiteral("EDITOR > FONT-SIZE"), {fontSizeSlider, fontSizeTextBox, fontSizeUnits});

    spacingSlider = new EditorSlider;
    spacingSlider->setObjectName(QStringLiteral("spacingSlider"));
    spacingSlider->SetRange(kind2 ? 0.7f : 0.9f, 2.5f);
    spacingTexter = NumberBox("spacingTexter", 'F');
    spacingResetButton = ResetButton("spacingResetButton");
    connect(spacingResetButton, &QToolButton::clicked, this, [this] { OnResetSpacing(); });
    AddRow(QStringLiteral("EDITOR > LETTER-SPACING"), {spacingSlider, spacingTexter, spacingResetButton});

    alignmentBar = new AlignmentControl;
    alignmentBar->setObjectName(QStringLiteral("alignmentBar"));
    alignmentCell = AddRow(QStringLiteral("EDITOR > ALIGNMENT"), {alignmentBar});
    // The page handles these two itself (the base's wiring leaves them alone).
    alignmentBar->setProperty("kwEditorWired", true);
    connect(alignmentBar, &EditorSegments::SegmentTapped, this,
            [this](int index) { OnTextAlignmentBar(index); });

    colorButton = new PickColorButton;
    colorButton->setObjectName(QStringLiteral("colorButton"));
    connect(colorButton, &QToolButton::clicked, this, [this] { OnPickTextColor(); });
    colorCell = AddRow(QStringLiteral("EDITOR > TEXT-COLOR"), {colorButton});

    backColorButton = new PickColorButton;
    backColorButton->setObjectName(QStringLiteral("backColorButton"));
    connect(backColorButton, &QToolButton::clicked, this, [this] { OnPickBackColor(); });
    backOpacitySlider = new EditorSlider;
    backOpacitySlider->setObjectName(QStringLiteral("backOpacitySlider"));
    backOpacitySlider->SetRange(0, 1);
    AddRow(QStringLiteral("EDITOR > BACKGROUND"), {backOpacitySlider, backColorButton});

    fxHollowSwitch = new EffectTransparentSwitch;
    fxHollowSwitch->setObjectName(QStringLiteral("fxHollowSwitch"));
    hollowCell = AddRow(QStringLiteral("EDITOR > HOLLOW"), {fxHollowSwitch});
    fxHollowSwitch->setProperty("kwEditorWired", true);
    connect(fxHollowSwitch, &EditorSwitch::SwitchToggled, this, [this] { OnFXHollowSwitch(); });
}

void TextWatermarkPanel::OnInitPage()
{
    // Only an unset type falls back to TYPE_TEXT. This comes before the base's init, so the base
    // already finds a type in place.
    if (watermarkType == 0) watermarkType = Watermark::TYPE_TEXT;
    WatermarkPropsPanel::OnInitPage();
    // The relief effect: the layout's three segments and the two added ones.
    if (fx3dSwitch && fx3dSwitch->Count() == 5) {
        // The position of a title is the fx3d value it stands for, so the order must stay as it
        // is: UpdateEffectControls offers the hollow row for 1 and 2 alone.
        const char* titles[] = {"EDITOR > RELIEF-NONE", "EDITOR > ENGRAVE", "EDITOR > EMBOSS",
                                "EDITOR > ENGRAVE-2", "EDITOR > EMBOSS-2"};
        for (int i = 0; i < 5; ++i)
            if (QAbstractButton* segment = fx3dSwitch->Segment(i)) segment->setText(Text(titles[i]));
        fx3dSwitch->setAccessibleName(Text("EDITOR > TEXT-EFFECT"));
        effectCell = CellOf(fx3dSwitch);
        // The reset button is made once, even if the page is initialised again. The cell needs a
        // layout already, since StackEffectRow takes its margins from it.
        if (!fxResetButton && effectCell && effectCell->GetContentView()->layout()) {
            fxResetButton = ResetButton("fxResetButton");
            connect(fxResetButton, &QToolButton::clicked, this, [this] { OnResetFX(); });
            StackEffectRow();
        }
    }
    if (!effectsLabButton) AddEffectsLabFooter();
    // Comes last, when the rows, the reset button and the footer all exist.
    InitControls(this);
}

void TextWatermarkPanel::StackEffectRow()
{
    // The segments' titles are long: they take a line of their own under the row's title and reset
    // button, and wrap where even that line is too narrow. The row is as high as that needs.
    QWidget* content = effectCell->GetContentView();
    const QMargins margins = content->layout()->contentsMargins();
    auto* title = content->findChild<QLabel*>(QStringLiteral("rowTitle"), Qt::FindDirectChildrenOnly);
    // A widget holds one layout at a time, so the old one has to go before the new column is set.
    // Deleting a layout leaves its widgets alive as children of the content, so the title and the
    // segments can be placed again.
    delete content->layout();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    if (title) top->addWidget(title);
    top->addStretch(1);
    fxResetButton->setParent(content);
    top->addWidget(fxResetButton);
    column->addLayout(top);
    fx3dSwitch->WrapSegments();
    column->addWidget(fx3dSwitch);
}

int TextWatermarkPanel::EffectRowHeight() const
{
    // Measured from its parts: the row may not be on screen yet, and a layout leaves out what is not.
    QWidget* content = effectCell ? effectCell->GetContentView() : nullptr;
    auto* column = content ? qobject_cast<QVBoxLayout*>(content->layout()) : nullptr;
    const int width = GetTableView()->viewport()->width();
    // A zero means "not known yet": GetCellHeight takes the larger of the two heights, so the
    // base's height then stands.
    if (!column || width <= 0) return 0;
    const QMargins margins = column->contentsMargins();
    int top = fxResetButton ? fxResetButton->sizeHint().height() : 0;
    if (auto* title = content->findChild<QLabel*>(QStringLiteral("rowTitle"), Qt::FindDirectChildrenOnly))
        top = std::max(top, title->sizeHint().height());
    // The top line is as high as the taller of title and button. With margins of 8 above and
    // below, a title of 18, a button of 24, the spacing of 4 and segments of 60, the row needs 8 +
    // 24 + 4 + 60 + 8 = 104.
    return margins.top() + top + column->spacing() +
           fx3dSwitch->heightForWidth(width - margins.left() - margins.right()) + margins.bottom();
}

float TextWatermarkPanel::GetCellHeight(KwCellPath path)
{
    const float height = WatermarkPropsPanel::GetCellHeight(path);
    // The path is turned back into its cell, so the relief row is recognised wherever it stands in
    // the table. It may grow beyond the base's height but never falls below it.
    if (!effectCell || GetStaticCellForOriginalPath(path) != effectCell) return height;
    return std::max(height, float(EffectRowHeight()));
}

void TextWatermarkPanel::resizeEvent(QResizeEvent* event)
{
    WatermarkPropsPanel::resizeEvent(event);
    // Another width may wrap the relief row's segments onto another number of lines.
    const int height = EffectRowHeight();
    // The last height is remembered, so a resize that leaves the segments on the same number of
    // lines causes no reload.
    if (height != effectRowHeight_) {
        effectRowHeight_ = height;
        ReloadTableSoon();
    }
}

void TextWatermarkPanel::AddEffectsLabFooter()
{
    AddStaticSection();
    auto* cell = new KwTableCell();
    cell->setObjectName(QStringLiteral("effectsLabFooter"));
    auto* column = new QVBoxLayout(cell->GetContentView());
    column->setContentsMargins(12, 8, 12, 4);
    column->setSpacing(2);
    effectsLabButton = new QPushButton(Text("EDITOR > EFFECTS-LAB"), cell->GetContentView());
    effectsLabButton->setObjectName(QStringLiteral("effectsLabButton"));
    effectsLabButton->setFixedHeight(36);
    connect(effectsLabButton, &QPushButton::clicked, this, [this] { OnCatalystEffectsLab(); });
    column->addWidget(effectsLabButton);
    effectsLabNote = new QLabel(Text("EDITOR > EFFECTS-LAB-NOTE"), cell->GetContentView());
    effectsLabNote->setObjectName(QStringLiteral("effectsLabNote"));
    effectsLabNote->setTextFormat(Qt::PlainText);
    effectsLabNote->setWordWrap(true);
    effectsLabNote->setAlignment(Qt::AlignCenter);
    effectsLabNote->setForegroundRole(QPalette::PlaceholderText);
    QFont small = effectsLabNote->font();
    // A font set in pixels reports a point size of -1, and then 9 is used. Otherwise the note is 2
    // points smaller than the normal text but not below 7: 10 becomes 8, and 8 becomes 7.
    small.setPointSizeF(small.pointSizeF() > 0 ? std::max(7.0, small.pointSizeF() - 2) : 9);
    effectsLabNote->setFont(small);
    column->addWidget(effectsLabNote);
    // The fixed height must hold all parts: margins of 8 and 4, the button's 36 and the spacing of
    // 2 make 50, which leaves 38 for the wrapped note.
    AddStaticCell(cell, 88);
}

void TextWatermarkPanel::OnPresentPage()
{
    WatermarkPropsPanel::OnPresentPage();
    // Set again each time the page is presented, so the slider follows what IsKind2() answers now
    // and not what it answered when the rows were built.
    if (spacingSlider) spacingSlider->SetRange(IsKind2() ? 0.7f : 0.9f, 2.5f);
    if (effectsLabButton) {
        // The lab is a page of its own; without it the button stays, unusable, and says why.
        const bool lab = KwApp_IsPageRegistered(QString::fromLatin1(kEffectsLabPage));
        effectsLabButton->setEnabled(lab);
        effectsLabButton->setToolTip(lab ? QString() : Text("EDITOR > EFFECTS-LAB-MISSING"));
    }
}

void TextWatermarkPanel::LayoutCatalystInspectorCell(KwTableCell* cell)
{
    WatermarkPropsPanel::LayoutCatalystInspectorCell(cell);
    // Only the text colour's row gets the photo's colours. UpdateControls calls this method again
    // for that row while the page is in the inspector, so it has to bear being run repeatedly.
    if (cell && cell == colorCell && colorButton)
        LayoutCatalystPhotoPaletteBeside(colorButton,
                                         [this](const QColor& color) { OnCatalystPhotoTextColor(color); });
}

bool TextWatermarkPanel::ValidateWatermark()
{
    // The base's conditions come first; a text watermark must also have a live record with some
    // text in it.
    if (!WatermarkPropsPanel::ValidateWatermark()) return false;
    Watermark* record = LiveWatermark();
    return record && !record->text.IsEmpty();
}

float TextWatermarkPanel::SpacingMinimum() const
{
    // The limits here are wider than the slider's range (0.5 against 0.7 for kind 2, 0.75 against
    // 0.9 otherwise), so the record may hold a spacing that lies past the slider's end. The cast
    // is there because IsKind2() is not const.
    return const_cast<TextWatermarkPanel*>(this)->IsKind2() ? 0.5f : 0.75f;
}

float TextWatermarkPanel::SpacingMaximum() const
{
    return const_cast<TextWatermarkPanel*>(this)->IsKind2() ? 3.0f : 3.5f;
}

// ---- Refresh

void TextWatermarkPanel::UpdateControls()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    // The relief value is kept from before the base's refresh. If that refresh changes it, the
    // picture no longer fits and is marked dirty below.
    const int32_t fx3d0 = record->fx3d;
    WatermarkPropsPanel::UpdateControls();
    // Fetched anew after the base's refresh, so that no pointer from before that call is used
    // further on.
    record = LiveWatermark();
    if (!record) return;
    if (record->fx3d != fx3d0) DirtyWatermarkImage();

    if (textBox) {
        SyncTextEditControlValue(&record->text, textBox);
        // An arc holds one line.
        if (IsKind2() && record->text.GetQString().contains(QLatin1Char('\n')))
            record->text = KwStr(record->text.GetQString().replace(QLatin1Char('\n'), QLatin1Char(' ')));
        const bool hasText = !textBox->toPlainText().isEmpty();
        if (clearTextButton) clearTextButton->setVisible(hasText);
    }
    if (infoLabel) {
        const QString text = record->text.GetQString();
        // The last line has no break of its own, hence the 1. "Hello" shows 5; "ab" and "cd" on
        // two lines show "5 (2)", as the break counts as a character. The size is in UTF-16 units,
        // so many emoji count as 2 or more.
        const int lines = 1 + int(text.count(QLatin1Char('\n')));
        infoLabel->setText(text.isEmpty() ? QString()
                           : lines == 1   ? QString::number(text.size())
                                          : QStringLiteral("%1 (%2)").arg(text.size()).arg(lines));
    }
    if (fontLabel) {
        const QString name = record->textFontName.GetQString();
        fontLabel->setText(name);
        // An empty name counts as known, since no family was asked for. A family this system does
        // not have is shown in red.
        const bool known = name.isEmpty() || gSystemFonts.GetFamilyIndex(name) >= 0;
        QPalette palette = fontLabel->palette();
        palette.setColor(QPalette::WindowText,
                         known ? this->palette().color(QPalette::Highlight) : QColor(235, 60, 50));
        fontLabel->setPalette(palette);
    }

    // Letter spacing within the kind's limits.
    const float minimum = SpacingMinimum(), maximum = SpacingMaximum();
    // A reference, so the corrections below change the record itself. Zero, negative and
    // non-finite values become 1, not the nearest limit: outside kind 2, -0.2 gives 1, while 0.2
    // gives 0.75 and 9 gives 3.5.
    float& spacing = record->textArcSpacing;
    if (!std::isfinite(spacing) || spacing <= 0)
        spacing = 1;
    else if (spacing < minimum)
        spacing = minimum;
    else if (spacing > maximum)
        spacing = maximum;
    // An emptied box that still has the keyboard stands for the neutral spacing of 1 until a
    // number is typed.
    if (spacingTexter && spacingTexter->hasFocus() && spacingTexter->text().trimmed().isEmpty()) spacing = 1;
    // No length is passed along with the array, so kSnapEnd has to close it.
    const float spacingSnaps[] = {minimum, 1, maximum, EditorSync::kSnapEnd};
    SyncNumericControlValue(&spacing, spacingSlider, spacingTexter, spacingSnaps);
    if (spacingResetButton) spacingResetButton->setVisible(spacing != 1);
    if (fxResetButton) fxResetButton->setVisible(record->fx3d != 0);

    SyncColorControlValue(&record->colorR, &record->colorG, &record->colorB, colorButton);
    // The photo's colours beside the text colour follow the photo shown and the row's place.
    if (colorCell && IsInInspector()) LayoutCatalystInspectorCell(colorCell);
    SyncColorControlValue(&record->colorR2, &record->colorG2, &record->colorB2, backColorButton);
    SyncSliderControlValue(&record->opacity2, backOpacitySlider, nullptr);

    // These two stand at the end because either may take a new choice from its segments, and then
    // it runs the whole of UpdateControls again.
    UpdateAlignmentControls();
    UpdateEffectControls();
}

bool TextWatermarkPanel::UpdateAlignmentControls()
{
    // Syncing the bar or showing the row can lead back into this method; such a nested call
    // returns false at once. The counter is static, so it is shared by all panels of this class.
    static int guard = 0;
    if (guard > 0 || !alignmentBar) return false;
    ++guard;
    Watermark* record = LiveWatermark();
    bool changed = false;
    if (record) {
        const bool multiLine = record->text.GetQString().contains(QLatin1Char('\n'));
        // Alignment has no effect on a single line, so it returns to 0. A one-line text stored
        // with 2 is set to 0, the image is marked dirty and the controls are refreshed; the second
        // pass finds 0 and stops there.
        if (!multiLine && record->textAlignment != 0) {
            record->textAlignment = 0;
            changed = true;
        }
        if (multiLine)
            changed =
                SyncRadioControlValue(&record->textAlignment, alignmentBar) && alignmentBar->IsTracked();
        // Set in both cases, as the single-line branch above changes the record without touching
        // the bar.
        alignmentBar->SetSelectedIndex(record->textAlignment);
        if (alignmentCell && IsCellShown(alignmentCell) != multiLine) {
            // The text box keeps the keyboard while the row comes or goes.
            stayEditingText = true;
            // The row comes or goes without animation while the page is still appearing.
            ShowCell(alignmentCell, multiLine, !IsPageAppearing());
            stayEditingText = false;
        }
        if (textBox) {
            // Natural alignment (0) is shown at the left in the text box; this affects only the
            // box, not the record.
            const int a = record->textAlignment;
            QTextOption option = textBox->document()->defaultTextOption();
            const Qt::Alignment shown = a == 1   ? Qt::AlignLeft
                                        : a == 2 ? Qt::AlignRight
                                        : a == 3 ? Qt::AlignHCenter
                                                 : Qt::AlignLeft;
            // Setting the option lays the document out again, so it is done only when the
            // alignment really differs.
            if (option.alignment() != shown) {
                option.setAlignment(shown);
                textBox->document()->setDefaultTextOption(option);
            }
        }
    }
    // Released before the refresh below, otherwise the nested call to this method would return
    // early and leave the bar and its row out of date.
    --guard;
    if (changed) {
        DirtyWatermarkImage();
        UpdateControls();
    }
    return changed;
}

bool TextWatermarkPanel::UpdateEffectControls()
{
    Watermark* record = LiveWatermark();
    if (!record) return false;
    if (IsKind2()) {
        // Kind 2 has no relief, so the values are cleared in the record and not merely hidden. The
        // colour row is shown explicitly, because an earlier hollow setting may have hidden it.
        record->fx3d = 0;
        record->fxTransparent = false;
        if (effectCell) ShowCell(effectCell, false, false);
        if (hollowCell) ShowCell(hollowCell, false, false);
        if (colorCell) ShowCell(colorCell, true, false);
        return false;
    }
    bool changed = false;
    // The sync comes first, because the rows below depend on the fx3d value it may just have
    // written. The result counts as a change only while the user is holding the segments.
    if (fx3dSwitch) changed = SyncRadioControlValue(&record->fx3d, fx3dSwitch) && fx3dSwitch->IsTracked();
    if (fxHollowSwitch && fxHollowSwitch->isChecked() != record->fxTransparent) {
        // Without the blocker, setting the switch would call OnFXHollowSwitch, which plays a sound
        // and starts another refresh.
        const QSignalBlocker blocker(fxHollowSwitch);
        fxHollowSwitch->setChecked(record->fxTransparent);
    }
    // Hollow goes with relief 1 and 2 only, and a hollow text needs no colour. With fx3d 1 and
    // hollow on, the colour row is hidden; with fx3d 3 the hollow row goes and the colour row
    // returns, although fxTransparent stays set in the record.
    const bool edge = record->fx3d == 1 || record->fx3d == 2;
    const bool animated = !IsPageAppearing();
    if (hollowCell) ShowCell(hollowCell, edge, animated);
    if (colorCell) ShowCell(colorCell, !(edge && record->fxTransparent), animated);
    if (changed) {
        DirtyWatermarkImage();
        UpdateControls();
    }
    return changed;
}

// ---- Font size

TextWatermarkPanel::SizeScale TextWatermarkPanel::FontSizeScale(double width, double height)
{
    // Both minimums mean the same size: one percent of the smaller side, but at most 4 pixels. A
    // 3000 by 2000 photo gives W 2000, minPixels 4 and minFraction 4 / 2000 = 0.002; a 300 by 200
    // photo gives 200, 2 and 0.01. Without a photo W and minPixels are 0 and minFraction is 0.01.
    SizeScale scale;
    scale.W = std::max(0.0, std::min(width, height));
    scale.minPixels = std::min(scale.W / 100, 4.0);
    scale.minFraction = scale.W / 100 > 4 ? 4 / scale.W : 0.01;
    return scale;
}

float TextWatermarkPanel::FontSizeShown(float sliderValue, float sliderMin, float sliderMax, bool pixels)
{
    if (pixels) return sliderValue;
    // Written as a negation so that a NaN limit ends here too, along with an empty range that
    // would divide by zero. With a slider from 0.2 to 50, the value 25.1 is shown as 24.9 * 100 /
    // 49.8 = 50.
    if (!(sliderMax > sliderMin)) return 0;
    // The place of the value along the slider's travel, 0 to 100 (up to 150 beyond its end).
    return std::clamp((sliderValue - sliderMin) * 100 / (sliderMax - sliderMin), 0.0f, 150.0f);
}

float TextWatermarkPanel::FontSizeTyped(float typed, float sliderMin, float sliderMax, bool pixels)
{
    if (pixels) return typed;
    // The inverse of FontSizeShown: 50 typed on a slider from 0.2 to 50 gives 50 * 0.01 * 49.8 +
    // 0.2 = 25.1. Nothing is clamped here; UpdateMetricsUI limits the size at its next run.
    return typed * 0.01f * (sliderMax - sliderMin) + sliderMin;
}

void TextWatermarkPanel::UpdateMetricsUI(bool toggle)
{
    // The base goes first. On a toggle, sizeInPixels is read after it as the new unit, while
    // textFontSize is still in the old one.
    WatermarkPropsPanel::UpdateMetricsUI(toggle);
    Watermark* record = LiveWatermark();
    if (!record || !fontSizeSlider) return;
    const bool pixels = record->sizeInPixels == 1;
    if (fontSizeUnits) fontSizeUnits->setText(GetMetricsUnitStr());
    const SizeScale scale = FontSizeScale(ImageWidth(), ImageHeight());
    const double W = scale.W, m = scale.minPixels, f = scale.minFraction;
    float& size = record->textFontSize;
    // The span from f to 0.5 is mapped in a straight line onto m to W / 2. For W 2000, 0.1 becomes
    // 0.098 * 996 / 0.498 + 4 = 200 pixels, and 200 turns back into 0.1. Without a photo W / 2
    // equals m, and the test avoids a division by zero.
    if (toggle && W / 2 > m) {
        if (pixels)
            size = float((size - f) * (W / 2 - m) / (0.5 - f) + m);
        else
            size = float((size - m) * (0.5 - f) / (W / 2 - m) + f);
    }
    // The slider works in whole pixels or in percent, though the record keeps a fraction: for W
    // 2000 it runs from 4 to 1000, or from 0.2 to 50. Without a photo the pixel range would be 0
    // to 0, so it is widened to 0 to 1.
    float minimum = pixels ? std::trunc(float(m)) : float(100 * f);
    float maximum = pixels ? std::trunc(float(W / 2)) : 50.0f;
    if (!(maximum > minimum)) maximum = minimum + 1;
    fontSizeSlider->SetRange(minimum, maximum);
    float v = pixels ? size : 100 * size;
    if (!std::isfinite(v)) v = minimum;
    // The record may go past the slider, down to half its minimum and up to twice its maximum. For
    // 0.2 to 50 percent that is 0.1 to 100. The result is written back, so a bad size in the
    // record is corrected here.
    v = std::clamp(v, minimum / 2, maximum * 2);
    size = pixels ? v : v / 100;
    // A slider being dragged and a box being typed in are left alone, so that a refresh does not
    // overwrite the user's own input.
    if (!fontSizeSlider->IsTracked()) fontSizeSlider->SetValue(v);
    if (fontSizeTextBox && !fontSizeTextBox->hasFocus()) {
        const float shown = FontSizeShown(v, minimum, maximum, pixels);
        if (const auto text = EditorSync::FormatNumber(shown)) fontSizeTextBox->setText(*text);
    }
}

void TextWatermarkPanel::SyncFontSizeControls()
{
    Watermark* record = LiveWatermark();
    if (!record || !fontSizeTextBox || !fontSizeSlider) return;
    // Only a box being edited is read. The number a refresh wrote there must not come back as
    // typed input, because its formatting could shift the stored size.
    if (!fontSizeTextBox->hasFocus() && focusedView != fontSizeTextBox) return;
    const auto typed = EditorSync::ParseNumber(fontSizeTextBox->text(), false);
    if (!typed) return;
    const bool pixels = record->sizeInPixels == 1;
    // The typed percentage is a place on the slider's travel, so the slider must already have the
    // range UpdateMetricsUI gave it. Typed 50 becomes 25.1 on a slider from 0.2 to 50 and is
    // stored as 0.251.
    const float v =
        FontSizeTyped(float(*typed), fontSizeSlider->Minimum(), fontSizeSlider->Maximum(), pixels);
    record->textFontSize = pixels ? v : v * 0.01f;
    DirtyWatermarkImage();
}

// ---- Reading the controls

void TextWatermarkPanel::InquireSliders()
{
    WatermarkPropsPanel::InquireSliders();
    Watermark* record = LiveWatermark();
    if (!record) return;
    // Sliders are read only while dragged, so a stored value beyond a slider's end is not pulled
    // back into its range. Pixel sizes are rounded up, 41.2 to 42; percentages are stored as
    // fractions, 25 as 0.25.
    if (fontSizeSlider && fontSizeSlider->IsTracked()) {
        const float value = fontSizeSlider->Value();
        record->textFontSize = record->sizeInPixels == 1 ? std::ceil(value) : value * 0.01f;
        DirtyWatermarkImage();
    }
    static const float kOne[] = {1.0f, EditorSync::kSnapEnd};
    if (spacingSlider && spacingSlider->IsTracked())
        record->textArcSpacing = InquireSlider(spacingSlider, kOne);
    if (backOpacitySlider && backOpacitySlider->IsTracked()) record->opacity2 = backOpacitySlider->Value();
    if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark();
}

void TextWatermarkPanel::InquireTextBoxes()
{
    WatermarkPropsPanel::InquireTextBoxes();
    if (!LiveWatermark()) return;
    SyncFontSizeControls();
    if (textBox && IsKind2()) {
        const QString text = textBox->toPlainText();
        if (text.contains(QLatin1Char('\n'))) {
            QString single = text;
            single.replace(QLatin1Char('\n'), QLatin1Char(' '));
            // setPlainText puts the cursor at the start, so its place is saved and restored. Each
            // break is replaced by one space, so the length and the old position stay valid: in
            // "ab", break, "cd" a cursor at 4 is still at 4.
            QTextCursor cursor = textBox->textCursor();
            const int position = cursor.position();
            textBox->setPlainText(single);
            cursor = textBox->textCursor();
            cursor.setPosition(std::min(position, int(single.size())));
            textBox->setTextCursor(cursor);
        }
    }
    // Asked for again, since replacing the text above can run textViewDidChange through the box's
    // signal.
    Watermark* record = LiveWatermark();
    if (record && textBox) {
        const QString text = textBox->toPlainText();
        if (text != record->text.GetQString()) {
            record->text = KwStr(text);
            DirtyWatermarkImage();
        }
    }
}

void TextWatermarkPanel::textViewDidChange()
{
    Watermark* record = LiveWatermark();
    if (!record || !textBox) return;
    // Works on a copy: for kind 2 the record gets the breaks as spaces at once, while the box
    // itself is put right in InquireTextBoxes.
    QString text = textBox->toPlainText();
    // An arc holds one line.
    if (IsKind2()) text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text != record->text.GetQString()) {
        record->text = KwStr(text);
        DirtyWatermarkImage();
    }
    if (clearTextButton) clearTextButton->setVisible(!text.isEmpty());
}

// ---- Actions

void TextWatermarkPanel::ShowFontPagePlaceholder()
{
    // As a popup the note closes at a click outside it, and WA_DeleteOnClose then frees it, so no
    // pointer is kept.
    auto* note = new QLabel(Text("EDITOR > FONT-PAGE-MISSING"), fontButton, Qt::Popup);
    note->setObjectName(QStringLiteral("fontPagePlaceholder"));
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setMargin(12);
    note->setFixedWidth(260);
    note->adjustSize();
    // Comes after adjustSize, as the position uses the note's width. The right edges line up below
    // the button: for a button 30 wide, the note of 260 starts 230 to its left.
    note->move(fontButton->mapToGlobal(QPoint(fontButton->width() - note->width(), fontButton->height())));
    note->show();
}

void TextWatermarkPanel::OnPickFont()
{
    HighlightRowByTouch(fontButton);
    PlaySound("UIen");
    if (!LiveWatermark()) return;
    // The panel opened below is looked up first; if it is not registered, a note by the button
    // says so instead.
    if (!KwApp_IsPageRegistered(MainPanel::GetWatermarkPropertyPanelId(18))) {
        ShowFontPagePlaceholder();
        return;
    }
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(18);
}

void TextWatermarkPanel::OnPickTextColor()
{
    HighlightRowByTouch(colorButton);
    PlaySound("UIen");
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(1);
}

void TextWatermarkPanel::OnPickBackColor()
{
    HighlightRowByTouch(backColorButton);
    PlaySound("UIen");
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(6);
}

void TextWatermarkPanel::OnCatalystPhotoTextColor(const QColor& color)
{
    Watermark* record = LiveWatermark();
    if (!record || !color.isValid()) return;
    // The colour may be held in another model such as HSV; the record takes its red, green and
    // blue as fractions from 0 to 1.
    const QColor rgb = color.toRgb();
    record->colorR = float(rgb.redF());
    record->colorG = float(rgb.greenF());
    record->colorB = float(rgb.blueF());
    DirtyWatermarkImage();
    // The refresh lays the palette out again beside the swatch.
    UpdateControls();
}

void TextWatermarkPanel::OnCatalystEffectsLab()
{
    const QString name = QString::fromLatin1(kEffectsLabPage);
    // Nothing while this page already shows another over it.
    if (!KwApp_IsPageRegistered(name) || GetPresentedPage()) return;
    KwPage* lab = KwApp_LoadPage(name);
    if (!lab) return;
    // What the lab starts from; the record itself is not handed over.
    if (CanvasView* canvas = Canvas()) lab->setProperty("labPhoto", canvas->GetImage());
    lab->setProperty("labText", textBox ? textBox->toPlainText() : QString());
    if (const Watermark* record = LiveWatermark()) {
        // With no font name the property stays unset. Otherwise the lab gets the family at a fixed
        // 72 points, whatever the watermark's own size.
        if (!record->textFontName.IsEmpty()) {
            QFont font(record->textFontName.GetQString());
            font.setPointSizeF(72);
            lab->setProperty("labFont", font);
        }
        // Keeps the colour parts within 0 to 1 for the lab: 1.4 becomes 1, -0.2 becomes 0 and NaN
        // becomes 0. The record is not changed.
        const auto unit = [](float c) { return std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0f; };
        lab->setProperty("labColor", QColor::fromRgbF(unit(record->colorR), unit(record->colorG),
                                                      unit(record->colorB), 1));
    }
    // Presented only after its properties are set, so the page finds them when it appears.
    KwApp_PresentPage(lab, this);
}

void TextWatermarkPanel::OnTextAlignmentBar(int index)
{
    HighlightRowByTouch(alignmentBar);
    Watermark* record = LiveWatermark();
    if (!record) return;
    // The segment's index is the stored value. The refresh below sets it back to 0 if the text has
    // only one line.
    record->textAlignment = index;
    DirtyWatermarkImage();
    UpdateControls();
}

void TextWatermarkPanel::OnFXHollowSwitch()
{
    PlaySound("UIto");
    HighlightRowByTouch(fxHollowSwitch);
    Watermark* record = LiveWatermark();
    if (!record || !fxHollowSwitch) return;
    // Reached both from the switch's signal and from its preview, so the state is read from the
    // switch itself. UpdateControls then hides or shows the colour row.
    record->fxTransparent = fxHollowSwitch->isChecked();
    DirtyWatermarkImage();
    UpdateControls();
    UpdateNavBar();
}

void TextWatermarkPanel::OnResetSpacing()
{
    HighlightRowByTouch(spacingResetButton);
    PlaySound("UIcl");
    Watermark* record = LiveWatermark();
    if (!record) return;
    // Exactly 1 is also the value at which UpdateControls hides this button.
    record->textArcSpacing = 1;
    DirtyWatermarkImage();
    UpdateControls();
}

void TextWatermarkPanel::OnResetFX()
{
    HighlightRowByTouch(fxResetButton);
    PlaySound("UIcl");
    Watermark* record = LiveWatermark();
    if (!record) return;
    record->fx3d = 0;
    // The record changes at once, but the redraw and the refresh wait 250 ms. The page or its
    // record may be gone by then, so both are checked again.
    const QPointer<TextWatermarkPanel> self(this);
    QTimer::singleShot(250, this, [self] {
        if (!self || !self->LiveWatermark()) return;
        self->DirtyWatermarkImage();
        self->UpdateControls();
    });
}

void TextWatermarkPanel::OnClearTextButton()
{
    if (!textBox) return;
    // The focus comes first, so that the textChanged handler accepts the removal below as an edit.
    textBox->setFocus(Qt::OtherFocusReason);
    PlaySound("UIcl");
    textBox->selectAll();
    // Removing the selection through a cursor keeps the box's undo history, which clear() would
    // drop. The direct call after it updates the record even if the box did not get the focus.
    textBox->textCursor().removeSelectedText();
    textViewDidChange();
}

void TextWatermarkPanel::OnCatalystInsertTag()
{
    Watermark* record = LiveWatermark();
    // While a picker is open, a second request is ignored.
    if (!record || !textBox || picker_) return;
    insertTagId_ = record->id;
    // The selection is saved before the box loses the focus to the dialog, so the tag can replace
    // it later. With characters 3 to 6 selected, the start is 3 and the length 3.
    const QTextCursor cursor = textBox->textCursor();
    insertStart_ = cursor.selectionStart();
    insertLength_ = cursor.selectionEnd() - cursor.selectionStart();
    KwApp_EndTextInput(nullptr);
    if (textBox->hasFocus()) textBox->clearFocus();
    // The picker belongs to the window, not to this page, so it can outlive the page; the handler
    // therefore checks the guarded pointer. The record's id is copied into the handler so that
    // InsertPickedTag can compare it.
    const QPointer<TextWatermarkPanel> self(this);
    const double id = insertTagId_;
    auto* picker = new TSCatalystTagPicker(window(), [self, id](const TSCatalystTagRow& row, bool labels) {
        if (self) self->InsertPickedTag(id, TSCatalystTagPicker::InsertionText(row, labels));
    });
    picker_ = picker;
    // open() returns at once; the choice arrives later through the handler.
    picker->open();
}

void TextWatermarkPanel::InsertPickedTag(double id, const QString& text)
{
    Watermark* record = LiveWatermark();
    // A tag for another record than the one the picker was opened for is dropped.
    if (!record || record->id != id || !textBox || text.isEmpty()) return;
    const QString current = textBox->toPlainText();
    // The text may have become shorter since the selection was saved. A start of 3 and a length of
    // 3 in a text of 4 characters become 3 and 1.
    const int start = std::clamp(insertStart_, 0, int(current.size()));
    const int length = std::clamp(insertLength_, 0, int(current.size()) - start);
    // The picker has gone: the editor's window and its text box take the keyboard again.
    textBox->activateWindow();
    textBox->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = textBox->textCursor();
    // The first call sets the anchor and the second selects up to the end, so insertText replaces
    // the old selection; with length 0 it only inserts. Afterwards the cursor stands behind the
    // tag: 5 characters put in at 3 leave it at 8.
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.setPosition(start + int(text.size()));
    textBox->setTextCursor(cursor);
    // The record takes the new text before the pending edits are committed. The focus is set once
    // more at the end, so the box has the keyboard whatever the commit did with it.
    textViewDidChange();
    CatalystCommitFieldEdits(false);
    textBox->setFocus(Qt::OtherFocusReason);
}
