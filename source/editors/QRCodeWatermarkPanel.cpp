/*
 * Edits the record of a QR-code watermark: its text, two colours, quiet zone and scale. Typing
 * goes from the controls into the live record, and a real change of text or quiet zone raises
 * updateImage; the next InquireTextBoxes or UpdateControls finds the flag and calls GenerateCode,
 * which has the store make the picture. A drag of the quiet-zone slider skips the flag and calls
 * GenerateCode directly. UpdateControls works the other way, from record to controls, and leaves a
 * focused text box alone so that typing is not overwritten. The record is fetched through
 * LiveWatermark at each use, since it may be null.
 */
#include "QRCodeWatermarkPanel.h"

#include "EditorSync.h"

#include "appkit/KwAppSound.h"
#include "canvas/CanvasView.h"
#include "core/KwLocalize.h"
#include "model/WatermarkStore.h"
#include "shell/MainPanel.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>

QRCodeWatermarkPanel::QRCodeWatermarkPanel(QWidget* parent) : ImageWatermarkPanel(parent) {}

void QRCodeWatermarkPanel::AddKindRows()
{
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("qrTextArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    textBox = new QPlainTextEdit;
    textBox->setObjectName(QStringLiteral("textBox"));
    // Tab moves on to the next control; otherwise it would be typed into the encoded text.
    textBox->setTabChangesFocus(true);
    textBoxPrompt = new QLabel(Text("EDITOR > QR-TEXT-HINT"), textBox->viewport());
    textBoxPrompt->setObjectName(QStringLiteral("textBoxPrompt"));
    // The prompt lies over the box's viewport, so clicks must pass through it to reach the editor.
    textBoxPrompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The prompt wraps within the box's width, at the top where the typed text begins.
    textBoxPrompt->setWordWrap(true);
    textBoxPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* promptPlace = new QVBoxLayout(textBox->viewport());
    promptPlace->setContentsMargins(4, 4, 4, 4);
    promptPlace->addWidget(textBoxPrompt);
    promptPlace->addStretch(1);
    column->addWidget(textBox, 1);
    auto* under = new QHBoxLayout;
    tooLongLabel = new QLabel(Text("EDITOR > QR-TOO-LONG"));
    tooLongLabel->setObjectName(QStringLiteral("tooLongLabel"));
    tooLongLabel->setWordWrap(true);
    tooLongLabel->hide();
    clearTextButton = new QToolButton;
    clearTextButton->setObjectName(QStringLiteral("clearTextButton"));
    clearTextButton->setText(QStringLiteral("\u2715"));
    clearTextButton->setAutoRaise(true);
    // Without focus of its own the button leaves the keyboard with the text box when it is
    // clicked.
    clearTextButton->setFocusPolicy(Qt::NoFocus);
    under->addWidget(tooLongLabel, 1);
    under->addWidget(clearTextButton);
    column->addLayout(under);
    AddRow(QStringLiteral("EDITOR > TEXT"), {area}, 124);
    connect(clearTextButton, &QToolButton::clicked, this, [this] { OnClearTextButton(); });
    // The focus tells the user's typing from text set by the program: only the former is written
    // to the record. The prompt and the clear button follow the text in both cases.
    connect(textBox, &QPlainTextEdit::textChanged, this, [this] {
        if (textBox->hasFocus()) OnTextChanged();
        ShowPromptAndClear();
    });

    foreColorButton = new PickColorButton;
    foreColorButton->setObjectName(QStringLiteral("foreColorButton"));
    connect(foreColorButton, &QAbstractButton::clicked, this, [this] { OnPickForeColor(); });
    AddRow(QStringLiteral("EDITOR > QR-FORE-COLOR"), {foreColorButton});
    backColorButton = new PickColorButton;
    backColorButton->setObjectName(QStringLiteral("backColorButton"));
    connect(backColorButton, &QAbstractButton::clicked, this, [this] { OnPickBackColor(); });
    AddRow(QStringLiteral("EDITOR > QR-BACK-COLOR"), {backColorButton});

    borderSizeSlider = new EditorSlider;
    borderSizeSlider->setObjectName(QStringLiteral("borderSizeSlider"));
    // The slider holds a fraction and the box beside it a percentage: 0.25 here is 25 there.
    borderSizeSlider->SetRange(0, 1);
    borderSizeEditBox = NumberBox("borderSizeEditBox", 'F');
    AddRow(QStringLiteral("EDITOR > QR-BORDER"), {borderSizeSlider, borderSizeEditBox});

    AddScaleRow();
}

void QRCodeWatermarkPanel::OnInitPage()
{
    // A type that is already set is kept. The default goes in before the base page initialises, so
    // the base runs with a type other than 0.
    if (watermarkType == 0) watermarkType = Watermark::TYPE_QRCODE;
    ImageWatermarkPanel::OnInitPage();
}

void QRCodeWatermarkPanel::OnPresentPage()
{
    ImageWatermarkPanel::OnPresentPage();
    // Beside the list the new watermark's name field takes the typing, as with every kind; the text takes
    // it only where no name field is focused for the new record.
    if (!gMainPanel || !gMainPanel->creatingNewWatermark || gMainPanel->CatalystSidebarIsInstalled()) return;
    const QPointer<QRCodeWatermarkPanel> self(this);
    // The timer can outlive the situation it was started in, so the box and the record are looked
    // up again when it fires.
    QTimer::singleShot(1200, this, [self] {
        if (self && self->textBox && self->LiveWatermark()) self->textBox->setFocus(Qt::OtherFocusReason);
    });
}

bool QRCodeWatermarkPanel::ValidateWatermark()
{
    if (!ImageWatermarkPanel::ValidateWatermark()) return false;
    Watermark* record = LiveWatermark();
    // A code needs something to encode, so an empty text fails even when the base page is
    // satisfied.
    return record && !record->text.IsEmpty();
}

QByteArray QRCodeWatermarkPanel::LimitedUtf8(const QString& text)
{
    // The limit counts bytes, not characters: "é" takes two and most emoji take four.
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= kMaxTextBytes) return utf8;
    // Back off to the start of the character the cut falls into: continuation bytes are 10xxxxxx.
    qsizetype end = kMaxTextBytes;
    while (end > 0 && (uchar(utf8.at(end)) & 0xC0) == 0x80) --end;
    // The byte at end is the first one dropped. If the limit falls on the third byte of a
    // four-byte character, end steps back two bytes to its lead byte and the whole character goes.
    utf8.truncate(end);
    return utf8;
}

