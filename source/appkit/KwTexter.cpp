/*
 * Gives line edits, rich text edits and plain text edits one interface for text, selection, look
 * and scrolling, and reports what happens in them to a delegate. KwTexter is a small handle on the
 * widget; the lasting state sits in a KwTexterLink, a child object of the entry made on demand.
 * Once SetDelegate has made the link observe, Forward carries focus and typing to the delegate,
 * while OnObserved carries changes by the program, content size, scrolling and selection. One text
 * snapshot and the counters that stop re-entry are shared by the entries of the whole process.
 */
#include "KwTexter.h"

#include "KwAppAnimation.h"
#include "KwAppLayers.h"
#include "KwAppScroll.h"
#include "KwKeyboard.h"
#include "KwPage.h"
#include "KwPresentedPages.h"
#include "KwSkin.h"
#include "KwViewDecoration.h"
#include "KwViewProps.h"
#include "KwViewState.h"
#include "KwViewTree.h"

#include "core/KwAppColor.h"
#include "core/KwAppFont.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCNumber.h"
#include "core/KwDefs.h"
#include "core/KwQtEdge.h"
#include "core/KwStrValid.h"

#include <QtCore/QEvent>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QValidator>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <type_traits>

namespace {

constexpr char kSearchBarProperty[] = "kwSearchBar";
constexpr char kAdjustsFontProperty[] = "kwAdjustsFontSizeToFitWidth";
constexpr char kMinimumFontProperty[] = "kwMinimumFontSize";
// The object name by which KwTexterLink::Find recognises the link among the children of an entry.
constexpr char kLinkName[] = "<KwTexterLink>";

// One snapshot for all entries. No value means that none was taken, which differs from the
// snapshot of an empty text.
std::optional<QString> snapshotText;
// Each guarded method has its own counter, so fitting the font may run inside an update of the sub
// views, but a method never runs inside itself. The counters are not kept per entry: a nested call
// for another entry is refused too.
int setDefaultSkinDepth = 0;
int fitFontDepth = 0;
int updateSubViewsDepth = 0;

// Counts one level of a call that must not nest; false for a nested call.
class NestingGuard
{
public:
    explicit NestingGuard(int& depth) : depth_(depth) { ++depth_; }
    ~NestingGuard() { --depth_; }
    // The guard has counted its own level already, so the outermost call sees a depth of 1 and
    // only a call inside it sees 2.
    bool IsNested() const { return depth_ > 1; }

private:
    int& depth_;
};

bool IsTextEdit(const QObject* object)
{
    return qobject_cast<const QTextEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object);
}

QString PlainText(const QWidget* view)
{
    if (auto* field = qobject_cast<const QLineEdit*>(view)) return field->text();
    if (auto* text = qobject_cast<const QTextEdit*>(view)) return text->toPlainText();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(view)) return plain->toPlainText();
    return QString();
}

// The null cursor at the end also stands for a line edit, which has no text cursor; callers test
// isNull to tell the two kinds apart.
QTextCursor TextCursor(const QWidget* view)
{
    if (auto* text = qobject_cast<const QTextEdit*>(view)) return text->textCursor();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(view)) return plain->textCursor();
    return QTextCursor();
}

// Qt's textCursor() returns a copy, so a moved cursor has no effect on the view until it is set
// back through here.
void SetTextCursor(QWidget* view, const QTextCursor& cursor)
{
    if (auto* text = qobject_cast<QTextEdit*>(view)) text->setTextCursor(cursor);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) plain->setTextCursor(cursor);
}

QRect CursorRect(const QWidget* view, const QTextCursor& cursor)
{
    if (auto* text = qobject_cast<const QTextEdit*>(view)) return text->cursorRect(cursor);
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(view)) return plain->cursorRect(cursor);
    return QRect();
}

QScrollBar* VerticalBar(const QWidget* view)
{
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(view)) return area->verticalScrollBar();
    return nullptr;
}

// The focus widget of the window is the one that has or would get the focus, so this stays true
// while the window itself is inactive, unlike hasFocus().
bool HasFocusInWindow(const QWidget* view)
{
    return view && view->window()->focusWidget() == view;
}

// The range is cut to the text: on 5 characters {3, 10} gives start 3 and end 5, so 2 characters
// are selected. A negative length counts as 0 and an empty range only places the caret.
void SelectRange(QWidget* view, KwTextRange range)
{
    const int length = int(PlainText(view).size());
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(start + std::max(0, range.length), start, length);
    if (auto* field = qobject_cast<QLineEdit*>(view)) {
        if (end > start)
            field->setSelection(start, end - start);
        else
            field->setCursorPosition(start);
        return;
    }
    QTextCursor cursor = TextCursor(view);
    if (cursor.isNull()) return;
    // The first call moves anchor and caret together; the second moves only the caret, and the
    // text between them becomes the selection.
    cursor.setPosition(start);
    if (end > start) cursor.setPosition(end, QTextCursor::KeepAnchor);
    SetTextCursor(view, cursor);
}

bool IsVisibleEnough(const QWidget* view)
{
    return KwApp_IsViewVisible(view);
}

} // namespace

// What the layer keeps for one entry: its delegate, its clear button and the last selection reported.
// A child of the entry, so it goes with it.
class KwTexterLink : public QObject
{
public:
    explicit KwTexterLink(QWidget* texter) : QObject(texter), texter_(texter)
    {
        setObjectName(QString::fromLatin1(kLinkName));
    }
    // Takes the link off the delegate's list, so that the delegate does not keep an entry for a
    // link that is gone.
    ~KwTexterLink() override { SetDelegate(nullptr); }

    static KwTexterLink* Find(const QWidget* texter)
    {
        QObject* link =
            texter ? texter->findChild<QObject*>(QString::fromLatin1(kLinkName), Qt::FindDirectChildrenOnly)
                   : nullptr;
        // The class has no Q_OBJECT macro, so the cast rests on the object name alone: no other
        // direct child of an entry may carry that name.
        return static_cast<KwTexterLink*>(link);
    }
    static KwTexterLink* Ensure(QWidget* texter)
    {
        if (KwTexterLink* link = Find(texter)) return link;
        return new KwTexterLink(texter);
    }

