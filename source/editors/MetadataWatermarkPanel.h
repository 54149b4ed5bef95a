#pragma once

#include "WatermarkPropsPanel.h"

#include <QtWidgets/QPlainTextEdit>

// The editor of metadata watermarks (kind 9): the author, copyright notice, keywords and comments that
// the export writes into the metadata of exported photos, and whether the caption is also the title.
// Valid when at least one of the four texts is given. Main thread only.
class MetadataWatermarkPanel : public WatermarkPropsPanel
{
    Q_OBJECT

public:
    explicit MetadataWatermarkPanel(QWidget* parent = nullptr);

    void OnInitPage() override;
    [[nodiscard]] bool ValidateWatermark() override;
    void UpdateControls() override;

    void OnClearAuthorButton() { OnClearTextButton(authorField); }
    void OnClearCopyrightButton() { OnClearTextButton(copyrightField); }
    void OnClearKeywordsButton() { OnClearTextButton(keywordsField); }
    void OnClearCommentsButton() { OnClearTextButton(commentsField); }
    // Clears the field as the user's clear does; feedback when something was cleared.
    bool OnClearTextButton(QWidget* field);
    void OnTitleSwitch();

    QLineEdit* authorField = nullptr;
    QLineEdit* copyrightField = nullptr;
    QPlainTextEdit* keywordsField = nullptr;
    QPlainTextEdit* commentsField = nullptr;
    QToolButton* clearAuthorButton = nullptr;
    QToolButton* clearCopyrightButton = nullptr;
    QToolButton* clearKeywordsButton = nullptr;
    QToolButton* clearCommentsButton = nullptr;
    EditorSwitch* titleCheck = nullptr;

protected:
    void AddKindRows() override;
    bool HasDrawingRows() const override { return false; }

private:
    // A caret move refreshes the controls on the next turn (one refresh for many moves).
    void OnCaretMoved(QPlainTextEdit* text);
    bool refreshPending_ = false;
};
