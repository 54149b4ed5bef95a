#include "MetadataWatermarkPanel.h"

#include "appkit/KwTexter.h"
#include "core/KwLocalize.h"
#include "shell/MainPanel.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

namespace {

QToolButton* NewClearButton(const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("\u2715"));
    button->setAutoRaise(true);
    button->setProperty("kwTag", -1000);
    return button;
}

} // namespace

MetadataWatermarkPanel::MetadataWatermarkPanel(QWidget* parent) : WatermarkPropsPanel(parent)
{
    watermarkType = Watermark::TYPE_METADATA;
}

void MetadataWatermarkPanel::AddKindRows()
{
    authorField = new QLineEdit;
    authorField->setObjectName(QStringLiteral("authorField"));
    authorField->setAccessibleName(QStringLiteral("Author"));
    clearAuthorButton = NewClearButton("clearAuthorButton");
    connect(clearAuthorButton, &QToolButton::clicked, this, [this] { OnClearAuthorButton(); });
    AddRow(QStringLiteral("EDITOR > METADATA > AUTHOR"), {authorField, clearAuthorButton});

    copyrightField = new QLineEdit;
    copyrightField->setObjectName(QStringLiteral("copyrightField"));
    copyrightField->setAccessibleName(QStringLiteral("Copyright"));
    clearCopyrightButton = NewClearButton("clearCopyrightButton");
    connect(clearCopyrightButton, &QToolButton::clicked, this, [this] { OnClearCopyrightButton(); });
    AddRow(QStringLiteral("EDITOR > METADATA > COPYRIGHT"), {copyrightField, clearCopyrightButton});

    const auto textView = [this](const char* name, const char* accessible, const char* promptKey) {
        auto* view = new QPlainTextEdit;
        view->setObjectName(QString::fromLatin1(name));
        view->setAccessibleName(QString::fromLatin1(accessible));
        view->setPlaceholderText(KwLocalize(QString::fromLatin1(promptKey)));
        // Tab goes on to the next control instead of typing a tab character into the keywords or
        // comments.
        view->setTabChangesFocus(true);
        // Typing moves the caret too, so this one signal covers edits as well as clicks and arrow
        // keys.
        connect(view, &QPlainTextEdit::cursorPositionChanged, this, [this, view] { OnCaretMoved(view); });
        return view;
    };
    keywordsField = textView("keywordsField", "Keywords", "EDITOR > METADATA > KEYWORDS-PROMPT");
    clearKeywordsButton = NewClearButton("clearKeywordsButton");
    connect(clearKeywordsButton, &QToolButton::clicked, this, [this] { OnClearKeywordsButton(); });
    AddRow(QStringLiteral("EDITOR > METADATA > KEYWORDS"), {keywordsField, clearKeywordsButton}, 96);

    commentsField = textView("commentsField", "Comments", "EDITOR > METADATA > COMMENTS-PROMPT");
    clearCommentsButton = NewClearButton("clearCommentsButton");
    connect(clearCommentsButton, &QToolButton::clicked, this, [this] { OnClearCommentsButton(); });
    AddRow(QStringLiteral("EDITOR > METADATA > COMMENTS"), {commentsField, clearCommentsButton}, 96);

    titleCheck = new EditorSwitch;
    titleCheck->setObjectName(QStringLiteral("titleCheck"));
    titleCheck->setProperty("kwEditorWired", true);
    connect(titleCheck, &EditorSwitch::SwitchToggled, this, [this] { OnTitleSwitch(); });
    AddRow(QStringLiteral("EDITOR > METADATA > CAPTION-AS-TITLE"), {titleCheck});
}

void MetadataWatermarkPanel::OnInitPage()
{
    WatermarkPropsPanel::OnInitPage();
    watermarkType = Watermark::TYPE_METADATA;
}

// The base check can refuse on its own; after it, one non-empty text of the four is enough. The
// title switch does not count: a record with only that set is not valid, one with only keywords
// is.
bool MetadataWatermarkPanel::ValidateWatermark()
{
    if (!WatermarkPropsPanel::ValidateWatermark()) return false;
    Watermark* record = LiveWatermark();
    return record && (!record->authorTag.IsEmpty() || !record->copyrightTag.IsEmpty() ||
                      !record->keywordsTag.IsEmpty() || !record->commentsTag.IsEmpty());
}

void MetadataWatermarkPanel::UpdateControls()
{
    WatermarkPropsPanel::UpdateControls();
    Watermark* record = LiveWatermark();
    // authorField is tested on behalf of all five controls, which AddKindRows creates together.
    if (!record || !authorField) return;
    SyncTextEditControlValue(&record->authorTag, authorField);
    SyncTextEditControlValue(&record->copyrightTag, copyrightField);
    SyncTextEditControlValue(&record->keywordsTag, keywordsField);
    SyncTextEditControlValue(&record->commentsTag, commentsField);
    SyncCheckControlValue(&record->useCaptionAsTitle, titleCheck);
}

// The result is true in every case, so it does not tell whether a text was cleared. When nothing
// was, the field still gets the focus, but there is no sound and no refresh.
bool MetadataWatermarkPanel::OnClearTextButton(QWidget* field)
{
    if (!field) return true;
    field->setFocus(Qt::OtherFocusReason);
    const bool cleared = KwTexter(field).ClearText(true);
    if (cleared) {
        // Set before UpdateControls, so the refresh already runs with this field as the focused
        // one.
        focusedView = field;
        if (gMainPanel) gMainPanel->PlayFeedbackSound(11);
        UpdateControls();
    }
    return true;
}

void MetadataWatermarkPanel::OnTitleSwitch()
{
    HighlightRowByTouch(titleCheck);
    // The record takes the switch's new state first; a refresh before that would bring back the
    // old one.
    if (Watermark* record = LiveWatermark()) record->useCaptionAsTitle = titleCheck->isChecked();
    UpdateControls();
}

void MetadataWatermarkPanel::OnCaretMoved(QPlainTextEdit* text)
{
    // Three kinds of caret move are passed over: those made while a refresh is already waiting,
    // those in a field without the focus, such as when code sets its text, and those that leave a
    // selection, so a refresh does not disturb a selection being drawn.
    if (refreshPending_ || !text || !text->hasFocus() || text->textCursor().hasSelection()) return;
    refreshPending_ = true;
    const QPointer<MetadataWatermarkPanel> self(this);
    // A zero timer fires once control is back in the event loop, so three caret moves within one
    // event give a single refresh, and it runs after the edit that caused them is complete. The
    // flag is cleared ahead of UpdateControls, so a later move can queue the next refresh.
    QTimer::singleShot(0, this, [self, text] {
        if (!self) return;
        self->refreshPending_ = false;
        self->UpdateControls();
        if (text) text->ensureCursorVisible();
    });
}