    // Not owned. The delegate's destructor sets it to null through the list of links that
    // SetDelegate keeps on the delegate.
    KwTexterDelegate* delegate = nullptr;
    QPointer<QWidget> clearButton;
    // A range no entry can report; it stands while nothing is observed.
    KwTextRange lastRange{-1, -1};
    QPointer<QValidator> validator;
    // The validator the field had before ours, held weakly because its owner may delete it in the
    // meantime.
    QPointer<const QValidator> formerValidator;

    // Keeps both directions in step: the link leaves the former delegate's list before it enters
    // the new one's. It does not touch the connections, which are the work of StopObserving and
    // Observe.
    void SetDelegate(KwTexterDelegate* newDelegate)
    {
        if (delegate) delegate->links_.removeAll(QPointer<QObject>(this));
        delegate = newDelegate;
        if (delegate) delegate->links_.append(QPointer<QObject>(this));
    }

    void Observe();
    void StopObserving();

    // Sends a message: the bare form when answered, else the form with the entry. False when neither
    // was answered.
    template <class Bare, class WithTexter>
    bool Dispatch(Bare bare, WithTexter withTexter)
    {
        // The flag is raised before each call and the default handlers call NotAnswered, so after
        // the call it tells whether the delegate class really handles the message. A handler that
        // overrides a form without calling NotAnswered counts as having answered.
        if (!delegate || !texter_) return false;
        KwTexterDelegate* d = delegate;
        d->answered_ = true;
        (d->*bare)();
        if (d->answered_) return true;
        if (!delegate || !texter_) return false;
        d->answered_ = true;
        (d->*withTexter)(texter_);
        return d->answered_;
    }

    void Forward(int kind);   // 0 begin, 1 end, 2 typed
    void OnObserved(int key); // 0 text, 1 content size, 2 content offset, 3 selection
    bool ShouldReturn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> texter_;
    QList<QMetaObject::Connection> connections_;
};

namespace {

// The field whose edit is being checked and its text before the edit.
struct EditUnderCheck
{
    const QWidget* field = nullptr;
    QString text;
};
// Filled only while a delegate judges an edit, so that GetTextBeforeEdit can return the old text
// although the field may already hold the new one.
EditUnderCheck gEditUnderCheck;

// The check of an edit of a text field by its delegate: the edit is found as the range of the old text
// that the new text replaces.
class KwTexterValidator : public QValidator
{
public:
    KwTexterValidator(QLineEdit* field, KwTexterLink* link) : QValidator(field), field_(field), link_(link)
    {
        // The basis of the comparison in validate. It follows textChanged, so each accepted edit
        // becomes the old text of the next one, while a refused edit leaves it as it was.
        accepted_ = field->text();
        QObject::connect(field, &QLineEdit::textChanged, this,
                         [this](const QString& text) { accepted_ = text; });
    }

    State validate(QString& input, int& pos) const override
    {
        Q_UNUSED(pos);
        if (!field_ || !link_ || !link_->delegate) return Acceptable;
        if (input == accepted_) return Acceptable;
        // A text set by the program is no edit.
        if (!field_->isModified()) return Acceptable;
        // The edit is what remains between the common start and the common end. From "1234" to
        // "1934" the prefix is 1 and the suffix 2, so the range is {1, 1} and the replacement "9".
        // Among equal characters the place is not exact: "aa" to "aaa" is reported as an insertion
        // at 2, wherever the key was typed.
        const qsizetype oldLength = accepted_.size(), newLength = input.size();
        qsizetype prefix = 0;
        while (prefix < oldLength && prefix < newLength && accepted_[prefix] == input[prefix]) ++prefix;
        // The suffix may not reach into the prefix, else a character would count twice: from "aa"
        // to "a" the prefix is 1 and the suffix stays 0, giving range {1, 1} and an empty
        // replacement.
        qsizetype suffix = 0;
        while (suffix < oldLength - prefix && suffix < newLength - prefix &&
               accepted_[oldLength - 1 - suffix] == input[newLength - 1 - suffix])
            ++suffix;
        const KwTextRange range{int(prefix), int(oldLength - prefix - suffix)};
        const QString replacement = input.mid(prefix, newLength - prefix - suffix);
        KwTexterDelegate* delegate = link_->delegate;
        bool allowed = true;
        // The delegate judges the range against the text before the edit.
        const EditUnderCheck outer = std::exchange(gEditUnderCheck, EditUnderCheck{field_.data(), accepted_});
        KwRunAtQtEdge("KwTexterValidator",
                      [&] { allowed = delegate->OnTexterInputValidate(field_, range, replacement); });
        // Put back rather than cleared, so that a check started inside another one leaves the
        // outer check's text in place.
        gEditUnderCheck = outer;
        // Invalid makes the line edit drop the edit. Intermediate is never returned, since a field
        // in that state would not emit returnPressed.
        return allowed ? Acceptable : Invalid;
    }

private:
    QPointer<QLineEdit> field_;
    QPointer<KwTexterLink> link_;
    QString accepted_;
};

} // namespace

// Undoes Observe and may be called when nothing is observed. The link, its delegate and its clear
// button stay.
void KwTexterLink::StopObserving()
{
    for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
    connections_.clear();
    if (texter_) texter_->removeEventFilter(this);
    if (auto* field = qobject_cast<QLineEdit*>(texter_.data())) {
        // The former validator returns only if the field still uses ours; one set by other code
        // since then is left alone. This comes before the deletion, so the former validator is in
        // place when ours goes.
        if (validator && field->validator() == validator) field->setValidator(formerValidator);
    }
    delete validator;
    lastRange = {-1, -1};
}

