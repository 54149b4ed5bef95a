#pragma once

#include "KwTexter.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include <cstdint>

class QLineEdit;
class QWidget;

// The keyboard: which text entry is active, beginning and ending text input, the input type of a field
// and the check of every edit against it, and keeping the active entry clear of a keyboard that covers
// it. A desktop has no on-screen keyboard; an input method that shows one (a virtual keyboard) reports
// its rectangle, and the covered view is lifted or shrunk for it. Main thread, except where said.

// The input types, by character code: 0 free text, '@' e-mail address, 'H' hexadecimal, 'F' number
// (not negative), 'f' number, 'I' whole number (not negative), 'i' whole number.
using KwAppKeyboardInputType = int32_t;

extern bool gIsKeyboardUp;
extern bool gIsKeyboardWireless;
extern float gKeyboardHeight; // the smaller side of the keyboard's rectangle; 0 while none is up
extern float gKeyboardWidth;

// The input type given to the last KwApp_PrepareKeyboardInput.
KwAppKeyboardInputType KwApp_GetKeyboardInputType();

// Once per process (later calls do nothing): makes the keyboard's observer.
void KwApp_InitKeyboard();
// The text entry with the keyboard focus: the first window (the active one first) whose focus widget is
// a text entry answers it; null when none. Any thread (others wait for the main thread).
QWidget* KwApp_GetActiveTexter();
// Gives the view the keyboard focus, ending other input first when asked (then a null view only ends
// it, answering true). The active entry asked again without ending other input answers false.
bool KwApp_BeginTextInput(QWidget* view, bool endOtherInput);
// Ends text input of the view (false when it is not the active entry), or of whatever entry is active
// (null: true when one was). Any thread.
bool KwApp_EndTextInput(QWidget* view);
// A text field, text view or search bar.
bool KwApp_IsTexterLike(const QWidget* view);
// Scrolls a text view to its caret when it has no selection.
void KwApp_ScrollToTexterCaret(QWidget* view, bool animated);
// Sets the input hints of the input type and remembers the type for KwApp_ValidateKeyboardInput.
bool KwApp_PrepareKeyboardInput(QWidget* view, KwAppKeyboardInputType type);

// The view the keyboard lifts (moves up) or sizes (shrinks) when it covers the active entry; choosing one
// clears the other and first restores what is lifted or sized. KW_KEYBOARD_SIZES_TEXTER sizes the
// active entry itself. Null clears the choice.
inline QWidget* const KW_KEYBOARD_SIZES_TEXTER = reinterpret_cast<QWidget*>(intptr_t(-1));
void KwApp_SetKeyboardLiftsView(QWidget* view);
void KwApp_SetKeyboardSizesView(QWidget* view);
// Undoes a lift and a shrink.
void RestoreKeyboardCoveredViews();

// What a page answers for an edit of a text entry it manages: true for a deletion; for a text field the
// check of the last prepared input type; false for other entries.
bool KwApp_ValidateKeyboardInput(QWidget* texter, KwTextRange range, const QString& replacement);
// The check of one edit (the range replaced by the replacement) of a field of the input type. A refused
// edit plays the error sound and the field's invalid-input effect. A comma typed into a number field
// puts the text with a point into the field a moment later instead.
bool ValidateKeyboardInput(QLineEdit* field, KwAppKeyboardInputType type, KwTextRange range,
                           const QString& replacement);

// The keyboard's observer: follows the input method's keyboard rectangle and keeps the chosen view
// clear of it. The rectangle is in window coordinates; an empty one means the keyboard is down.
class KeyboardDelegate : public QObject
{
    Q_OBJECT

public:
    static KeyboardDelegate* Get();

    void OnKeyboardWillShow(const QRectF& endFrame, double duration);
    void OnKeyboardWillHide(const QRectF& endFrame, double duration);
    void OnKeyboardDidShow();
    void OnKeyboardDidHide();
    void UpdateInputViews();

private:
    void ExtractNotificationInfo(const QRectF& endFrame, double duration);
};
