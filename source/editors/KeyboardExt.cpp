/*
 * Adds a row of insertion buttons to an input and types their text into it. A button or its
 * context-menu entry ends in OnButton, which takes a snapshot of the selection and then inserts at
 * once, runs the override or opens the tag picker. The picker's answer comes back later through
 * InsertChosenTag, or as an empty text when it is rejected. The snapshot serves one insertion:
 * InsertText drops it in every case and types nothing without it. Layout runs apart from this:
 * each resize decides whether the worded buttons share the symbols' line or move below it.
 */
#include "KeyboardExt.h"

#include "EditorControls.h"
#include "TSCatalystTagPicker.h"

#include "appkit/KwAppSound.h"
#include "core/KwLocalize.h"
#include "core/KwSettings.h"
#include "shell/AppSettingsPanel.h"

#include <QtCore/QEvent>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// The tags form one unbroken range which the loops below walk from kFirstTag to kNewLineTag, so a
// new tag must lie between the two or move the upper bound.
constexpr int kFirstTag = 1000;
constexpr int kInsertTagTag = 1003;
constexpr int kNewLineTag = 1004;

// For the three symbols the title is also the text OnButton types, so changing it here changes
// what lands in the input.
QString Title(int tag)
{
    switch (tag) {
    case 1000: return QStringLiteral("\u00A9");
    case 1001: return QStringLiteral("\u00AE");
    case 1002: return QStringLiteral("\u2122");
    case kInsertTagTag: return KwLocalize(QStringLiteral("KEYBOARD-EXT > INSERT-TAG"));
    default: return KwLocalize(QStringLiteral("KEYBOARD-EXT > NEW-LINE"));
    }
}

// Shows the input's own context menu with the row's entries added.
class ContextMenuHook : public QObject
{
public:
    ContextMenuHook(QObject* parent, std::function<void(QMenu*)> add) : QObject(parent), add_(std::move(add))
    {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // False leaves the event to the input; the true at the end keeps the input from opening a
        // second menu of its own.
        if (event->type() != QEvent::ContextMenu) return false;
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QMenu* menu = nullptr;
        // A text edit's event position is mapped from global to viewport coordinates, while an
        // event caught on the viewport itself already has them.
        if (auto* line = qobject_cast<QLineEdit*>(watched))
            menu = line->createStandardContextMenu();
        else if (auto* text = qobject_cast<QPlainTextEdit*>(watched))
            menu = text->createStandardContextMenu(text->viewport()->mapFromGlobal(menuEvent->globalPos()));
        else if (auto* viewport = qobject_cast<QWidget*>(watched);
                 viewport && qobject_cast<QPlainTextEdit*>(viewport->parentWidget()))
            menu = static_cast<QPlainTextEdit*>(viewport->parentWidget())
                       ->createStandardContextMenu(menuEvent->pos());
        if (!menu) return false;
        // popup returns at once and the menu lives on after this method, so it has to delete
        // itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("keyboardExtMenu"));
        add_(menu);
        menu->popup(menuEvent->globalPos());
        return true;
    }

private:
    std::function<void(QMenu*)> add_;
};

} // namespace

KeyboardExt::KeyboardExt(QWidget* input, bool insertTagButton, bool newLineButton, QWidget* parent)
    : QWidget(parent), input_(input), insertTagButton_(insertTagButton), newLineButton_(newLineButton)
{
    setObjectName(QStringLiteral("keyboardExt"));
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    firstLine_ = new QHBoxLayout;
    firstLine_->setSpacing(6);
    secondLine_ = new QHBoxLayout;
    secondLine_->setSpacing(6);
    // The stretch goes in first, so worded buttons added later stand at the far end of the second
    // line.
    secondLine_->addStretch(1);
    lines->addLayout(firstLine_);
    lines->addLayout(secondLine_);
    QHBoxLayout* layout = firstLine_;
    for (int tag = kFirstTag; tag <= kNewLineTag; ++tag) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("keyboardExtButton%1").arg(tag));
        // Button() finds a button by this property; no pointers to the buttons are stored.
        button->setProperty("kwTag", tag);
        button->setText(Title(tag));
        // The input keeps the focus (and its selection) while a button is pressed.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        // This stretch stays in the first line when the worded buttons leave it, so appending them
        // again puts them back behind it.
        if (tag == kInsertTagTag) layout->addStretch(1);
        layout->addWidget(button);
        if (tag == kInsertTagTag) button->setVisible(insertTagButton);
        if (tag == kNewLineTag) button->setVisible(newLineButton);
        connect(button, &QToolButton::clicked, this, [this, tag] { OnButton(tag); });
    }
    if (input) {
        // The hook is a child of the row and goes with it, so the captured row pointer is not used
        // after the row is gone.
        auto* hook = new ContextMenuHook(this, [this](QMenu* menu) { AddToMenu(menu); });
        input->installEventFilter(hook);
        // Context menu events from the mouse reach a text edit's viewport before the edit itself,
        // so the filter has to sit on both.
        if (auto* text = qobject_cast<QPlainTextEdit*>(input)) text->viewport()->installEventFilter(hook);
    }
}

