#pragma once

#include "core/KwGeometry.h"
#include "core/KwStr.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>

class QLineEdit;
class QWidget;

// The text-entry layer: one interface over the three kinds of text entry (a text field, QLineEdit; a
// text view, QTextEdit or QPlainTextEdit; a search bar, a QLineEdit marked as one), and one delegate per
// entry that hears its input begin and end, its text change, Return, its caret and selection move and
// its content resize and scroll. Positions and lengths count UTF-16 units. Main thread only.

// A range of the text: the location and the length in UTF-16 units.
struct KwTextRange
{
    int location = 0;
    int length = 0;
    bool operator==(const KwTextRange&) const = default;
};

// The delegate of text entries. Every message is optional: a default that is not overridden counts as
// not answered. Where a message has a bare form and one with the entry, the bare form is tried first
// and wins when answered. A delegate that is a page hears begin, end and typing only while it is up and
// on top. Destroying a delegate detaches it from its entries.
class KwTexterDelegate
{
public:
    virtual ~KwTexterDelegate();

    virtual void OnTexterInputBegin(QWidget* texter);
    virtual void OnTexterInputEnd(QWidget* texter);
    // The text changed: typed (the form with the entry), set while the entry has the focus, or Return
    // was pressed and not consumed.
    virtual void OnTexterInput();
    virtual void OnTexterInput(QWidget* texter);
    // Return in a text field; true consumes it (the input goes on).
    virtual bool OnTexterInputEnter();
    virtual bool OnTexterInputEnter(QWidget* texter);
    virtual void OnTexterContentResized();
    virtual void OnTexterContentResized(QWidget* texter);
    virtual void OnTexterContentScrolled();
    virtual void OnTexterContentScrolled(QWidget* texter);
    // The selection changed with no selection of 2 units or more (a caret), and with one.
    virtual void OnTexterCaretMoved();
    virtual void OnTexterCaretMoved(QWidget* texter);
    virtual void OnTexterSelectionChanged();
    virtual void OnTexterSelectionChanged(QWidget* texter);
    // A text field is about to replace the range by the input; false refuses the edit.
    virtual bool OnTexterInputValidate(QWidget* texter, KwTextRange range, const QString& input);

protected:
    // Called by the defaults: the message is not answered.
    void NotAnswered() { answered_ = false; }

private:
    friend class KwTexterLink;
    bool answered_ = true;
    QList<QPointer<QObject>> links_;
};

// A text entry seen through the layer; on a view that is not one, every call does nothing and answers
// the neutral value (false, 0, an empty text, range or rectangle).
class KwTexter
{
public:
    explicit KwTexter(QWidget* view) : view_(view) {}

    // The view when it is a text entry / text view / text field (search bars included), else null.
    QWidget* texter() const;
    QWidget* textView() const;
    QLineEdit* textField() const;
    static bool IsUITexter(const QObject* object);
    static bool IsUITextView(const QObject* object);
    static bool IsUITextField(const QObject* object);
    static bool IsSearchBar(const QObject* object);
    // Marks a QLineEdit as a search bar.
    static void MarkSearchBar(QLineEdit* bar);
    static QWidget* GetFocusedTexter();
    // The text a field held before the edit that its delegate is checking now (OnTexterInputValidate:
    // the range counts in this text, while the field already shows the edited one); the field's text
    // at any other time.
    static QString GetTextBeforeEdit(const QWidget* field);

    // The text.
    bool HasText() const;
    bool IsEmpty() const { return !HasText(); }
    bool AintEmpty() const { return HasText(); }
    int textLength() const;
    bool IsMultiLine() const;
    bool CanMultiLine() const;
    QString GetNSString() const;
    KwStr GetText() const;
    KwStr GetLine(int line) const; // the whole text
    char16_t GetChar(int index) const;
    static char16_t charOf(const QString& text, int index);
    static bool hasSpace(const QString& text, int index);
    // The text from the first index, up to the second (not included); a second index of -1 or the unset
    // value means the end of the text.
    KwStr GetTextFrom(int first, int second) const;
    // Both empty are equal, one empty differs, else an exact comparison.
    bool IsText(const KwStr& text) const;
    // Sets the text when it differs; true when it changed.
    bool SetText(const KwStr& text) const;
    // The leading number of the text (C locale), 0 without one.
    float GetNumber() const;
    bool IsNumber() const;
    bool IsNumber(float number) const;
    // A whole number as "%d", else "%0.1f" from 1 up, else "%0.2f"; true when the text changed.
    bool SetNumber(float number) const;

    // Input.
    bool BeginTextInput() const;
    bool DoesInputText() const;
    bool IsActiveTexter() const { return DoesInputText(); }
    void PrepareKeyboard(bool numeric) const;
    bool PostProcessInputText() const { return false; }

    // Look.
    void SetDefaultSkin() const;
    void SetBorder() const;
    bool FitInputTextFontSize() const;
    void SetHintText(const KwStr& hint) const;
    QString hintText() const;
    void SetHintView(QWidget* view) const;
    void SetClearButton(QWidget* button) const;
    QWidget* textClearButton() const;
    void UpdateSubViews() const;
    void SetOutlineColor(const QColor& color) const;
    QColor outlineColor() const { return QColor(); }
    void PlayInvalidInputFX() const;
    void PlayInputCloseUpFX() const {}
    void UpdateCloseUpFX() const {}

    // The delegate (not owned; null detaches).
    void SetDelegate(KwTexterDelegate* delegate) const;
    KwTexterDelegate* texterDelegate() const;

    // Selection.
    KwTextRange GetSelectionRange() const;
    void SetSelectionRange(KwTextRange range) const;
    int GetSelectionStart() const { return GetSelectionRange().location; }
    int GetCursorPos() const { return GetSelectionStart(); }
    int GetSelectionEnd() const;
    int GetSelectionLength() const { return GetSelectionRange().length; }
    void SetCursorPos(int position) const;
    // A selection of at least 2 units (a single selected unit counts as a caret).
    bool HasSelection() const { return GetSelectionLength() >= 2; }
    // The selection's rectangle in the entry's coordinates.
    KwGRect GetSelectionFrame() const;
    void SelectAll(bool animated = true) const;

    // Scrolling (text views).
    QWidget* GetTexterScroller() const;
    bool ScrollToStart(bool animated) const;
    bool ScrollToEnd(bool animated) const;
    bool ScrollToCursor(bool animated) const;
    bool ScrollToStart() const;
    bool ScrollToEnd() const;
    bool ScrollToCursor() const;
    bool ClearText(bool animated) const;
    bool ClearText() const;

    // The one text snapshot of the process, taken when an entry begins input.
    void SnapshotText() const;
    static QString SnapshotText(const QString& text);
    bool RevertToSnapshot() const;
    bool CanRevertToSnapshot() const;

    // Inserts at the selection; words (2 units or more) get a space on a side that has none.
    void InsertText(const KwStr& text, bool animated = true) const;

private:
    void SetQString(const QString& text) const;

    QPointer<QWidget> view_;
};

// The string tag of a scroll view that scrolls a text view placed inside it.
inline constexpr char KW_TEXTER_EXT_SCROLLER[] = "UITEXTER-EXT-SCROLLER";
// The tag of a text view's hint overlay ('HINT').
inline constexpr int KW_TEXTER_HINT_TAG = 0x48494E54;
