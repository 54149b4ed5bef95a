// The text-entry layer: texts and numbers, insertion, selection reports, the delegate's messages, the
// snapshot and the hint overlay.
#include "appkit/KwTexter.h"
#include "appkit/KwKeyboard.h"
#include "appkit/KwViewProps.h"

#include "AnimationTestFixture.h"
#include "support/FakeSoundPlayer.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

namespace {

// Records the messages it hears; which forms it answers is chosen per test.
class RecordingDelegate : public KwTexterDelegate
{
public:
    // A false caret, selection or bareInput makes that message call NotAnswered() and leaves it
    // out of heard, so KwTexter treats the delegate as lacking the form. consumeEnter is
    // different: it is the answer given to Return.
    bool bareInput = false, caret = true, selection = true, consumeEnter = false;
    std::function<bool(QWidget*, KwTextRange, const QString&)> validate;
    QStringList heard;

    void OnTexterInputBegin(QWidget*) override { heard << "begin"; }
    void OnTexterInputEnd(QWidget*) override { heard << "end"; }
    void OnTexterInput() override
    {
        // NotAnswered() has to be called before anything is recorded, so that heard holds just the
        // forms that took the message.
        if (!bareInput) return NotAnswered();
        heard << "input";
    }
    // The trailing colon in heard marks the form that is handed the entry, so "input" and "input:"
    // tell the two OnTexterInput overloads apart.
    void OnTexterInput(QWidget*) override { heard << "input:"; }
    bool OnTexterInputEnter(QWidget*) override
    {
        heard << "enter:";
        return consumeEnter;
    }
    void OnTexterCaretMoved(QWidget*) override
    {
        if (!caret) return NotAnswered();
        heard << "caret:";
    }
    void OnTexterSelectionChanged(QWidget*) override
    {
        if (!selection) return NotAnswered();
        heard << "selection:";
    }
    bool OnTexterInputValidate(QWidget* texter, KwTextRange range, const QString& input) override
    {
        // Without a validate function the edit is let in, and NotAnswered() reports that this
        // delegate has no opinion. With one, its result decides: false refuses the edit.
        if (!validate) {
            NotAnswered();
            return true;
        }
        return validate(texter, range, input);
    }
};

class KwTexterTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        // The three entries are children of window, which deletes them with itself, so TearDown
        // has no delete of its own.
        field = new QLineEdit(window.get());
        field->setGeometry(10, 10, 200, 30);
        view = new QTextEdit(window.get());
        view->setGeometry(10, 50, 300, 120);
        other = new QLineEdit(window.get());
        other->setGeometry(10, 200, 200, 30);
        // Several tests rely on hasFocus() and on key events, and Qt gives a widget the keyboard
        // focus only in the active window. A failure here ends SetUp before a test can run on a
        // window without focus.
        ASSERT_NO_FATAL_FAILURE(ShowActiveWindow());
    }
    void TearDown() override
    {
        KwTexter::SnapshotText(QString()); // the slot is the process's
        AnimationTest::TearDown();
    }
    QLineEdit* field = nullptr;
    QTextEdit* view = nullptr;
    QLineEdit* other = nullptr;
    FakeSoundPlayer sounds;
};

TEST_F(KwTexterTest, TextsAndNumbers)
{
    const KwTexter texter(field);
    struct Row
    {
        float number;
        const char* text;
    };
    // A whole number gets no decimals, 2.5 gets one and 0.25 two, while the negative -0.5 comes
    // out with two as well. 1e12 is past the range of a 32-bit int and stops at its largest value.
    for (const Row& row : {Row{3.0f, "3"}, Row{2.5f, "2.5"}, Row{0.25f, "0.25"}, Row{-0.5f, "-0.50"},
                           Row{1e12f, "2147483647"}}) {
        texter.SetNumber(row.number);
        EXPECT_EQ(field->text(), row.text) << row.number;
    }
    EXPECT_TRUE(texter.SetText("12.5 px"));
    EXPECT_FLOAT_EQ(texter.GetNumber(), 12.5f) << "the leading number";
    // GetNumber() is content with a number at the start, but IsNumber() wants the whole text to be
    // one, and " px" spoils that.
    EXPECT_FALSE(texter.IsNumber());
    EXPECT_FALSE(texter.SetText("12.5 px")) << "the same text is not set again";
    field->clear();
    // A default KwStr and an empty field count as the same text, so the SetText() that follows
    // finds nothing to change and answers false.
    EXPECT_TRUE(texter.IsText(KwStr()));
    EXPECT_FALSE(texter.SetText(KwStr()));

    const QWidget plain;
    // A widget that is no text entry gives a null texter(), and GetNumber() then answers 0.
    EXPECT_EQ(KwTexter(const_cast<QWidget*>(&plain)).texter(), nullptr);
    EXPECT_FLOAT_EQ(KwTexter(const_cast<QWidget*>(&plain)).GetNumber(), 0);
    EXPECT_TRUE(KwTexter::IsUITextView(view));
    EXPECT_FALSE(KwTexter::IsUITextField(nullptr));
    EXPECT_EQ(KwTexter(view).GetTextFrom(0, -1), KwStr()) << "an empty text";
    view->setPlainText("abc\ndef");
    EXPECT_TRUE(KwTexter(view).IsMultiLine());
    // A second argument of -1 reads to the end. The line break takes index 3, so the second line
    // starts at 4.
    EXPECT_EQ(KwTexter(view).GetTextFrom(4, -1), KwStr("def"));
    // The text has 7 units, so index 7 is one past the last and answers 0 instead of reading
    // beyond the text.
    EXPECT_EQ(KwTexter(view).GetChar(7), 0);
}