// Gaps count only between shown buttons: five buttons 30 wide at spacing 6 need 150 + 4 * 6 = 174.
// isHidden is the button's own state, whereas isVisible would also be false while the row is off
// screen.
int KeyboardExt::OneLineWidth() const
{
    int width = 0, shown = 0;
    for (int tag = kFirstTag; tag <= kNewLineTag; ++tag)
        if (QToolButton* button = Button(tag); button && !button->isHidden()) {
            width += button->sizeHint().width();
            ++shown;
        }
    return width + std::max(0, shown - 1) * firstLine_->spacing();
}

// Measures both lines as if the row were split, whichever way it stands now. Symbols of 30, 30 and
// 30 and words of 80 and 70 at spacing 6 give 102 and 156, so the width is 156. Asking for the
// one-line width instead would keep a layout from ever making the row narrow enough to split.
QSize KeyboardExt::minimumSizeHint() const
{
    int symbols = 0, words = 0, symbolCount = 0, wordCount = 0;
    for (int tag = kFirstTag; tag <= kNewLineTag; ++tag)
        if (QToolButton* button = Button(tag); button && !button->isHidden()) {
            const bool worded = tag == kInsertTagTag || tag == kNewLineTag;
            (worded ? words : symbols) += button->sizeHint().width();
            ++(worded ? wordCount : symbolCount);
        }
    const int spacing = firstLine_->spacing();
    const int widest = std::max(symbols + std::max(0, symbolCount - 1) * spacing,
                                words + std::max(0, wordCount - 1) * spacing);
    return QSize(widest, QWidget::minimumSizeHint().height());
}

void KeyboardExt::ArrangeLines()
{
    const bool two = width() < OneLineWidth();
    // Moving the buttons can bring further resizes; leaving when the answer is unchanged keeps
    // those from moving them again.
    if (two == twoLines_) return;
    twoLines_ = two;
    // addWidget appends, so this order keeps the tag button ahead of the line feed in either line.
    for (const int tag : {kInsertTagTag, kNewLineTag}) {
        QToolButton* button = Button(tag);
        if (!button) continue;
        (two ? firstLine_ : secondLine_)->removeWidget(button);
        (two ? secondLine_ : firstLine_)->addWidget(button);
    }
    // One line and two lines need different heights, so the parent layout has to ask for the size
    // hints again.
    updateGeometry();
}

void KeyboardExt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeLines();
}

QToolButton* KeyboardExt::Button(int tag) const
{
    for (auto* button : findChildren<QToolButton*>())
        if (button->property("kwTag").toInt() == tag) return button;
    return nullptr;
}

void KeyboardExt::AddToMenu(QMenu* menu)
{
    menu->addSeparator();
    for (int tag = kFirstTag; tag <= kNewLineTag; ++tag) {
        if ((tag == kInsertTagTag && !insertTagButton_) || (tag == kNewLineTag && !newLineButton_)) continue;
        QString title = Title(tag);
        // The ellipsis tells that the entry opens a picker; a translation that already ends in one
        // does not get a second.
        if (tag == kInsertTagTag && !title.endsWith(QStringLiteral("\u2026")))
            title += QStringLiteral("\u2026");
        QAction* action = menu->addAction(title);
        action->setObjectName(QStringLiteral("keyboardExtAction%1").arg(tag));
        connect(action, &QAction::triggered, this, [this, tag] { OnButton(tag); });
    }
}

QString KeyboardExt::InputText() const
{
    if (auto* line = qobject_cast<QLineEdit*>(input_.data())) return line->text();
    // Block ends come back as single line feeds, so the document positions kept by Remember index
    // this string directly.
    if (auto* text = qobject_cast<QPlainTextEdit*>(input_.data())) return text->toPlainText();
    return QString();
}

// A missing, disabled or unsupported input leaves nothing remembered, which turns the InsertText
// that follows into a no-op. A caret without a selection is kept as a selection of length 0.
void KeyboardExt::Remember()
{
    remembered_ = false;
    if (!input_ || !input_->isEnabled()) return;
    if (auto* line = qobject_cast<QLineEdit*>(input_.data())) {
        // QLineEdit gives -1 as the selection start when nothing is selected, hence the caret
        // position in that case.
        selectionStart_ = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        selectionLength_ = line->hasSelectedText() ? int(line->selectedText().size()) : 0;
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(input_.data())) {
        const QTextCursor cursor = text->textCursor();
        selectionStart_ = cursor.selectionStart();
        selectionLength_ = cursor.selectionEnd() - cursor.selectionStart();
    } else {
        return;
    }
    remembered_ = true;
}