void QRCodeWatermarkPanel::ShowPromptAndClear()
{
    if (!textBox) return;
    const bool hasText = !textBox->document()->isEmpty();
    if (textBoxPrompt) textBoxPrompt->setVisible(!hasText);
    if (clearTextButton) clearTextButton->setVisible(hasText);
}

bool QRCodeWatermarkPanel::GenerateCode()
{
    Watermark* record = LiveWatermark();
    WatermarkStore* store = gWatermarkStore;
    if (!record || !store) return false;
    // The id is kept by value because the record pointer is fetched anew after the store has run.
    const double id = record->id;
    // The store answers with a change of the record when it made a code; a text no code holds leaves
    // the record and its previous picture as they were.
    bool made = false;
    const auto connection =
        connect(store, &WatermarkStore::WatermarkChanged, this, [&made, id](double changed) {
            if (changed == id) made = true;
        });
    store->GenerateQRImage(id);
    // The slot writes to the local variable made, so it must be disconnected before this function
    // returns.
    disconnect(connection);
    record = LiveWatermark();
    // The signal alone is not enough: the record must still exist and name a picture with a width
    // above 0.
    made = made && record && !record->imageFileName.IsEmpty() && record->imageWidth > 0;
    // Any failure with a text present shows the note; an empty text fails silently.
    const bool tooLong = !made && record && !record->text.IsEmpty();
    if (tooLongLabel) tooLongLabel->setVisible(tooLong);
    if (tooLong) PlaySound("UIer");
    if (made) ++codesMade;
    // Cleared after a failure too, so the same text is not tried again on every refresh; the next
    // change of text or quiet zone raises it again.
    updateImage = false;
    UpdateWatermarkImage();
    return made;
}

void QRCodeWatermarkPanel::UpdateControls()
{
    ImageWatermarkPanel::UpdateControls();
    Watermark* record = LiveWatermark();
    if (!record) return;
    // No code is made while a drawing control is being dragged.
    for (EditorSlider* slider : {angleSlider, opacitySlider, shadowSlider, borderSizeSlider})
        if (slider && slider->IsTracked()) return;
    // While the box has the focus it leads and the record follows, through OnTextChanged; here the
    // record leads.
    if (textBox && !textBox->hasFocus()) {
        const QString text = record->text.GetQString();
        if (textBox->toPlainText() != text) {
            // Blocked so that filling the box does not come back as an edit.
            const QSignalBlocker blocker(textBox);
            textBox->setPlainText(text);
            // A text that changed under the box needs its code again; the box's first showing of the
            // record's text does not (opening the editor changes nothing).
            if (textShownId_ == record->id) updateImage = true;
        }
        textShownId_ = record->id;
    }
    // A text without its code yet (a new record, a code that could not be written).
    if (!record->text.IsEmpty() && record->imageFileName.IsEmpty() &&
        !(tooLongLabel && tooLongLabel->isVisible()))
        updateImage = true;
    // Needed here because the blocked signal above could not update the prompt and the clear
    // button.
    ShowPromptAndClear();
    if (foreColorButton) foreColorButton->SetRGB(record->colorR, record->colorG, record->colorB);
    if (backColorButton) backColorButton->SetRGB(record->colorR2, record->colorG2, record->colorB2);
    // Both the clamp and the sync below receive the record's own field; comparing with the old
    // value afterwards catches a change made by either, such as 1.2 clamped to 1.
    const float old = record->qrBorderSize;
    if (borderSizeSlider) {
        record->qrBorderSize =
            std::clamp(record->qrBorderSize, borderSizeSlider->Minimum(), borderSizeSlider->Maximum());
        SyncNumericControlValue(&record->qrBorderSize, borderSizeSlider, borderSizeEditBox, nullptr);
    }
    if (record->qrBorderSize != old) updateImage = true;
    if (updateImage) GenerateCode();
    if (imageView) imageView->hide();
}

