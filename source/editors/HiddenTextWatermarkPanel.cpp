/*
 * Edits a hidden-text watermark: its message, an optional password and a switch for JPEG export.
 * The rows are built once, and UpdateControls then carries values between them and the live
 * record, so the two text fields need no reading code of their own. A change of the message also
 * runs the character counter, which shows the length and raises a warning sign above the resilient
 * limit. The handlers that flip the switch or clear the text end in UpdateControls, which keeps
 * page and record in step.
 */
#include "HiddenTextWatermarkPanel.h"

#include "appkit/KwAlert.h"
#include "appkit/KwTexter.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "shell/MainPanel.h"

#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

HiddenTextWatermarkPanel::HiddenTextWatermarkPanel(QWidget* parent) : WatermarkPropsPanel(parent)
{
    watermarkType = Watermark::TYPE_STEGO;
}

void HiddenTextWatermarkPanel::AddKindRows()
{
    textBox = new QPlainTextEdit;
    textBox->setObjectName(QStringLiteral("textBox"));
    textBox->setAccessibleName(QStringLiteral("Hidden Message"));
    textBox->setPlaceholderText(Text("EDITOR > HIDDEN-TEXT > MESSAGE-PROMPT"));
    // Tab moves on to the next control; without this a plain text edit would put a tab character
    // into the hidden message.
    textBox->setTabChangesFocus(true);
    clearTextButton = new QToolButton;
    clearTextButton->setObjectName(QStringLiteral("clearTextButton"));
    clearTextButton->setText(QStringLiteral("\u2715"));
    clearTextButton->setAutoRaise(true);
    connect(clearTextButton, &QToolButton::clicked, this, [this] { OnClearTextButton(); });
    AddRow(QStringLiteral("EDITOR > HIDDEN-TEXT > MESSAGE"), {textBox, clearTextButton}, 110);

    // Count and warning sign are set by UpdateCharacterCountLabel, which hides the count for an
    // empty message and shows the sign only above kResilientLength.
    characterCountLabel = new QLabel(QStringLiteral("00"));
    characterCountLabel->setObjectName(QStringLiteral("characterCountLabel"));
    characterCountLabel->setStyleSheet(QStringLiteral("border-radius: 4px; padding: 1px 4px;"));
    characterCountWarningImage = new QToolButton;
    characterCountWarningImage->setObjectName(QStringLiteral("characterCountWarningImage"));
    characterCountWarningImage->setText(QStringLiteral("\u26A0"));
    characterCountWarningImage->setAutoRaise(true);
    characterCountWarningImage->hide();
    connect(characterCountWarningImage, &QToolButton::clicked, this, [this] { OnWarningButton(); });
    AddRow(QStringLiteral("EDITOR > HIDDEN-TEXT > LENGTH"), {characterCountWarningImage, characterCountLabel},
           36);

    // The password: masked, never put in a tooltip, an accessible text or the undo text.
    passwordTextBox = new QLineEdit;
    passwordTextBox->setObjectName(QStringLiteral("passwordTextBox"));
    passwordTextBox->setEchoMode(QLineEdit::Password);
    passwordTextBox->setAccessibleName(QStringLiteral("Optional Password"));
    passwordTextBox->setPlaceholderText(Text("EDITOR > HIDDEN-TEXT > PASSWORD-PROMPT"));
    AddRow(QStringLiteral("EDITOR > HIDDEN-TEXT > PASSWORD"), {passwordTextBox});
    // Visible only while the password field is empty; UpdateControls switches it.
    noPasswordNote = new QLabel(Text("EDITOR > HIDDEN-TEXT > NO-PASSWORD-NOTE"));
    noPasswordNote->setObjectName(QStringLiteral("noPasswordNote"));
    noPasswordNote->setWordWrap(true);
    AddRow(QString(), {noPasswordNote}, 52);

    stegoForceJpegExportLabel = new QLabel(Text("EDITOR > HIDDEN-TEXT > FORCE-JPEG"));
    stegoForceJpegExportLabel->setObjectName(QStringLiteral("stegoForceJpegExportLabel"));
    stegoForceJpegExportLabel->setWordWrap(true);
    stegoForceJpegExportCheck = new EditorSwitch;
    stegoForceJpegExportCheck->setObjectName(QStringLiteral("stegoForceJpegExportCheck"));
    stegoForceJpegExportCheck->setProperty("kwEditorWired", true);
    connect(stegoForceJpegExportCheck, &EditorSwitch::SwitchToggled, this, [this] { OnForceJPEGSwitch(); });
    AddRow(QString(), {stegoForceJpegExportLabel, stegoForceJpegExportCheck}, 72);
}

void HiddenTextWatermarkPanel::OnInitPage()
{
    WatermarkPropsPanel::OnInitPage();
    watermarkType = Watermark::TYPE_STEGO;
    // The property marks the signal as connected, so another run of OnInitPage does not connect it
    // again and count twice for one change.
    if (textBox && !property("kwCountWired").toBool()) {
        setProperty("kwCountWired", true);
        connect(textBox, &QPlainTextEdit::textChanged, this, [this] { UpdateCharacterCountLabel(); });
    }
}