void KeyboardExt::OnButton(int tag)
{
    // This must come before the picker opens: the dialog takes the focus, and the insertion may
    // follow much later.
    Remember();
    if (tag == kNewLineTag)
        InsertText(QStringLiteral("\n"));
    else if (tag == kInsertTagTag)
        insertTagOverride_ ? insertTagOverride_() : OpenInsertTagPage();
    else
        InsertText(Title(tag));
}

// With "Photo" before and nothing behind, "tag" becomes " tag"; with "Photo " before and "now"
// behind it becomes "tag ". At the very start or end of the input no space is added on that side.
QString KeyboardExt::SpacedInsertion(const QString& before, const QString& after, const QString& text)
{
    if (text.size() < 2) return text;
    QString spaced = text;
    if (!before.isEmpty() && !before.back().isSpace()) spaced.prepend(QLatin1Char(' '));
    if (!after.isEmpty() && !after.front().isSpace()) spaced.append(QLatin1Char(' '));
    return spaced;
}

// Title "Camera" and token "T" give "Camera: T" after "Shot", but just "T" after "Camera: ", since
// trimming leaves the colon last.
QString KeyboardExt::TagInsertion(const QString& before, const QString& title, const QString& token,
                                  bool titled)
{
    if (!titled || before.trimmed().endsWith(QLatin1Char(':'))) return token;
    return QStringLiteral("%1: %2").arg(title, token);
}

void KeyboardExt::InsertText(const QString& typed)
{
    if (!remembered_ || !input_) {
        remembered_ = false;
        return;
    }
    // Dropped before the work starts, so the changed callback already sees IsInsertingTag as
    // false.
    remembered_ = false;
    const QString current = InputText();
    // The text may have changed while the picker was open. Start 10 with length 4 becomes 8 and 0
    // in a text of 8 characters, and 10 and 2 in a text of 12.
    const int start = std::clamp(selectionStart_, 0, int(current.size()));
    const int length = std::clamp(selectionLength_, 0, int(current.size()) - start);
    input_->setFocus(Qt::OtherFocusReason);
    if (typed.isEmpty()) {
        // Only the selection comes back.
        if (auto* line = qobject_cast<QLineEdit*>(input_.data())) {
            line->setSelection(start, length);
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(input_.data())) {
            // textCursor returns a copy, so the selection set on it shows only once setTextCursor
            // hands it back.
            QTextCursor cursor = text->textCursor();
            cursor.setPosition(start);
            cursor.setPosition(start + length, QTextCursor::KeepAnchor);
            text->setTextCursor(cursor);
        }
        return;
    }
    // Reached only with text to type: putting a selection back makes no sound and does not run the
    // changed callback.
    PlayTock(false);
    const QString text = SpacedInsertion(current.left(start), current.mid(start + length), typed);
    if (auto* line = qobject_cast<QLineEdit*>(input_.data())) {
        // Selecting the remembered range again makes the insertion replace it.
        line->setSelection(start, length);
        line->insert(text);
        line->setCursorPosition(start + int(text.size()));
    } else if (auto* view = qobject_cast<QPlainTextEdit*>(input_.data())) {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        cursor.insertText(text);
        view->setTextCursor(cursor);
    }
    if (changed_) changed_();
}

void KeyboardExt::InsertChosenTag(const TSCatalystTagRow& row, bool titled)
{
    // A choice that cannot be kept is asked for again.
    (void)KwFileSaveNumSetting(kInsertTitledKey, titled ? 1 : 0);
    // Read before InsertText, which replaces the selection and so changes the input.
    const QString before = InputText().left(std::max(0, selectionStart_));
    InsertText(TagInsertion(selectionStart_ >= 2 ? before : QString(), row.title, row.token, titled));
}

void KeyboardExt::PlayTock(bool picker)
{
    if (!AppSettingsPanel::IsUISoundOn()) return;
    KwApp_PlaySound(picker ? 1105 : 1104, false);
}

void KeyboardExt::OpenInsertTagPage()
{
    TSCatalystTagPicker::Options options;
    options.availableOnly = KwFileLoadNumSetting(kAssignedOnlyKey, 1) != 0;
    options.includeLabels = KwFileLoadNumSetting(kInsertTitledKey, 1) != 0;
    options.showCount = true;
    // The picker belongs to the window and can outlive the row; the guarded pointer makes a late
    // answer do nothing.
    const QPointer<KeyboardExt> self(this);
    auto* picker = new TSCatalystTagPicker(
        window(),
        [self](const TSCatalystTagRow& row, bool titled) {
            if (self) self->InsertChosenTag(row, titled);
        },
        options);
    // Saved at each tap, so the filter is kept even when the picker is left without a choice.
    connect(picker->availability, &EditorSegments::SegmentTapped, picker,
            [picker] { (void)KwFileSaveNumSetting(kAssignedOnlyKey, picker->IsAvailableOnly() ? 1 : 0); });
    // Leaving without a choice puts the selection back.
    connect(picker, &QDialog::rejected, this, [self] {
        if (self) self->InsertText(QString());
    });
    picker->open();
    PlayTock(true);
}
