/*
 * Tracks the text entry that has the focus, checks typed edits against an input type, and moves or
 * shrinks a chosen view when an on-screen keyboard covers the entry. Changes of the input method's
 * rectangle drive KeyboardDelegate: a non-empty one stores the geometry and applies the lift or
 * the shrink, an empty one undoes it through RestoreKeyboardCoveredViews. The chosen view and the
 * state to put back are file-level variables shared by the setters, the delegate and the restore.
 * A view has to be chosen before the keyboard rises, since the setters themselves move nothing
 * into place. The prepared input type is also a single shared value, whichever field has the
 * focus.
 */
#include "KwKeyboard.h"

#include "KwAppAnimation.h"
#include "KwAppLayers.h"
#include "KwAppSound.h"
#include "KwPagePresentation.h"
#include "KwViewAnimation.h"
#include "KwViewProps.h"
#include "KwViewState.h"

#include "core/KwAsyncQueue.h"
#include "core/KwDefs.h"
#include "core/KwDispatchQueue.h"
#include "core/KwStrValid.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>

bool gIsKeyboardUp = false;
bool gIsKeyboardWireless = false;
float gKeyboardHeight = 0;
float gKeyboardWidth = 0;

namespace {

constexpr double kInvalidInputSound = 1053;
// Counts characters of the whole text, a leading '#' included. Free text and e-mail fields return
// before this limit is tested.
constexpr int kMaxTypedLength = 12;
// Gap left between the keyboard and a lifted view's entry, or a view shrunk by its frame. Scroll
// areas get a larger bottom margin without this gap.
constexpr float kKeyboardClearance = 12;

float keyboardTopY = 0;
// In seconds. The two setters zero it, so that restoring the former view does not reuse the last
// keyboard's duration.
double keyboardAnimationDuration = 0;
// Each setter clears the other's choice, so at most one of lifting and sizing is in effect. The
// QPointers turn null when their widget is destroyed.
QPointer<QWidget> keyboardLiftsView;
QPointer<QWidget> keyboardSizesView;
bool keyboardSizesTexter = false; // the sizes view is the active entry itself
bool keyboardLiftedView = false;
// The view shrunk at the moment. It is kept apart from keyboardSizesView because in texter mode it
// is whichever entry was active when the keyboard rose.
QPointer<QWidget> keyboardSizedView;
QRectF savedSizedViewFrame;
QMargins savedSizedViewMargins;
KwAppKeyboardInputType currKeyboarInputType = 0;
bool keyboardInitialised = false;
int updateInputViewsDepth = 0;

// Asks each window for its own focus widget, which Qt remembers even while the window is inactive.
// The active window comes first so that its entry wins over one in another window.
QWidget* FindActiveTexter()
{
    QList<QWidget*> windows;
    if (QWidget* active = QApplication::activeWindow()) windows << active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !windows.contains(window)) windows << window;
    for (QWidget* window : windows) {
        QWidget* focus = window->focusWidget();
        if (focus && focus->isVisible() && KwApp_IsTexterLike(focus)) return focus;
    }
    return nullptr;
}

// Takes the keyboard away from whatever holds it.
void ForceHideKeyboard()
{
    if (QWidget* focus = QApplication::focusWidget(); focus && KwApp_IsTexterLike(focus)) focus->clearFocus();
    // Clearing only the application's focus widget would leave inactive windows remembering an
    // entry, and FindActiveTexter would go on finding it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWidget* focus = window->focusWidget();
        if (focus && KwApp_IsTexterLike(focus)) focus->clearFocus();
    }
}

// Runs the job on the main thread, waiting for it from other threads.
template <class T>
T OnMainThread(const char* name, const std::function<T()>& job)
{
    if (KwDispatchQueue::OnMainThread()) return job();
    T result{};
    // The task refers to result and job on this stack frame, so it must have ended before the
    // function returns.
    _KwAsyncCreateTask(name, __FILE__, __LINE__, "MAIN-QUEUE", 0, false, false, [&] { result = job(); });
    return result;
}

bool IsValidNumber(const QString& text, KwAppKeyboardInputType type)
{
    // The lower-case types pass true, which admits negative numbers. A type other than the four
    // number types is accepted as it is.
    const QByteArray utf8 = text.toUtf8();
    switch (type) {
    case 'F':
    case 'f': return KwStrContainsValidFloat(utf8.constData(), type == 'f');
    case 'I':
    case 'i': return KwStrContainsValidInteger(utf8.constData(), type == 'i');
    default: return true;
    }
}