TEST_F(KwTexterTest, InsertedWordsGetSpacesWhereTheyHaveNone)
{
    struct Row
    {
        const char* text;
        int location, length;
        const char* inserted;
        const char* result;
        int caret;
    };
    // A space is added on a side only where a neighbouring character is not already a space: "ab"
    // split at 1 gets both, "ab " at 3 gets none. The single "x" goes in bare. The caret ends
    // behind an added trailing space: in "a word b" the word covers 2 to 5, the space is 6, the
    // caret 7.
    const Row rows[] = {
        {"ab", 1, 0, "word", "a word b", 7},
        {"ab ", 3, 0, "word", "ab word", 7},
        {"ab", 1, 0, "x", "axb", 2},
        {"", 0, 0, "word", "word", 4},
        {"a b", 1, 1, " word ", "a word b", 7},
        {"ab", 0, 2, "word", "word", 4},
    };
    for (const Row& row : rows) {
        field->setText(row.text);
        // The selection comes first because InsertText() works at it: length 0 inserts at the
        // caret, and a longer range is replaced, as the last two rows show.
        KwTexter(field).SetSelectionRange({row.location, row.length});
        KwTexter(field).InsertText(row.inserted, false);
        EXPECT_EQ(field->text(), row.result) << row.text << " + " << row.inserted;
        EXPECT_EQ(KwTexter(field).GetCursorPos(), row.caret) << row.text << " + " << row.inserted;
    }
    EXPECT_EQ(QApplication::focusWidget(), field) << "inserting begins text input";

    view->setPlainText("ab");
    KwTexter(view).SetCursorPos(2);
    KwTexter(view).InsertText("word", true);
    // A space was added before the word, and the selection includes it: it starts at the old caret
    // 2 and covers the 5 units of " word", which is why the caret ends at 2 + 5 = 7.
    EXPECT_EQ(KwTexter(view).GetSelectionRange(), (KwTextRange{2, 5}))
        << "the inserted words are selected first";
    // A moment later (0.6 s; later on a loaded machine) the caret stands after them.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // qWaitFor() keeps the event loop running and returns as soon as this holds, so the
            // 10000 ms are a limit and not a fixed delay.
            return KwTexter(view).GetSelectionRange() == KwTextRange{7, 0};
        },
        10000));
}

TEST_F(KwTexterTest, TextViewsScrollToTheirStartAndEnd)
{
    // Eighty lines are far taller than the 120-point view, so there is a range to scroll through.
    view->setPlainText(QString("line\n").repeated(80));
    // Lets pending layout work finish, so that the scroll bar's maximum is the one for the new
    // text.
    QCoreApplication::processEvents();
    const KwTexter texter(view);
    // With false the scroll bar has arrived by the time the call returns, so the next line can
    // read it at once. The result tells whether the view had to move.
    EXPECT_TRUE(texter.ScrollToEnd(false));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    EXPECT_FALSE(texter.ScrollToEnd(false)) << "already there";
    EXPECT_TRUE(texter.ScrollToStart(false));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(KwTexter(field).ScrollToEnd(false)) << "text views only";
    EXPECT_TRUE(texter.ClearText(false));
    EXPECT_FALSE(texter.ClearText(false)) << "nothing left to clear";
}

