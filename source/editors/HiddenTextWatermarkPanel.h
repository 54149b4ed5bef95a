#pragma once

#include "WatermarkPropsPanel.h"

#include <QtCore/QPointer>

class QLabel;
class QPropertyAnimation;

// The editor of hidden-text watermarks (kind 8): the message hidden in the pixels of exported JPEG
// photos, its optional password and whether photos carrying it are always exported as JPEG. It counts
// the message's characters (UTF-16 units) and warns above 25. The password is a secret: it is shown only
// masked in its own field and goes only into the record; without one, the default password setting is
// used and anyone with the decoder can read the message, which the page says. Main thread only.
class HiddenTextWatermarkPanel : public WatermarkPropsPanel
{
    Q_OBJECT

public:
    static constexpr int kResilientLength = 25;
    static constexpr int kUsableLength = 80;

    explicit HiddenTextWatermarkPanel(QWidget* parent = nullptr);

    void OnInitPage() override;
    [[nodiscard]] bool ValidateWatermark() override;
    void UpdateControls() override;
    // The message and the password are taken by UpdateControls; nothing is read here.
    void InquireTextBoxes() override {}

    void OnForceJPEGSwitch();
    void OnClearTextButton();
    void OnWarningButton();
    void UpdateCharacterCountLabel();

    QPlainTextEdit* textBox = nullptr;
    QLineEdit* passwordTextBox = nullptr;
    QToolButton* clearTextButton = nullptr;
    EditorSwitch* stegoForceJpegExportCheck = nullptr;
    QLabel* stegoForceJpegExportLabel = nullptr;
    QLabel* characterCountLabel = nullptr;
    QToolButton* characterCountWarningImage = nullptr;
    QLabel* noPasswordNote = nullptr;

protected:
    void AddKindRows() override;
    bool HasDrawingRows() const override { return false; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QPropertyAnimation> warningAnimation_;
};