// Expects that nothing is observed yet: a second call without StopObserving would connect every
// signal twice and take our own validator for the former one.
void KwTexterLink::Observe()
{
    QWidget* view = texter_;
    if (!view) return;
    // A search bar gets no typing messages, no check of its edits and no focus messages from here;
    // the text set by the program, the selection and the return key are still observed.
    const bool bar = KwTexter::IsSearchBar(view);
    const auto selection = [this] { OnObserved(3); };
    if (auto* field = qobject_cast<QLineEdit*>(view)) {
        // A line edit clears its modified flag in setText and raises it when the user edits.
        // Unmodified therefore means that the program changed the text; typing arrives through
        // textEdited instead, and so no change is reported by both.
        connections_ << connect(field, &QLineEdit::textChanged, this, [this, field] {
            if (!field->isModified()) OnObserved(0);
        });
        if (!bar) connections_ << connect(field, &QLineEdit::textEdited, this, [this] { Forward(2); });
        connections_ << connect(field, &QLineEdit::cursorPositionChanged, this, selection);
        connections_ << connect(field, &QLineEdit::selectionChanged, this, selection);
        connections_ << connect(field, &QLineEdit::returnPressed, this, [this] { ShouldReturn(); });
        if (!bar) {
            formerValidator = field->validator();
            validator = new KwTexterValidator(field, this);
            field->setValidator(validator);
        }
    } else {
        // The same signals of both kinds of text view.
        QTextDocument* document = nullptr;
        // A generic lambda, because the two text view classes declare these signals separately and
        // have no common base that offers them.
        const auto observeTextView = [&](auto* edit) {
            using Edit = std::remove_pointer_t<decltype(edit)>;
            document = edit->document();
            // Text views have no textEdited signal, so the modified flag of the document decides
            // whether a change counts as typed or as made by the program.
            connections_ << connect(edit, &Edit::textChanged, this, [this, document] {
                if (document->isModified())
                    Forward(2);
                else
                    OnObserved(0);
            });
            connections_ << connect(edit, &Edit::cursorPositionChanged, this, selection);
            connections_ << connect(edit, &Edit::selectionChanged, this, selection);
        };
        if (auto* text = qobject_cast<QTextEdit*>(view)) observeTextView(text);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) observeTextView(plain);
        if (document && document->documentLayout())
            connections_ << connect(document->documentLayout(),
                                    &QAbstractTextDocumentLayout::documentSizeChanged, this,
                                    [this] { OnObserved(1); });
        if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) {
            connections_ << connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                    [this] { OnObserved(2); });
            connections_ << connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                                    [this] { OnObserved(2); });
        }
    }
    if (!bar) view->installEventFilter(this);
    // Starts from the present selection, so a signal that brings no real change is not reported as
    // the first move.
    lastRange = KwTexter(view).GetSelectionRange();
}

// Only listens: the event is passed on, so the entry still handles its focus change itself.
bool KwTexterLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == texter_.data()) {
        if (event->type() == QEvent::FocusIn) {
            QPointer<KwTexterLink> self(this);
            KwRunAtQtEdge("KwTexter focus in", [&] { Forward(0); });
        } else if (event->type() == QEvent::FocusOut) {
            KwRunAtQtEdge("KwTexter focus out", [&] { Forward(1); });
        }
    }
    return QObject::eventFilter(watched, event);
}

// Runs the common work around the delegate's message: on focus the snapshot is taken, then the
// text is processed, the delegate told, and last the font and the sub views are fitted to whatever
// text the delegate left.
void KwTexterLink::Forward(int kind)
{
    QPointer<QWidget> view = texter_;
    if (!view || !delegate) return;
    // A delegate that is a page is told only while it is up and is the top page; other delegates
    // have no such limit.
    if (auto* page = dynamic_cast<KwPage*>(delegate)) {
        if (!KwApp_IsPageUp(page) || KwApp_GetTopPage() != page) return;
    }
    const KwTexter texter(view);
    if (kind == 0) {
        if (auto* field = qobject_cast<QLineEdit*>(view.data())) {
            QPointer<QLineEdit> kept(field);
            // Once the field has taken the focus its text is selected, unless typing has begun meanwhile:
            // what was typed then is kept, not replaced by the next key.
            const QString focused = field->text();
            _KwAsyncCreateTask(
                "KwTexter select all", __FILE__, __LINE__, "MAIN-QUEUE", 0.1, false, true, [kept, focused] {
                    // Checked again when the task runs: by then the field may be deleted or
                    // hidden, or may have lost the focus.
                    if (kept && IsVisibleEnough(kept) && kept->hasFocus() && kept->text() == focused)
                        kept->setSelection(0, int(kept->text().size()));
                });
        }
        texter.UpdateCloseUpFX();
        // Taken before the text is processed and before the delegate hears of the focus, so
        // RevertToSnapshot goes back to the text as the user found it.
        texter.SnapshotText();
    }
    texter.PostProcessInputText();
    // Read again, since the steps above may have led to another delegate or to none.
    if (KwTexterDelegate* d = delegate) {
        switch (kind) {
        case 0: d->OnTexterInputBegin(view); break;
        case 1: d->OnTexterInputEnd(view); break;
        default: d->OnTexterInput(view); break;
        }
    }
    // The handler may have deleted the entry, and this link with it. From here on only local
    // variables are used.
    if (!view) return;
    texter.FitInputTextFontSize();
    texter.UpdateSubViews();
}

// Refreshes the hint and the clear button first, then reports by kind. Each message goes through
// Dispatch, so a delegate may implement the form with the entry or the one without.
void KwTexterLink::OnObserved(int key)
{
    QPointer<QWidget> view = texter_;
    if (!view) return;
    const KwTexter texter(view);
    texter.UpdateSubViews();
    if (!delegate) return;
    using D = KwTexterDelegate;
    switch (key) {
    case 0:
        texter.FitInputTextFontSize();
        // A text set by the program is reported only for the entry that is the focus widget of its
        // window; filling other entries stays silent.
        if (HasFocusInWindow(view))
            Dispatch<void (D::*)(), void (D::*)(QWidget*)>(&D::OnTexterInput, &D::OnTexterInput);
        break;
    case 1:
        texter.FitInputTextFontSize();
        Dispatch<void (D::*)(), void (D::*)(QWidget*)>(&D::OnTexterContentResized,
                                                       &D::OnTexterContentResized);
        break;
    case 2:
        Dispatch<void (D::*)(), void (D::*)(QWidget*)>(&D::OnTexterContentScrolled,
                                                       &D::OnTexterContentScrolled);
        break;
    default: {
        const KwTextRange range = texter.GetSelectionRange();
        if (range == lastRange) break; // one change reported by two signals
        // Stored before the messages go out, so a selection that a handler changes is compared
        // with the new range and reported once.
        lastRange = range;
        texter.FitInputTextFontSize();
        const auto selection = [this] {
            return Dispatch<void (D::*)(), void (D::*)(QWidget*)>(&D::OnTexterSelectionChanged,
                                                                  &D::OnTexterSelectionChanged);
        };
        const auto caret = [this] {
            return Dispatch<void (D::*)(), void (D::*)(QWidget*)>(&D::OnTexterCaretMoved,
                                                                  &D::OnTexterCaretMoved);
        };
        // One of the two messages is enough. With text selected the selection message goes first
        // and the caret message serves a delegate that did not answer it; with a bare caret the
        // order is reversed.
        if (texter.HasSelection()) {
            if (!selection()) caret();
        } else if (!caret()) {
            selection();
        }
        break;
    }
    }
    // Once more, because a handler may have changed the text and with it whether the hint or the
    // clear button shows.
    if (view) texter.UpdateSubViews();
}