TEST_F(KwTexterTest, CaretAndSelection)
{
    field->setText("hello");
    const KwTexter texter(field);
    // Positions outside the text are clamped and not refused: -5 becomes 0, and 99 becomes 5, the
    // length of "hello".
    texter.SetCursorPos(-5);
    EXPECT_EQ(texter.GetCursorPos(), 0);
    texter.SetCursorPos(99);
    EXPECT_EQ(texter.GetCursorPos(), 5);
    texter.SetSelectionRange({1, 1});
    EXPECT_FALSE(texter.HasSelection()) << "one selected unit counts as a caret";
    texter.SetSelectionRange({1, 3});
    EXPECT_TRUE(texter.HasSelection());
    // The end is exclusive, location plus length: 1 + 3 = 4.
    EXPECT_EQ(texter.GetSelectionEnd(), 4);
    const KwGRect frame = texter.GetSelectionFrame();
    // Only the sign is checked, as the exact size depends on the font of the machine.
    EXPECT_GT(frame.w, 0);
    EXPECT_GT(frame.h, 0);
}

TEST_F(KwTexterTest, SelectionMessagesFallBackToTheOtherForm)
{
    field->setText("hello");
    RecordingDelegate delegate;
    // Each statement wraps the field in a new KwTexter, yet the delegate set here hears the later
    // calls. It is therefore kept for the entry and not in the wrapper, which can be a temporary.
    KwTexter(field).SetDelegate(&delegate);
    KwTexter(field).SetSelectionRange({0, 1});
    EXPECT_EQ(delegate.heard, QStringList{"caret:"}) << "one character is a caret movement";
    delegate.heard.clear();
    KwTexter(field).SetSelectionRange({0, 3});
    EXPECT_EQ(delegate.heard, QStringList{"selection:"});

    delegate.selection = false;
    delegate.heard.clear();
    // The range differs from the {0, 3} before it, so there is a real change to report.
    // OnTexterSelectionChanged() declines, and the same change is then offered as a caret
    // movement.
    KwTexter(field).SetSelectionRange({1, 3});
    EXPECT_EQ(delegate.heard, QStringList{"caret:"})
        << "a delegate with only the caret message hears selections";
    delegate.selection = true;
    delegate.caret = false;
    delegate.heard.clear();
    // The same fallback the other way round: a plain caret movement reaches a delegate that
    // answers only the selection message.
    KwTexter(field).SetCursorPos(2);
    EXPECT_EQ(delegate.heard, QStringList{"selection:"});

    KwTexter(field).SetDelegate(nullptr);
    delegate.heard.clear();
    KwTexter(field).SetCursorPos(0);
    EXPECT_TRUE(delegate.heard.isEmpty()) << "a detached delegate hears nothing";
}

TEST_F(KwTexterTest, TypingSettingAndReturnUseTheirForms)
{
    RecordingDelegate delegate;
    delegate.bareInput = true;
    // Typing moves the caret too; with both reports declined, heard holds only the begin, input,
    // enter and end messages compared below.
    delegate.caret = delegate.selection = false;
    KwTexter(field).SetDelegate(&delegate);
    field->setFocus();
    // value(0) gives an empty string for an empty list, so a missing "begin" fails the check
    // instead of stopping the run.
    EXPECT_EQ(delegate.heard.value(0), "begin");
    EXPECT_EQ(KwTexter(field).DoesInputText(), true);
    delegate.heard.clear();
    QTest::keyClicks(field, "ab");
    EXPECT_EQ(delegate.heard, (QStringList{"input:", "input:"})) << "typing: the form with the entry";
    delegate.heard.clear();
    KwTexter(field).SetText("xyz");
    EXPECT_EQ(delegate.heard, QStringList{"input"}) << "set while focused: the bare form";

    delegate.consumeEnter = true;
    delegate.heard.clear();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(delegate.heard, QStringList{"enter:"});
    EXPECT_TRUE(field->hasFocus()) << "a consumed Return leaves the input going";
    delegate.consumeEnter = false;
    delegate.heard.clear();
    // An unconsumed Return goes on to end the input. The delegate is asked first, then hears the
    // bare input form, then "end", and the field loses its focus.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(delegate.heard, (QStringList{"enter:", "input", "end"}));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(KwApp_GetActiveTexter(), nullptr);
}