// The number, or one that becomes a number with "1" appended (a point, an exponent letter or a minus
// sign still being typed).
bool IsNumberBeingTyped(const QString& text, KwAppKeyboardInputType type)
{
    // With type 'f' a lone "-" is tried as "-1". Without the second test the first key of a
    // negative number would be refused.
    return IsValidNumber(text, type) || IsValidNumber(text + QLatin1Char('1'), type);
}

// Answers false every time, so a check can return it directly as its verdict.
bool Refuse(QLineEdit* field)
{
    KwApp_PlaySound(kInvalidInputSound, false);
    KwTexter(field).PlayInvalidInputFX();
    return false;
}

// The margins of a scroll area's viewport stand in for the bottom inset of its content (Qt keeps them
// for subclasses; a pointer to the member reaches them).
struct ViewportMarginsAccess : QAbstractScrollArea
{
    static QMargins Get(QAbstractScrollArea* area)
    {
        // The member pointer has the base class's type, so it can be applied to any scroll area;
        // no ViewportMarginsAccess object is ever made.
        return (area->*&ViewportMarginsAccess::viewportMargins)();
    }
    static void Set(QAbstractScrollArea* area, const QMargins& margins)
    {
        // The declared pointer type selects the QMargins overload; setViewportMargins also has one
        // that takes four ints.
        void (QAbstractScrollArea::*set)(const QMargins&) = &ViewportMarginsAccess::setViewportMargins;
        (area->*set)(margins);
    }
};

void Animate(const std::function<void()>& body)
{
    KwApp_EnableUIAnimations();
    KwViewAnimation::Animate(keyboardAnimationDuration, QEasingCurve(QEasingCurve::OutCubic), body, nullptr);
}

} // namespace

KwAppKeyboardInputType KwApp_GetKeyboardInputType()
{
    return currKeyboarInputType;
}

void KwApp_InitKeyboard()
{
    if (keyboardInitialised) return;
    keyboardInitialised = true;
    gIsKeyboardWireless = false;
    gIsKeyboardUp = false;
    gKeyboardHeight = 0;
    KeyboardDelegate::Get();
}

QWidget* KwApp_GetActiveTexter()
{
    return OnMainThread<QWidget*>("KwApp_GetActiveTexter", [] { return FindActiveTexter(); });
}

bool KwApp_BeginTextInput(QWidget* view, bool endOtherInput)
{
    // An entry that is already active keeps its focus and only has its input method refreshed.
    if (view && !endOtherInput && KwApp_GetActiveTexter() == view) {
        KeyboardDelegate::Get()->UpdateInputViews();
        return false;
    }
    if (endOtherInput) {
        KwApp_EndTextInput(nullptr);
        if (!view) return true;
    }
    if (!view) return false;
    view->setFocus(Qt::OtherFocusReason);
    // Compares with the window's focus widget rather than hasFocus(), which would be false while
    // the window is not active.
    return view->window()->focusWidget() == view;
}

bool KwApp_EndTextInput(QWidget* view)
{
    // The view may be destroyed while another thread waits for the main one. hadView tells that
    // case from a null argument, which would otherwise end the input of any entry.
    QPointer<QWidget> given(view);
    return OnMainThread<bool>("KwApp_EndTextInput", [given, hadView = view != nullptr] {
        if (hadView && !given) return false;
        QWidget* active = FindActiveTexter();
        if (given && given != active) {
            // The view can hold the focus without being found as the active entry; the focus is
            // then cleared, but the answer stays false.
            if (!active && given->hasFocus()) ForceHideKeyboard();
            return false;
        }
        if (given) {
            given->clearFocus();
            KwApp_FlushUIAnimations();
            // Runs after the view has lost the focus, to catch an entry in any window that still
            // holds or remembers it.
            ForceHideKeyboard();
            return true;
        }
        ForceHideKeyboard();
        return active != nullptr;
    });
}

bool KwApp_IsTexterLike(const QWidget* view)
{
    return view && KwTexter::IsUITexter(view);
}