void QRCodeWatermarkPanel::OnTextChanged()
{
    Watermark* record = LiveWatermark();
    if (!record || !textBox) return;
    // The size comparison below is a test for a cut, since LimitedUtf8 returns the full bytes when
    // they fit.
    const QString typed = textBox->toPlainText();
    const QByteArray limited = LimitedUtf8(typed);
    if (limited.size() != typed.toUtf8().size()) {
        // Cut: the box shows what the record keeps.
        const QString kept = QString::fromUtf8(limited);
        // Without the blocker, setPlainText would call this method again from inside itself.
        const QSignalBlocker blocker(textBox);
        textBox->setPlainText(kept);
        // Replacing the text puts the cursor at the start, where further typing would land in
        // front of the kept text.
        textBox->moveCursor(QTextCursor::End);
    }
    // Only a real difference asks for a new code, so repeated calls with the same text cost no
    // generation.
    if (limited != record->text.GetQString().toUtf8()) {
        record->text = KwStr(QString::fromUtf8(limited));
        updateImage = true;
    }
}

void QRCodeWatermarkPanel::InquireTextBoxes()
{
    ImageWatermarkPanel::InquireTextBoxes();
    Watermark* record = LiveWatermark();
    if (!record) return;
    // Picks up typing not yet in the record, before the flag is tested at the end.
    if (textBox && textBox->hasFocus()) OnTextChanged();
    ShowPromptAndClear();
    if (borderSizeEditBox && !borderSizeEditBox->text().isEmpty() &&
        (borderSizeEditBox->hasFocus() || focusedView == borderSizeEditBox) && borderSizeSlider) {
        // An entry that cannot be read counts as 0, while an empty box was skipped above and
        // leaves the record alone. "25" becomes 0.25 and "150" is clamped to the slider's maximum
        // of 1.
        const double typed = EditorSync::ParseNumber(borderSizeEditBox->text(), false).value_or(0);
        const float value =
            std::clamp(float(typed / 100), borderSizeSlider->Minimum(), borderSizeSlider->Maximum());
        if (value != record->qrBorderSize) {
            record->qrBorderSize = value;
            updateImage = true;
        }
    }
    if (updateImage) GenerateCode();
}

void QRCodeWatermarkPanel::InquireSliders()
{
    ImageWatermarkPanel::InquireSliders();
    Watermark* record = LiveWatermark();
    // Only a slider under the user's hand writes to the record; at other times UpdateControls sets
    // it from there.
    if (!record || !borderSizeSlider || !borderSizeSlider->IsTracked()) return;
    const float value =
        std::clamp(borderSizeSlider->Value(), borderSizeSlider->Minimum(), borderSizeSlider->Maximum());
    if (value == record->qrBorderSize) return;
    record->qrBorderSize = value;
    // The box is set by hand because UpdateControls returns early during a drag.
    SetPropertyTextBoxValue(borderSizeEditBox, value * 100);
    GenerateCode();
}

void QRCodeWatermarkPanel::OnPickForeColor()
{
    HighlightRowByTouch(foreColorButton);
    PlaySound("UIen");
    // Nothing is written to the record here; UpdateControls later shows the record's colours on
    // the buttons.
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(4);
}

void QRCodeWatermarkPanel::OnPickBackColor()
{
    HighlightRowByTouch(backColorButton);
    PlaySound("UIen");
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(5);
}

void QRCodeWatermarkPanel::OnClearTextButton()
{
    if (!textBox) return;
    // Focus comes first, so that the change signal from clear() counts as the user's edit.
    textBox->setFocus(Qt::OtherFocusReason);
    const bool had = !textBox->document()->isEmpty();
    textBox->clear();
    if (had) PlaySound("UIcl");
    // Repeated directly in case the box did not get the focus; if the signal already stored the
    // empty text, this finds no difference and does nothing.
    OnTextChanged();
    ShowPromptAndClear();
}