TEST_F(KwTexterTest, BeginningInputSelectsTheFieldAndTakesTheSnapshot)
{
    RecordingDelegate delegate;
    KwTexter(field).SetDelegate(&delegate);
    field->setText("before");
    field->setFocus();
    // The wait is needed before typing: the keys replace "before" only once it is selected,
    // otherwise they would be inserted into it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->selectedText() == "before"; }, 10000))
        << "the whole text is selected 0.1 s later";
    QTest::keyClicks(field, "after");
    EXPECT_EQ(field->text(), "after");
    EXPECT_TRUE(KwTexter(field).CanRevertToSnapshot());
    // The snapshot holds the text the field had when input began, so the typed "after" gives way
    // to "before".
    EXPECT_TRUE(KwTexter(field).RevertToSnapshot());
    EXPECT_EQ(field->text(), "before");
    // The first revert has used up the snapshot. The next call still answers true but leaves
    // "changed" in place.
    field->setText("changed");
    EXPECT_TRUE(KwTexter(field).RevertToSnapshot()) << "the second revert only answers";
    EXPECT_EQ(field->text(), "changed");
}

TEST_F(KwTexterTest, TheDelegateValidatesEveryEditOfAField)
{
    RecordingDelegate delegate;
    QList<std::pair<KwTextRange, QString>> edits;
    delegate.validate = [&](QWidget*, KwTextRange range, const QString& input) {
        edits << std::make_pair(range, input);
        return !input.contains(QLatin1Char('x'));
    };
    field->setText("abc");
    KwTexter(field).SetDelegate(&delegate);
    field->setFocus();
    // Set after the focus, so that the edits start behind "a", at position 1.
    field->setCursorPosition(1);
    QTest::keyClicks(field, "x");
    EXPECT_EQ(field->text(), "abc") << "refused";
    QTest::keyClicks(field, "d");
    EXPECT_EQ(field->text(), "adbc");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "abc");
    // An assertion, since the lines below index the list. The refused "x" is counted too, because
    // the delegate is asked before the text changes.
    ASSERT_EQ(edits.size(), 3);
    EXPECT_EQ(edits[0].first, (KwTextRange{1, 0}));
    EXPECT_EQ(edits[1].second, "d");
    // Backspace arrives as an edit with empty input over the unit it removes: the "d" at 1 in
    // "adbc", with the caret at 2.
    EXPECT_EQ(edits[2].first, (KwTextRange{1, 1}));
    EXPECT_EQ(edits[2].second, "");
    KwTexter(field).SetText("set by the page x");
    EXPECT_EQ(field->text(), "set by the page x") << "the program's texts are no edits";
}

TEST_F(KwTexterTest, TheHintOverlayFadesWhenTextArrives)
{
    RecordingDelegate delegate;
    KwTexter(view).SetDelegate(&delegate);
    KwTexter(view).SetHintText("Type here");
    // In a text view the hint is a label laid on the viewport, unlike the line edits below, which
    // use Qt's own placeholder text.
    auto* overlay = qobject_cast<QLabel*>(view->viewport()->findChild<QLabel*>());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(KwViewProps::Tag(overlay), KW_TEXTER_HINT_TAG);
    EXPECT_EQ(KwTexter(view).hintText(), "Type here");
    // Fades run on the fixture's clock and not on real time, so advancing it by 0.3 s brings the
    // overlay to its full alpha without waiting.
    clock.Advance(0.3);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(overlay), 1);
    view->setFocus();
    QTest::keyClicks(view, "a");
    clock.Advance(0.3);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(overlay), 0);

    KwTexter(field).SetHintText("Name");
    EXPECT_EQ(field->placeholderText(), "Name");
    auto* label = new QLabel("From the label", window.get());
    // The label only supplies the words: its text becomes the placeholder.
    KwTexter(other).SetHintView(label);
    EXPECT_EQ(other->placeholderText(), "From the label");
    EXPECT_TRUE(label->isHidden());
}

TEST_F(KwTexterTest, FittingTheFontLeavesSelfAdjustingFieldsAlone)
{
    field->setProperty("kwAdjustsFontSizeToFitWidth", true);
    // The property marks a field that fits its own font, so the call declines and answers false.
    EXPECT_FALSE(KwTexter(field).FitInputTextFontSize());
    other->setText("short");
    EXPECT_TRUE(KwTexter(other).FitInputTextFontSize());
    const qreal size = other->font().pointSizeF();
    other->setText(QString(80, QLatin1Char('W')));
    // False here means the text still does not fit 200 points after shrinking, whereas "short"
    // above fitted and gave true.
    EXPECT_FALSE(KwTexter(other).FitInputTextFontSize()) << "too long even at the smallest size";
    EXPECT_LE(other->font().pointSizeF(), size);
}

} // namespace