void KwApp_ScrollToTexterCaret(QWidget* view, bool animated)
{
    const KwTexter texter(view);
    // A selection of two or more characters is left where it is; a bare caret or one selected
    // character still scrolls.
    if (!texter.textView() || texter.GetSelectionLength() >= 2) return;
    auto* area = static_cast<QAbstractScrollArea*>(view);
    if (area->verticalScrollBar()->maximum() > 0) {
        if (auto* text = qobject_cast<QTextEdit*>(view)) text->ensureCursorVisible();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) plain->ensureCursorVisible();
        return;
    }
    // A text view with nothing to scroll itself may lie in an outer scroll area. Qt puts a scroll
    // area's widget inside its viewport, hence the two steps up to reach the area.
    auto* outer =
        qobject_cast<QScrollArea*>(view->parentWidget() ? view->parentWidget()->parentWidget() : nullptr);
    if (outer && KwApp_IsViewTagged(outer, QStringLiteral("OutS"), KW_UNSET)) {
        const KwGRect caret = texter.GetSelectionFrame();
        const QPoint centre = view->mapTo(outer->widget(), QPointF(caret.x, caret.y + caret.h / 2).toPoint());
        // The margin is half the caret's height plus 4, so the whole caret shows and not just its
        // centre: a caret 20 high gives 14 above and below.
        outer->ensureVisible(centre.x(), centre.y(), 4, int(caret.h / 2) + 4);
    }
    Q_UNUSED(animated);
}

bool KwApp_PrepareKeyboardInput(QWidget* view, KwAppKeyboardInputType type)
{
    if (view) {
        // Starts from no hints, so preparing a field for free text also removes the hints of an
        // earlier type.
        Qt::InputMethodHints hints = Qt::ImhNone;
        switch (type) {
        case '@': hints = Qt::ImhEmailCharactersOnly; break;
        case 'H': hints = Qt::ImhLatinOnly | Qt::ImhPreferUppercase; break;
        case 'F':
        case 'f':
        case 'I':
        case 'i': hints = Qt::ImhFormattedNumbersOnly; break;
        default: break;
        }
        view->setInputMethodHints(hints);
    }
    currKeyboarInputType = type;
    return true;
}

void KwApp_SetKeyboardLiftsView(QWidget* view)
{
    keyboardAnimationDuration = 0;
    // Must run before the pointer below is replaced, because the restore finds the lifted view
    // through keyboardLiftsView.
    RestoreKeyboardCoveredViews();
    keyboardLiftsView = view;
    keyboardSizesView = nullptr;
    keyboardSizesTexter = false;
}

void KwApp_SetKeyboardSizesView(QWidget* view)
{
    keyboardAnimationDuration = 0;
    RestoreKeyboardCoveredViews();
    // The marker is the address -1 and not a widget, so it is turned into a flag and never stored
    // in the QPointer.
    keyboardSizesTexter = view == KW_KEYBOARD_SIZES_TEXTER;
    keyboardSizesView = keyboardSizesTexter ? nullptr : view;
    keyboardLiftsView = nullptr;
}

void RestoreKeyboardCoveredViews()
{
    if (keyboardLiftedView) {
        keyboardLiftedView = false;
        if (QWidget* lifted = keyboardLiftsView) {
            QRectF frame = KwViewProps::Frame(lifted);
            // The lift is stored as an offset on the view and not as an old frame, so a view moved
            // in the meantime keeps that move: lifted by -112 to y 388 and then moved to 398, it
            // returns to 510.
            const float offset = lifted->property("kwKeyboardLift").toFloat();
            lifted->setProperty("kwKeyboardLift", QVariant());
            frame.translate(0, -offset);
            Animate([lifted, frame] { KwViewProps::SetFrame(lifted, frame); });
        }
    }
    if (QWidget* sized = keyboardSizedView) {
        // Undoes the same property that the shrink changed: the margins of a scroll area, the
        // frame of any other view. The frame is read when the lambda runs, so that has to happen
        // before the resets below.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(sized))
            ViewportMarginsAccess::Set(area, savedSizedViewMargins);
        else
            Animate([sized] { KwViewProps::SetFrame(sized, savedSizedViewFrame); });
    }
    keyboardSizedView = nullptr;
    savedSizedViewFrame = QRectF();
    savedSizedViewMargins = QMargins();
}

bool KwApp_ValidateKeyboardInput(QWidget* texter, KwTextRange range, const QString& replacement)
{
    if (replacement.isEmpty()) return true;
    if (auto* field = qobject_cast<QLineEdit*>(texter))
        return ValidateKeyboardInput(field, currKeyboarInputType, range, replacement);
    return false;
}

