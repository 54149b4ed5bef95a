#pragma once

#include "ImageWatermarkPanel.h"

#include "model/Watermark.h"

class QLabel;
class QPlainTextEdit;
class QToolButton;

// The editor page of QR-code watermarks (kind 6): the text to encode, the two colours and the quiet zone
// around the code; it keeps the scale row of the picture editor and has no thumbnail. The code is made
// again whenever the text or the quiet zone really changes. A text longer than kMaxTextBytes of UTF-8 is
// cut at the last whole character within that length; a text that no QR code can hold is said so under
// the text and the previous code stays. Main thread only.
class QRCodeWatermarkPanel : public ImageWatermarkPanel
{
    Q_OBJECT

public:
    // A record's longest text (Watermark::kMaxTextLength), counted in bytes here: a code's text is bytes.
    static constexpr int kMaxTextBytes = Watermark::kMaxTextLength;

    explicit QRCodeWatermarkPanel(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnPresentPage() override;
    [[nodiscard]] bool ValidateWatermark() override;
    void UpdateControls() override;
    void InquireSliders() override;
    void InquireTextBoxes() override;
    void UpdateImageView() override {}

    void OnPickForeColor();
    void OnPickBackColor();
    void OnClearTextButton();
    // The text as UTF-8, cut at the last whole character within kMaxTextBytes.
    static QByteArray LimitedUtf8(const QString& text);
    // Makes the code from the record's text; false (with the note shown) when no code holds the text.
    bool GenerateCode();

    QPlainTextEdit* textBox = nullptr;
    QLabel* textBoxPrompt = nullptr;
    QToolButton* clearTextButton = nullptr;
    QLabel* tooLongLabel = nullptr;
    PickColorButton* foreColorButton = nullptr;
    PickColorButton* backColorButton = nullptr;
    EditorSlider* borderSizeSlider = nullptr;
    QLineEdit* borderSizeEditBox = nullptr;
    bool updateImage = false;
    // How many codes the page has made (tests look at it).
    int codesMade = 0;

protected:
    void AddKindRows() override;

private:
    void ShowPromptAndClear();
    void OnTextChanged();

    double textShownId_ = 0; // the record whose text the box shows
};
