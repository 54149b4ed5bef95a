#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QHBoxLayout;
class QMenu;
class QToolButton;
struct TSCatalystTagRow;

// The tool row under a free-text input of an editor: buttons that type "©", "®" and "™", a button that
// opens the tag picker and one that types a line feed (the same entries are added to the input's context
// menu). The input's selection is taken when a button is pressed and the text goes there: a text of two
// or more characters gets a space in front when the character before is not white space, and a space
// behind when the character after is not white space. A tag chosen in the picker is typed alone, or as
// "description: tag" with field names on, unless the text before the caret already ends in a colon.
// Main thread only.
class KeyboardExt : public QWidget
{
    Q_OBJECT

public:
    // The settings of the tag picker opened from the row.
    static constexpr const char* kInsertTitledKey = "vk-tags-page-insert-titled";
    static constexpr const char* kAssignedOnlyKey = "vk-tags-page-assigned-only";

    // The row for the input (a QPlainTextEdit or a QLineEdit); the caller places it. After each insertion
    // the input has the focus and changed runs. insertTagOverride, when set, replaces the row's own
    // opening of the picker (an editor with its own insertion).
    KeyboardExt(QWidget* input, bool insertTagButton, bool newLineButton, QWidget* parent = nullptr);

    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }
    void SetInsertTagOverride(std::function<void()> job) { insertTagOverride_ = std::move(job); }

    // The button pressed: the input's selection is remembered, then the button's insertion runs.
    void OnButton(int tag);
    // Types the text at the remembered selection (the spacing rule above); without text the selection is
    // only put back. Afterwards no input is remembered.
    void InsertText(const QString& text);
    // The picker's choice, typed as the row's rules say.
    void InsertChosenTag(const TSCatalystTagRow& row, bool titled);
    // Opens the tag picker for the remembered input.
    void OpenInsertTagPage();
    bool IsInsertingTag() const { return remembered_; }
    // The row's tock, while interface sounds are on: system sound 1104 for a typed insertion, 1105 when
    // the tag picker comes up (each through its alias of the sound table, when it has one).
    static void PlayTock(bool picker);

    // The text typed for a tag: the tag alone, or "description: tag" when titled and the text before the
    // selection (trimmed) does not end in a colon.
    static QString TagInsertion(const QString& before, const QString& title, const QString& token,
                                bool titled);
    // The text with the insertion's spaces: one in front when the character before is not white space,
    // one behind when the character after is not; only for two characters or more.
    static QString SpacedInsertion(const QString& before, const QString& after, const QString& text);

    QToolButton* Button(int tag) const;
    // Whether the worded buttons (the tag picker's and the line feed's) stand on a line of their own,
    // under the symbols: they do when one line is too narrow to show every button whole.
    bool IsOnTwoLines() const { return twoLines_; }

    // As narrow as the widest of the two lines: the row can take less than one line's width.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One line when every shown button fits whole at the row's width, else the worded ones go below.
    void ArrangeLines();
    int OneLineWidth() const;

    void Remember();
    void AddToMenu(QMenu* menu);
    QString InputText() const;

    QPointer<QWidget> input_;
    bool remembered_ = false;
    int selectionStart_ = 0, selectionLength_ = 0;
    std::function<void()> changed_;
    std::function<void()> insertTagOverride_;
    bool insertTagButton_ = true, newLineButton_ = true;
    QHBoxLayout* firstLine_ = nullptr;
    QHBoxLayout* secondLine_ = nullptr;
    bool twoLines_ = false;
};
