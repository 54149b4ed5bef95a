#pragma once

#include "appkit/KwPage.h"

class QLabel;
class QPushButton;
class QTextEdit;

// The message dialog "watermark-name-warning" that the editor's name warning opens: a warning sign, a
// title, the text view (tag -3) that the editor fills with the explanation naming the watermark, and an
// OK button (tag 0) that closes it. Shown through the message dialogs (KwAppPR::Dialog).
class WatermarkNameWarningPage : public KwPage
{
    Q_OBJECT

public:
    static constexpr const char* kPageName = "watermark-name-warning";
    // The tag of the text view, as the message dialogs know it.
    static constexpr int kTextTag = -3;

    explicit WatermarkNameWarningPage(QWidget* parent = nullptr);

    QTextEdit* GetTextView() const { return text_; }
    QPushButton* GetOkButton() const { return ok_; }

private:
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QTextEdit* text_ = nullptr;
    QPushButton* ok_ = nullptr;
};