// True when there is no delegate or it consumed the key. Otherwise the return key counts as
// finished input: the delegate gets OnTexterInput and the text input ends. The connection to
// returnPressed ignores the result.
bool KwTexterLink::ShouldReturn()
{
    QPointer<QWidget> view = texter_;
    if (!delegate || !view) return true;
    using D = KwTexterDelegate;
    KwTexterDelegate* d = delegate;
    d->answered_ = true;
    bool consumed = d->OnTexterInputEnter();
    if (!d->answered_) {
        d->answered_ = true;
        consumed = d->OnTexterInputEnter(view);
        // A handler that calls NotAnswered does not consume the key, whatever it returned.
        if (!d->answered_) consumed = false;
    }
    if (consumed) return true;
    Dispatch<void (D::*)(), void (D::*)(QWidget*)>(&D::OnTexterInput, &D::OnTexterInput);
    // The input handler may have deleted the entry.
    if (view) KwApp_EndTextInput(view);
    return false;
}

// The delegate's defaults: not answered.
KwTexterDelegate::~KwTexterDelegate()
{
    // A copy, so that the loop does not depend on the member list staying unchanged while links
    // are taken down.
    const QList<QPointer<QObject>> links = links_;
    for (const QPointer<QObject>& object : links)
        if (auto* link = static_cast<KwTexterLink*>(object.data())) {
            link->StopObserving();
            // Set directly and not through SetDelegate, which would edit the list of the delegate
            // that is being destroyed. With the connections already gone, no signal can reach it
            // any more.
            link->delegate = nullptr;
        }
}
void KwTexterDelegate::OnTexterInputBegin(QWidget*)
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterInputEnd(QWidget*)
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterInput()
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterInput(QWidget*)
{
    NotAnswered();
}
bool KwTexterDelegate::OnTexterInputEnter()
{
    NotAnswered();
    return false;
}
bool KwTexterDelegate::OnTexterInputEnter(QWidget*)
{
    NotAnswered();
    return false;
}
void KwTexterDelegate::OnTexterContentResized()
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterContentResized(QWidget*)
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterContentScrolled()
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterContentScrolled(QWidget*)
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterCaretMoved()
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterCaretMoved(QWidget*)
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterSelectionChanged()
{
    NotAnswered();
}
void KwTexterDelegate::OnTexterSelectionChanged(QWidget*)
{
    NotAnswered();
}
bool KwTexterDelegate::OnTexterInputValidate(QWidget*, KwTextRange, const QString&)
{
    NotAnswered();
    // A delegate that does not check edits lets them pass.
    return true;
}

// Kinds.

QWidget* KwTexter::texter() const
{
    // Null for a widget of another kind or one already deleted. The methods below start from these
    // accessors, so calls on such a handle do nothing or return an empty value.
    return IsUITexter(view_) ? view_.data() : nullptr;
}

QWidget* KwTexter::textView() const
{
    return IsUITextView(view_) ? view_.data() : nullptr;
}

QLineEdit* KwTexter::textField() const
{
    return IsUITextField(view_) ? static_cast<QLineEdit*>(view_.data()) : nullptr;
}

bool KwTexter::IsUITexter(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || IsTextEdit(object);
}

bool KwTexter::IsUITextView(const QObject* object)
{
    return IsTextEdit(object);
}

bool KwTexter::IsUITextField(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) != nullptr;
}

bool KwTexter::IsSearchBar(const QObject* object)
{
    // Either mark is enough: the property set by MarkSearchBar or the fixed object name. Search
    // bars are left out of the default skin, the font fitting and the check of edits.
    return qobject_cast<const QLineEdit*>(object) && (object->property(kSearchBarProperty).toBool() ||
                                                      object->objectName() == QLatin1String("pageSearchBar"));
}

void KwTexter::MarkSearchBar(QLineEdit* bar)
{
    if (bar) bar->setProperty(kSearchBarProperty, true);
}

QWidget* KwTexter::GetFocusedTexter()
{
    return KwApp_GetActiveTexter();
}