bool HiddenTextWatermarkPanel::ValidateWatermark()
{
    if (!WatermarkPropsPanel::ValidateWatermark()) return false;
    // An empty message makes the watermark invalid. An empty password does not, since it is
    // optional.
    Watermark* record = LiveWatermark();
    return record && !record->text.IsEmpty();
}

void HiddenTextWatermarkPanel::UpdateControls()
{
    WatermarkPropsPanel::UpdateControls();
    Watermark* record = LiveWatermark();
    // The text box stands for all the controls synchronised below, because AddKindRows creates
    // them together.
    if (record && textBox) {
        SyncTextEditControlValue(&record->text, textBox);
        SyncTextEditControlValue(&record->hiddenTextPassword, passwordTextBox);
        SyncCheckControlValue(&record->stegoForceJpegExport, stegoForceJpegExportCheck);
        // Read after the password has been synchronised, so the note fits the text now in the
        // field.
        if (noPasswordNote) noPasswordNote->setVisible(passwordTextBox->text().isEmpty());
    }
    UpdateCharacterCountLabel();
}

bool HiddenTextWatermarkPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The base class goes first, so any undo text it takes when the field gains focus is wiped
    // below. Wiping before this call could leave the password in it.
    const bool handled = WatermarkPropsPanel::eventFilter(watched, event);
    // The password is kept out of the undo text (Cancel while typing it takes back the whole edit).
    if (watched == passwordTextBox && event->type() == QEvent::FocusIn) {
        editTextUndo.clear();
        hasEditTextUndo = false;
    }
    return handled;
}

void HiddenTextWatermarkPanel::UpdateCharacterCountLabel()
{
    if (!textBox || !characterCountLabel || !characterCountWarningImage) return;
    // Counted in UTF-16 units, so an emoji outside the basic plane counts as 2. A count of 7 is
    // shown as "07"; at 0 the label is hidden.
    const int count = int(textBox->toPlainText().size());
    characterCountLabel->setText(QString::asprintf("%02d", count));
    characterCountLabel->setVisible(count > 0);
    // 25 characters still give no warning, 26 do.
    const bool warn = count > kResilientLength;
    // Nothing to do when the sign is already as wanted. This keeps the animation from starting
    // over with every key typed beyond the limit.
    if (warn == characterCountWarningImage->isVisible()) return;
    // Stopping an animation that still runs also deletes it, because it was started with
    // DeleteWhenStopped.
    if (warningAnimation_) warningAnimation_->stop();
    characterCountWarningImage->setVisible(warn);
    if (warn && isVisible()) {
        // The sign pops in.
        auto* effect = new QGraphicsOpacityEffect(characterCountWarningImage);
        // The label takes ownership of the effect and deletes the one set for an earlier warning.
        characterCountWarningImage->setGraphicsEffect(effect);
        auto* animation = new QPropertyAnimation(effect, "opacity", characterCountWarningImage);
        animation->setDuration(170);
        animation->setStartValue(0.1);
        animation->setEndValue(1.0);
        warningAnimation_ = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void HiddenTextWatermarkPanel::OnForceJPEGSwitch()
{
    HighlightRowByTouch(stegoForceJpegExportCheck);
    Watermark* record = LiveWatermark();
    if (!record) return;
    // The record is written only when the switch really differs from it, so a signal without a
    // change causes no refresh.
    if (stegoForceJpegExportCheck->isChecked() != record->stegoForceJpegExport) {
        record->stegoForceJpegExport = stegoForceJpegExportCheck->isChecked();
        UpdateControls();
    }
}

void HiddenTextWatermarkPanel::OnClearTextButton()
{
    if (!textBox) return;
    // The box gets the focus before it is cleared, so the user can type a new message at once.
    // UpdateControls then brings the empty text to the record.
    textBox->setFocus(Qt::OtherFocusReason);
    if (KwTexter(textBox).ClearText(true)) {
        focusedView = textBox;
        if (gMainPanel) gMainPanel->PlayFeedbackSound(11);
        UpdateControls();
    }
}

void HiddenTextWatermarkPanel::OnWarningButton()
{
    // Both numbers come from the constants the counter uses, so the text reads 25 and 80 and stays
    // in line with the sign. The alert only informs; no answer is handled.
    const QString message =
        QString::asprintf("Using %d characters or less in a Veilprint allows it be most resilient when "
                          "resaving/recompressing a watermarked .JPG photo. Up to %d can be used but it will "
                          "impact the resilience of the message. Actual maximum depends on the photo it's "
                          "being encoded into.",
                          kResilientLength, kUsableLength);
    KwAlertSpec spec =
        KwAlertSpec::FromTitles(QStringLiteral("Veilprint Length Warning"), message, {COMMON_STR_OK});
    KwApp_PresentAlertPage(spec, {});
}