bool ValidateKeyboardInput(QLineEdit* field, KwAppKeyboardInputType type, KwTextRange range,
                           const QString& replacement)
{
    if (!field) return false;
    // While the field's delegate checks a typed edit the field already holds the edited text; the range
    // is a range of the text before it.
    const QString text = KwTexter::GetTextBeforeEdit(field);
    // Clamps a range that reaches past the text: in "abc" a range at 5 of length 2 becomes an
    // insertion at 3.
    const int location = std::clamp(range.location, 0, int(text.size()));
    const int length = std::clamp(range.length, 0, int(text.size()) - location);
    QString candidate = text;
    candidate.replace(location, length, replacement);

    // A comma typed into a number field becomes a point.
    if ((type == 'F' || type == 'f') && replacement.size() == 1 && replacement.startsWith(QLatin1Char(','))) {
        // Tests the text as if a point had been typed: a comma after "3" is checked as "3.".
        QString withPoint = text;
        withPoint.replace(location, length, QStringLiteral("."));
        if (!IsNumberBeingTyped(withPoint, type)) return Refuse(field);
        QPointer<QLineEdit> kept(field);
        // The comma itself is refused by the false below, and the corrected text is set in a later
        // task, outside the edit being checked. The field may be gone by then, hence the QPointer.
        _KwAsyncCreateTask("ValidateKeyboardInput", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true,
                           [kept, withPoint, location] {
                               if (!kept) return;
                               kept->setText(withPoint);
                               kept->setCursorPosition(location + 1);
                           });
        return false;
    }
    if (type == 0 || replacement.isEmpty()) return true;
    if (type == '@') {
        if (KwStrContainsValidEmail(candidate.toUtf8().constData())) return true;
        return Refuse(field);
    }
    // One space or unprintable character refuses the whole replacement, so pasting "12 " inserts
    // nothing.
    for (const QChar c : replacement)
        if (c.isSpace() || !c.isPrint()) return Refuse(field);
    if (candidate.isEmpty()) return true;
    if (candidate.size() > kMaxTypedLength) return Refuse(field);
    // A leading '#' switches number fields to the hexadecimal check as well; the sign is cut off
    // before the digits are tested.
    if (type == 'H' || candidate.startsWith(QLatin1Char('#'))) {
        const QString digits = candidate.startsWith(QLatin1Char('#')) ? candidate.mid(1) : candidate;
        if (KwStrContainsValidHeximal(digits.toUtf8().constData())) return true;
        return Refuse(field);
    }
    // Unfinished numbers pass here, so code that reads the field must still expect text such as
    // "-".
    if (IsNumberBeingTyped(candidate, type)) return true;
    return Refuse(field);
}

KeyboardDelegate* KeyboardDelegate::Get()
{
    static QPointer<KeyboardDelegate> observer;
    // The application owns the observer, so the QPointer turns null with it. Without an
    // application the answer is null, and a later call can still make the observer.
    if (!observer && QCoreApplication::instance()) {
        observer = new KeyboardDelegate;
        observer->setParent(QCoreApplication::instance());
        if (QInputMethod* method = QGuiApplication::inputMethod()) {
            // The signal carries no duration and has no separate start and end, so both steps run
            // in a row with 0.25 seconds.
            connect(method, &QInputMethod::keyboardRectangleChanged, observer, [method] {
                const QRectF frame = method->keyboardRectangle();
                if (frame.isEmpty()) {
                    KeyboardDelegate::Get()->OnKeyboardWillHide(frame, 0.25);
                    KeyboardDelegate::Get()->OnKeyboardDidHide();
                } else {
                    KeyboardDelegate::Get()->OnKeyboardWillShow(frame, 0.25);
                    KeyboardDelegate::Get()->OnKeyboardDidShow();
                }
            });
        }
    }
    return observer;
}

void KeyboardDelegate::ExtractNotificationInfo(const QRectF& endFrame, double duration)
{
    keyboardTopY = float(endFrame.y());
    gKeyboardWidth = float(endFrame.width());
    gKeyboardHeight = float(std::min(endFrame.width(), endFrame.height()));
    keyboardAnimationDuration = duration;
}