QString KwTexter::GetTextBeforeEdit(const QWidget* field)
{
    // During a check the stored text is returned for the field being checked; for other entries,
    // and outside a check, the current text.
    if (field && field == gEditUnderCheck.field) return gEditUnderCheck.text;
    if (const auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
    return KwTexter(const_cast<QWidget*>(field)).GetNSString();
}

// Text.

bool KwTexter::HasText() const
{
    return textLength() > 0;
}

int KwTexter::textLength() const
{
    return int(GetNSString().size());
}

bool KwTexter::IsMultiLine() const
{
    return GetNSString().contains(QLatin1Char('\n'));
}

bool KwTexter::CanMultiLine() const
{
    return textView() != nullptr;
}

QString KwTexter::GetNSString() const
{
    return PlainText(texter());
}

KwStr KwTexter::GetText() const
{
    return KwStr(GetNSString());
}

KwStr KwTexter::GetLine(int) const
{
    return GetText();
}

char16_t KwTexter::GetChar(int index) const
{
    return charOf(GetNSString(), index);
}

char16_t KwTexter::charOf(const QString& text, int index)
{
    // An index outside the text gives 0, so callers may ask about the neighbours of a position
    // without testing the ends.
    return index >= 0 && index < text.size() ? text.at(index).unicode() : 0;
}

bool KwTexter::hasSpace(const QString& text, int index)
{
    return index >= 0 && index < text.size() && text.at(index).isSpace();
}

KwStr KwTexter::GetTextFrom(int first, int second) const
{
    const QString text = GetNSString();
    // The second value is an end position, not a length: on "abcdef", 2 and 4 give "cd". -1, the
    // unset value and anything past the text mean its end; an end at or before the start gives an
    // empty text.
    if (second == -1 || second == int(KW_UNSET_INT) || second > text.size()) second = int(text.size());
    first = std::clamp(first, 0, int(text.size()));
    if (second <= first) return KwStr();
    return KwStr(text.mid(first, second - first));
}

bool KwTexter::IsText(const KwStr& text) const
{
    const QString mine = GetNSString();
    const QString other = text.GetQString();
    if (mine.isEmpty() || other.isEmpty()) return mine.isEmpty() == other.isEmpty();
    return mine == other;
}

// Replaces the whole text as the program's own change: Qt clears the modified flag here, so
// observers do not take it for typing and the validator does not ask the delegate.
void KwTexter::SetQString(const QString& text) const
{
    QWidget* view = texter();
    if (auto* field = qobject_cast<QLineEdit*>(view)) field->setText(text);
    if (auto* edit = qobject_cast<QTextEdit*>(view)) edit->setPlainText(text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) plain->setPlainText(text);
}

bool KwTexter::SetText(const KwStr& text) const
{
    // An equal text is not set again, which would move the caret and send change signals for
    // nothing.
    if (!texter() || IsText(text)) return false;
    SetQString(text.GetQString());
    return true;
}

float KwTexter::GetNumber() const
{
    if (!texter()) return 0;
    const QByteArray text = GetNSString().toUtf8();
    char* end = nullptr;
    const double number = KwCStrToDouble(text.constData(), &end);
    // An infinite or undefined result gives 0, so 0 alone does not prove that the text is a
    // number; IsNumber() tells.
    return std::isfinite(number) ? float(number) : 0;
}

bool KwTexter::IsNumber() const
{
    return texter() && KwStrContainsValidFloat(GetNSString().toUtf8().constData(), true);
}

bool KwTexter::IsNumber(float number) const
{
    return GetNumber() == number;
}

bool KwTexter::SetNumber(float number) const
{
    if (!std::isfinite(number)) return false;
    QString text;
    // Whole numbers are written without decimals and cut to the range of int: 12 gives "12" and
    // 3e9 gives "2147483647". Others get one decimal from 1 upwards (3.14159 gives "3.1") and two
    // below (0.256 gives "0.26").
    if (number == std::trunc(number))
        text = QString::number(qlonglong(std::clamp<double>(number, double(INT_MIN), double(INT_MAX))));
    else if (std::fabs(number) >= 1)
        text = QString::asprintf("%0.1f", double(number));
    else
        text = QString::asprintf("%0.2f", double(number));
    return SetText(KwStr(text));
}

// Input.

bool KwTexter::BeginTextInput() const
{
    return KwApp_BeginTextInput(texter(), false);
}

bool KwTexter::DoesInputText() const
{
    QWidget* view = texter();
    return view && KwApp_GetActiveTexter() == view;
}

void KwTexter::PrepareKeyboard(bool numeric) const
{
    QWidget* view = texter();
    if (!view) return;
    Qt::InputMethodHints hints = Qt::ImhNone;
    if (numeric)
        hints = Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    else if (!textView())
        hints = Qt::ImhNoPredictiveText;
    // Replaces the hints already set on the entry and does not add to them.
    view->setInputMethodHints(hints);
}

// Look.

void KwTexter::SetDefaultSkin() const
{
    // Setting the palette, font or border may lead back here; the inner call returns at once.
    NestingGuard guard(setDefaultSkinDepth);
    if (guard.IsNested()) return;
    QWidget* view = texter();
    if (!view || IsSearchBar(view) || KwViewProps::Tag(view) < 0 || !KwApp_IsViewInteractive(view) ||
        !KwApp_IsViewSkinable(view))
        return;
    // Marked before the look is changed, so this runs once per entry: a later call stops at the
    // test above, and the general skinning passes the entry by. FitInputTextFontSize leaves the
    // field alone for the same reason.
    KwApp_MarkViewSkinable(view, false);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, KwApp_GetColor("#UI-INPUT-TEXT-COLOR", palette.color(QPalette::Text)));
    palette.setColor(QPalette::Base, KwApp_GetColor("#UI-INPUT-BACK-COLOR", palette.color(QPalette::Base)));
    view->setPalette(palette);
    if (textField()) {
        view->setFont(KwApp_GetFont("#UI-INPUT-FONT"));
        view->setProperty(kAdjustsFontProperty, true);
        view->setProperty(kMinimumFontProperty, 9.0);
    }
    SetBorder();
}

// Gives an editable text view the default border. Line edits, read-only views and views that
// already have a border colour or width are left as they are, so it may be called repeatedly.
void KwTexter::SetBorder() const
{
    QWidget* view = textView();
    if (!view) return;
    const bool editable = qobject_cast<QTextEdit*>(view) ? !static_cast<QTextEdit*>(view)->isReadOnly()
                                                         : !static_cast<QPlainTextEdit*>(view)->isReadOnly();
    if (!editable) return;
    const KwLayerRef layer = KwApp_GetViewLayer(view);
    if (layer && (layer->GetBorderColor().isValid() || layer->GetBorderWidth() > 0)) return;
    KwApp_SetViewBorder(view, KwApp_GetColor("#UI-BORDER-COLOR", QColor()), 1, 4.5f);
}

// Shrinks the skin's input font until the text fits the field; true when it fits in the end. The
// search starts from the full size each time, so a shortened text gets its larger letters back.
bool KwTexter::FitInputTextFontSize() const
{
    NestingGuard guard(fitFontDepth);
    if (guard.IsNested()) return false;
    QLineEdit* field = textField();
    if (!field || IsSearchBar(field) || field->property(kAdjustsFontProperty).toBool() ||
        !KwApp_IsViewSkinable(field))
        return false;
    QFont font = KwApp_GetFont("#UI-INPUT-FONT");
    double minimum = field->property(kMinimumFontProperty).toDouble();
    // A minimum above 1 is a size in points. Below that it is a share of the input font, with 0.25
    // for a missing value: 0.5 of a 12 point font gives 6 points, raised to the smallest readable
    // font if that is larger. The result is stored, so later calls read it as points.
    if (minimum <= 1) {
        const double factor = minimum > 0 && minimum < 1 ? minimum : 0.25;
        minimum = std::max(font.pointSizeF() * factor,
                           QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont).pointSizeF());
        field->setProperty(kMinimumFontProperty, minimum);
    }
    // Leaves room beside the text that grows with the height: a field of 200 x 30 offers 200 - 0.5
    // - 15 = 184.5 for the line.
    const QSizeF box(field->width() - 0.5 - field->height() / 2.0, field->height());
    bool fits = false;
    for (;;) {
        const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, field->text());
        if (size.width() <= box.width() && size.height() <= box.height()) {
            fits = true;
            break;
        }
        const double next = font.pointSizeF() - 0.1;
        // Stops before the minimum is reached, so the loop ends even when no size fits; the last
        // size tried is kept and the result is false.
        if (minimum >= next) break;
        font.setPointSizeF(next);
    }
    if (font != field->font()) {
        field->setFont(font);
        field->updateGeometry();
    }
    return fits;
}

// A line edit shows the hint as its own placeholder. For a text view a label is laid over the
// content, found again by its tag on later calls; its font and colour are fetched anew each time.
void KwTexter::SetHintText(const KwStr& hint) const
{
    QWidget* view = texter();
    if (!view) return;
    if (auto* field = qobject_cast<QLineEdit*>(view)) {
        field->setPlaceholderText(hint.GetQString());
        return;
    }
    auto* overlay = qobject_cast<QLabel*>(KwApp_FindSubViewWithTag(view, KW_TEXTER_HINT_TAG));
    if (!overlay) {
        auto* area = qobject_cast<QAbstractScrollArea*>(view);
        overlay = new QLabel(area ? area->viewport() : view);
        KwViewProps::SetTag(overlay, KW_TEXTER_HINT_TAG);
        KwApp_MarkViewSkinable(overlay, false);
        // Clicks must reach the text view underneath, else the label would keep the user from
        // placing the caret.
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay->setTextInteractionFlags(Qt::NoTextInteraction);
        overlay->setWordWrap(true);
        overlay->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        overlay->setTextFormat(Qt::PlainText);
        overlay->setContentsMargins(4, 4, 4, 4);
        overlay->show();
    }
    overlay->setText(hint.GetQString());
    overlay->setFont(KwApp_GetFont("#UI-HINT-FONT"));
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::WindowText, KwApp_GetColor("#UI-HINT-TEXT-COLOR", QColor(128, 128, 128)));
    overlay->setPalette(palette);
    overlay->setAutoFillBackground(false);
    // Sizes the label and fades it in or out according to the text the entry holds now.
    UpdateSubViews();
}

QString KwTexter::hintText() const
{
    QWidget* view = texter();
    if (auto* field = qobject_cast<QLineEdit*>(view)) return field->placeholderText();
    if (auto* overlay = qobject_cast<QLabel*>(KwApp_FindSubViewWithTag(view, KW_TEXTER_HINT_TAG)))
        return overlay->text();
    return QString();
}

// Takes over the text of a label or an entry as the hint and hides that widget. A widget of
// another kind gives an empty hint but is hidden all the same.
void KwTexter::SetHintView(QWidget* other) const
{
    if (!other) return;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(other))
        text = label->text();
    else if (IsUITexter(other))
        text = PlainText(other);
    SetHintText(KwStr(text));
    other->setAttribute(Qt::WA_TransparentForMouseEvents);
    other->hide();
}

void KwTexter::SetClearButton(QWidget* button) const
{
    // Held weakly and not owned. The link is made here if need be, so the button may be set before
    // the delegate or without one.
    if (QWidget* view = texter()) KwTexterLink::Ensure(view)->clearButton = button;
}

QWidget* KwTexter::textClearButton() const
{
    KwTexterLink* link = KwTexterLink::Find(texter());
    return link ? link->clearButton.data() : nullptr;
}

void KwTexter::UpdateSubViews() const
{
    NestingGuard guard(updateSubViewsDepth);
    QWidget* view = texter();
    if (guard.IsNested() || !view) return;
    QWidget* top = KwApp_GetTopPage();
    const bool presenting = KwApp_IsPresentingPage(KwApp_GetTopPage());
    // Fades take 0.2 only when no page is being presented and the entry, and the top page if there
    // is one, are visible; otherwise the new state is applied with a duration of 0.
    const double duration =
        !presenting && (!top || KwApp_IsViewVisible(top)) && KwApp_IsViewVisible(view) ? 0.2 : 0;
    const bool hasText = HasText();
    if (auto* overlay = qobject_cast<QLabel*>(KwApp_FindSubViewWithTag(view, KW_TEXTER_HINT_TAG))) {
        // No layout manages the label, so it is fitted to its parent at each update.
        overlay->setGeometry(overlay->parentWidget()->rect());
        KwApp_AnimateViewFadeTo(overlay, duration, !hasText && !overlay->text().isEmpty() ? 1 : 0, nullptr);
    }
    if (QWidget* button = textClearButton())
        KwApp_AnimateViewFadeTo(button, duration, hasText ? 0.4f : 0, nullptr);
}

void KwTexter::SetOutlineColor(const QColor& color) const
{
    QWidget* view = texter();
    if (!view) return;
    if (color.isValid())
        KwApp_SetViewShadow(view, 1.5f, color, 0.9f, KwGPoint{{0}, {0}});
    else
        KwApp_SetViewShadow(view, 0, QColor(), 0, KwGPoint{{0}, {0}});
}