void KeyboardDelegate::OnKeyboardWillShow(const QRectF& endFrame, double duration)
{
    ExtractNotificationInfo(endFrame, duration);
    KwViewAnimation::SetEnabled(true);
    // A keyboard that changes while up first has the old lift or shrink undone; otherwise the new
    // one would be added to it.
    if (gIsKeyboardUp) {
        const float height = gKeyboardHeight;
        RestoreKeyboardCoveredViews();
        gKeyboardHeight = height;
    }
    gIsKeyboardUp = true;

    QWidget* reference = KwApp_GetActiveTexter();
    if (!keyboardLiftsView && keyboardSizesView && KwApp_IsViewVisible(keyboardSizesView))
        reference = keyboardSizesView;
    if (!KwApp_GetRootView()) return;
    QRectF rect;
    if (reference)
        rect = QRectF(reference->mapTo(reference->window(), QPointF(0, 0)), QSizeF(reference->size()));
    const float bottom = float(std::max(rect.y(), rect.y() + rect.height()));
    // Nothing moves when the keyboard's top is at or below the bottom of the reference: a top of
    // 600 leaves an entry ending at 580 alone.
    if (!(keyboardTopY < bottom) || !reference) return;

    if (QWidget* lifted = keyboardLiftsView) {
        keyboardLiftedView = true;
        KwApp_EnableUIAnimations();
        // Negative, so the view moves up. With the keyboard's top at 500 and the entry's bottom at
        // 600 it is 500 - 12 - 600 = -112, which puts the entry's bottom at 488.
        const float offset = keyboardTopY - kKeyboardClearance - bottom;
        lifted->setProperty("kwKeyboardLift", offset);
        const QRectF frame = KwViewProps::Frame(lifted).translated(0, offset);
        Animate([lifted, frame] { KwViewProps::SetFrame(lifted, frame); });
        // The parent takes the view's colour so that the strip the view uncovers does not stand
        // out.
        if (QWidget* parent = lifted->parentWidget())
            KwViewProps::SetBackgroundColor(parent, KwViewProps::BackgroundColor(lifted));
        return;
    }
    if (keyboardSizesView || keyboardSizesTexter) {
        QWidget* sized = keyboardSizesTexter ? reference : keyboardSizesView.data();
        if (!sized) return;
        keyboardSizedView = sized;
        if (QWidget* parent = sized->parentWidget())
            KwViewProps::SetBackgroundColor(parent, KwViewProps::BackgroundColor(sized));
        savedSizedViewFrame = KwViewProps::Frame(sized);
        KwApp_CancelViewAnimation(sized, nullptr);
        KwApp_EnableUIAnimations();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(sized)) {
            savedSizedViewMargins = ViewportMarginsAccess::Get(area);
            QMargins margins = savedSizedViewMargins;
            // The area keeps its frame and gains the overlap as bottom margin: a bottom of 700 and
            // a keyboard top of 500 add 200.
            margins.setBottom(margins.bottom() + int(std::max(0.0f, bottom - keyboardTopY)));
            ViewportMarginsAccess::Set(area, margins);
            return;
        }
        QRectF frame = savedSizedViewFrame;
        // A view 300 high ending at 700 over a keyboard top of 500 shrinks to 300 - (700 + 12 -
        // 500) = 88 and ends at 488. The height stops at 0.
        frame.setHeight(std::max<qreal>(0, frame.height() - (bottom + kKeyboardClearance - keyboardTopY)));
        Animate([sized, frame] { KwViewProps::SetFrame(sized, frame); });
    }
}

void KeyboardDelegate::OnKeyboardWillHide(const QRectF& endFrame, double duration)
{
    ExtractNotificationInfo(endFrame, duration);
    // A hide without a show before it only updates the stored geometry.
    if (!gIsKeyboardUp) return;
    gKeyboardHeight = 0;
    gIsKeyboardUp = false;
    RestoreKeyboardCoveredViews();
}

void KeyboardDelegate::OnKeyboardDidShow()
{
    UpdateInputViews();
}

void KeyboardDelegate::OnKeyboardDidHide()
{
    UpdateInputViews();
}

void KeyboardDelegate::UpdateInputViews()
{
    // Stops a nested call, should updating the input method lead back here.
    if (updateInputViewsDepth > 0) return;
    ++updateInputViewsDepth;
    if (QWidget* texter = KwApp_GetActiveTexter())
        if (QInputMethod* method = QGuiApplication::inputMethod()) {
            Q_UNUSED(texter);
            method->update(Qt::ImQueryInput);
        }
    --updateInputViewsDepth;
}