// Shows the error colour as a border while the entry shakes, then puts back the border read here
// and skins the root page again. The values are captured per call, since by the time of the
// callback the layer holds the error border.
void KwTexter::PlayInvalidInputFX() const
{
    QWidget* view = texter();
    if (!view) return;
    const KwLayerRef layer = KwApp_GetViewLayer(view);
    const QColor savedColor = layer ? layer->GetBorderColor() : QColor();
    const float savedWidth = layer ? float(layer->GetBorderWidth()) : 0;
    const float savedRadius = layer ? float(layer->GetCornerRadius()) : 0;
    const QColor error = KwApp_GetColor("#UI-ERROR-COLOR", QColor(Qt::red));
    KwApp_SetViewBorder(view, error, 1, std::max(2.5f, savedRadius));
    QPointer<QWidget> kept(view);
    KwApp_AnimateViewShake(view, 0.5, 'X', [=](QWidget*, bool) {
        _KwAsyncCreateTask("PlayInvalidInputFX", __FILE__, __LINE__, "MAIN-QUEUE", 0.1, false, true, [=] {
            if (!kept) return;
            // A saved colour close to the error colour is not put back, as when the effect is
            // started again while the red border of the last one still shows.
            if (KwApp_CompareColors(savedColor, error) > 0.1f)
                KwApp_SetViewBorder(kept, savedColor, savedWidth, savedRadius);
            KwTexter(kept).SetBorder();
            if (KwPage* root = KwApp_GetRootPage()) KwApp_Skin(root);
        });
    });
}

// Delegate.

void KwTexter::SetDelegate(KwTexterDelegate* delegate) const
{
    SetBorder();
    QWidget* view = texter();
    if (!view) return;
    KwTexterLink* link = KwTexterLink::Ensure(view);
    // The order matters: the old connections go while the former delegate is still set, and the
    // new ones are made once the new delegate is in place. Setting a delegate twice therefore does
    // not double the messages.
    link->StopObserving();
    link->SetDelegate(delegate);
    // Without a delegate nothing is observed, so the hint and the clear button no longer follow
    // the text unless UpdateSubViews is called.
    if (!delegate) return;
    link->Observe();
    UpdateSubViews();
}

KwTexterDelegate* KwTexter::texterDelegate() const
{
    KwTexterLink* link = KwTexterLink::Find(texter());
    return link ? link->delegate : nullptr;
}

// Selection.

KwTextRange KwTexter::GetSelectionRange() const
{
    QWidget* view = texter();
    if (auto* field = qobject_cast<QLineEdit*>(view)) {
        // Without a selection the range is the caret position with length 0, so the location is
        // valid in both cases.
        if (field->hasSelectedText()) return {field->selectionStart(), int(field->selectedText().size())};
        return {field->cursorPosition(), 0};
    }
    const QTextCursor cursor = TextCursor(view);
    if (cursor.isNull()) return {};
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void KwTexter::SetSelectionRange(KwTextRange range) const
{
    QWidget* view = texter();
    if (!view) return;
    SelectRange(view, range);
    // SetCursorPos, by contrast, moves the caret without this scrolling step.
    ScrollToCursor(false);
}

int KwTexter::GetSelectionEnd() const
{
    const KwTextRange range = GetSelectionRange();
    return range.location + range.length;
}

void KwTexter::SetCursorPos(int position) const
{
    QWidget* view = texter();
    if (!view) return;
    SelectRange(view, {std::clamp(position, 0, textLength()), 0});
}

KwGRect KwTexter::GetSelectionFrame() const
{
    QWidget* view = texter();
    if (!view) return KwGRect{};
    QRectF frame;
    if (qobject_cast<QLineEdit*>(view)) {
        // A line edit does not expose its caret rectangle, so it is asked through the input method
        // queries; the frame spans from the anchor to the caret.
        const QRectF cursor = view->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
        const QRectF anchor = view->inputMethodQuery(Qt::ImAnchorRectangle).toRectF();
        frame = cursor.normalized().united(anchor.normalized());
    } else {
        QTextCursor cursor = TextCursor(view);
        QTextCursor start(cursor), end(cursor);
        start.setPosition(cursor.selectionStart());
        end.setPosition(cursor.selectionEnd());
        const QRect first = CursorRect(view, start), last = CursorRect(view, end);
        frame = QRectF(first).normalized().united(QRectF(last).normalized());
        // A selection over several lines is taken at full width, since the rectangles of its two
        // ends alone would not cover the lines between them.
        if (last.top() > first.top())
            frame.setLeft(0), frame.setRight(std::max<qreal>(frame.right(), view->width()));
        // Cursor rectangles are in the viewport's coordinates.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
            frame.translate(area->viewport()->mapTo(view, QPoint(0, 0)));
    }
    if (!std::isnormal(frame.y())) {
        QTextCursor single = TextCursor(view);
        if (!single.isNull()) {
            single.setPosition(GetSelectionStart());
            frame = CursorRect(view, single);
        }
    }
    return KwGRect{{float(frame.x())}, {float(frame.y())}, {float(frame.width())}, {float(frame.height())}};
}

void KwTexter::SelectAll(bool animated) const
{
    QWidget* view = texter();
    if (!view || !KwApp_IsViewVisible(view)) return;
    const int length = textLength();
    if (!animated) {
        SelectRange(view, {0, length});
        return;
    }
    // The animated form first puts the caret before the last character (at 0 for fewer than 2) and
    // selects everything after 0.25 s. The length is the one at the time of the call; should the
    // text have become shorter, SelectRange cuts the range.
    SelectRange(view, {length < 2 ? 0 : length - 1, 0});
    QPointer<QWidget> kept(view);
    _KwAsyncCreateTask("KwTexter::SelectAll", __FILE__, __LINE__, "MAIN-QUEUE", 0.25, false, true,
                       [kept, length] {
                           if (kept) SelectRange(kept, {0, length});
                       });
}

// Scrolling.

QWidget* KwTexter::GetTexterScroller() const
{
    QWidget* view = textView();
    if (!view) return nullptr;
    // A scroll area holds its content inside a viewport, so the area is the grandparent of a text
    // view that is its content.
    auto* outer =
        qobject_cast<QScrollArea*>(view->parentWidget() ? view->parentWidget()->parentWidget() : nullptr);
    QScrollBar* own = VerticalBar(view);
    // The outer area is chosen only if it is tagged for this and can scroll while the text view
    // itself cannot; otherwise the text view scrolls itself.
    const bool scrolls = own && own->maximum() > 0;
    if (outer && KwApp_IsViewTagged(outer, QString::fromLatin1(KW_TEXTER_EXT_SCROLLER), KW_UNSET) &&
        !scrolls && outer->verticalScrollBar()->maximum() > 0)
        return outer;
    return view;
}

// Scrolls a text view to the position, flashing its scroll bars when it is there.
static bool ScrollTextViewTo(QWidget* view, float y, bool animated)
{
    if (!view) return false;
    return KwApp_ScrollToY(view, y, animated ? -1 : 0,
                           [](QAbstractScrollArea* area) { KwApp_FlashScrollBars(area, -1, 0); });
}

bool KwTexter::ScrollToStart(bool animated) const
{
    return ScrollTextViewTo(textView(), 0, animated);
}

bool KwTexter::ScrollToEnd(bool animated) const
{
    QWidget* view = textView();
    return ScrollTextViewTo(view, view ? KwApp_GetScrollableArea(view).h : 0, animated);
}

// Returns true when the caret or selection had to be scrolled to. A selection that is already
// partly visible causes no movement.
bool KwTexter::ScrollToCursor(bool) const
{
    QWidget* view = texter();
    if (!view) return false;
    const KwGRect frame = GetSelectionFrame();
    if (frame.w == 0 || frame.h == 0) return false;
    QWidget* scroller = GetTexterScroller();
    if (!scroller) return false; // a field keeps its caret in view itself
    const QRectF selection(frame.x, frame.y, frame.w, frame.h);
    if (scroller == view) {
        auto* area = static_cast<QAbstractScrollArea*>(view);
        // The viewport's geometry is in the coordinates of the view, like the selection frame, so
        // the two can be compared directly.
        const QRectF visible = QRectF(area->viewport()->geometry());
        if (visible.intersects(selection)) return false;
        const int before = area->verticalScrollBar()->value();
        if (auto* text = qobject_cast<QTextEdit*>(view)) text->ensureCursorVisible();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) plain->ensureCursorVisible();
        // ensureCursorVisible reports nothing, so a changed bar position tells whether the view
        // moved.
        return area->verticalScrollBar()->value() != before;
    }
    auto* outer = static_cast<QScrollArea*>(scroller);
    // Both rectangles are brought into the coordinates of the scrolled content: the selection by
    // mapping, the visible part from the positions of the scroll bars.
    const QRect inContent =
        QRect(view->mapTo(outer->widget(), selection.topLeft().toPoint()), selection.size().toSize());
    const QRect visible(QPoint(outer->horizontalScrollBar()->value(), outer->verticalScrollBar()->value()),
                        outer->viewport()->size());
    if (visible.intersects(inContent)) return false;
    // Works from the centre with margins of half the size plus 1, so that the whole selection
    // comes into view: one of 100 x 20 gets margins of 51 and 11.
    outer->ensureVisible(inContent.center().x(), inContent.center().y(), inContent.width() / 2 + 1,
                         inContent.height() / 2 + 1);
    return true;
}

// Animated unless a page is being presented; the other forms without an argument decide the same
// way.
bool KwTexter::ScrollToStart() const
{
    return ScrollToStart(!KwApp_IsPresentingPage(nullptr));
}

bool KwTexter::ScrollToEnd() const
{
    return ScrollToEnd(!KwApp_IsPresentingPage(nullptr));
}

bool KwTexter::ScrollToCursor() const
{
    return ScrollToCursor(!KwApp_IsPresentingPage(nullptr));
}

// False when there was nothing to clear. The change counts as the program's, so the delegate hears
// of it as a set text and not as typing.
bool KwTexter::ClearText(bool) const
{
    if (!texter() || !HasText()) return false;
    SetQString(QString());
    return true;
}

bool KwTexter::ClearText() const
{
    return ClearText(!KwApp_IsPresentingPage(nullptr));
}

// Snapshot.

void KwTexter::SnapshotText() const
{
    if (texter()) snapshotText = GetNSString();
}

// Exchanges the shared snapshot for the given text and returns the former one, empty if there was
// none, so a caller can put it back later.
QString KwTexter::SnapshotText(const QString& text)
{
    const QString previous = snapshotText.value_or(QString());
    snapshotText = text;
    return previous;
}

bool KwTexter::RevertToSnapshot() const
{
    std::optional<QString> taken;
    // The snapshot is used up before the text is set, because setting it sends signals whose
    // handlers may look at the snapshot or take a new one.
    taken.swap(snapshotText);
    if (taken) SetText(KwStr(*taken));
    return true;
}

bool KwTexter::CanRevertToSnapshot() const
{
    return snapshotText && !IsText(KwStr(*snapshotText));
}

// Insertion.

void KwTexter::InsertText(const KwStr& given, bool animated) const
{
    QPointer<QWidget> view = texter();
    if (!view) return;
    KwApp_BeginTextInput(view, false);
    KwApp_FlushUIAnimations();
    ScrollToCursor(false);
    QString inserted = given.GetQString();
    // An empty text leaves it at taking the focus and scrolling to the caret.
    if (inserted.isEmpty() || !view) return;

    const QString text = GetNSString();
    const int length = int(text.size());
    const KwTextRange selection = GetSelectionRange();
    const int location = std::clamp(selection.location, 0, length);
    const int end = std::clamp(location + selection.length, location, length);
    // Two or more characters are treated as words and set apart with spaces where a neighbour is
    // neither a space nor an end of the text: "xy" put between "foo" and "bar" gives "foo xy bar".
    // A single character goes in as it is.
    if (inserted.size() >= 2) {
        const bool before = !(inserted.front().isSpace() || location == 0 || hasSpace(text, location - 1));
        const bool after = !(inserted.back().isSpace() || end >= length || hasSpace(text, end));
        if (before) inserted.prepend(QLatin1Char(' '));
        if (after) inserted.append(QLatin1Char(' '));
    }
    QString result = text;
    result.replace(location, end - location, inserted);
    SetQString(result);
    if (!view) return;
    // Setting the text moved the caret, so it is placed anew behind the inserted part, added
    // spaces included.
    const int caret = location + int(inserted.size());
    if (animated && inserted != QLatin1String("\n")) {
        // The inserted part is shown selected for a moment before the caret goes behind it. The
        // delay depends on the text as given, without the added spaces: 0.25 for a single
        // character, else 0.6.
        SelectRange(view, {location, int(inserted.size())});
        const double delay = given.GetQString().size() < 2 ? 0.25 : 0.6;
        _KwAsyncCreateTask("KwTexter::InsertText", __FILE__, __LINE__, "MAIN-QUEUE", delay, false, true,
                           [view, caret] {
                               if (view) SelectRange(view, {caret, 0});
                           });
    } else {
        SelectRange(view, {caret, 0});
    }
}
