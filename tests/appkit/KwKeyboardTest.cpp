// Keyboard handling: the check of typed input, beginning and ending input, and keeping the chosen view
// clear of a keyboard that covers the active entry.
#include "appkit/KwKeyboard.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwPage.h"
#include "appkit/KwTexter.h"
#include "appkit/KwViewProps.h"

#include "AnimationTestFixture.h"
#include "support/FakeSoundPlayer.h"

#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include <atomic>
#include <thread>

namespace {

// Puts two line edits into the window of the base fixture: field near the top edge and other at y
// 250, low enough for a keyboard along the bottom to cover it. The keyboard's state sits in
// globals and in one shared delegate object, so TearDown has to put it back for the next test.
class KwKeyboardTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the two fields are made as children of its window.
        AnimationTest::SetUp();
        KwApp_InitKeyboard();
        field = new QLineEdit(window.get());
        field->setGeometry(10, 10, 200, 30);
        other = new QLineEdit(window.get());
        other->setGeometry(10, 250, 200, 30);
        // A failed ASSERT inside a helper returns from that helper alone; this wrapper ends SetUp
        // as well, and the test body is then skipped.
        ASSERT_NO_FATAL_FAILURE(ShowActiveWindow());
        playingSoundId = 0;
    }
    void TearDown() override
    {
        // Both views are unset before the base class cleans up, so the keyboard code keeps no
        // pointer to a widget of this test. The hide call covers tests that stop with the keyboard
        // still up.
        KwApp_SetKeyboardLiftsView(nullptr);
        KwApp_SetKeyboardSizesView(nullptr);
        KeyboardDelegate::Get()->OnKeyboardWillHide(QRectF(), 0);
        AnimationTest::TearDown();
    }
    // Owned by the window as its children, so nothing here deletes them.
    QLineEdit* field = nullptr;
    QLineEdit* other = nullptr;
    FakeSoundPlayer sounds;
};

// What an editor page answers for the fields it manages.
class EditorDelegate : public KwTexterDelegate
{
public:
    // The delegate has no type to pass on: the check uses the one set by the last
    // KwApp_PrepareKeyboardInput.
    bool OnTexterInputValidate(QWidget* texter, KwTextRange range, const QString& input) override
    {
        return KwApp_ValidateKeyboardInput(texter, range, input);
    }
};

// Runs the whole path from key event through the delegate to the check. A refused character is
// dropped and typing goes on: "42.5" under 'I' loses its point and leaves "425".
TEST_F(KwKeyboardTest, TypingIntoAFieldOfEachInputType)
{
    EditorDelegate page;
    KwTexter(field).SetDelegate(&page);
    struct Row
    {
        KwAppKeyboardInputType type;
        const char* typed;
        const char* shown;
    };
    const Row rows[] = {
        {'F', "3.5", "3.5"},
        {'F', "3,5", "3.5"}, // the comma becomes a point
        {'F', ",5", ".5"},
        {'F', "-2", "2"}, // no negatives
        {'f', "-2.5", "-2.5"},
        {'f', "1e-3", "1e-3"},
        {'I', "42.5", "425"},
        {'i', "-7", "-7"},
        {'F', "1234567890123", "123456789012"}, // twelve characters at most
        {'H', "c0ffee", "c0ffee"},
        {0, "any text, 3", "any text, 3"},
    };
    for (const Row& row : rows) {
        field->clear();
        KwApp_PrepareKeyboardInput(field, row.type);
        field->setFocus();
        // The std::string gives the loop an end before the terminating zero, so no key is sent for
        // it.
        for (const char c : std::string(row.typed)) {
            QTest::keyClick(field, c);
            QCoreApplication::processEvents(); // the comma's point is put in by a main-queue task
        }
        // The check below says what the field shows when the wait runs out.
        (void)QTest::qWaitFor([&] { return field->text() == QString::fromLatin1(row.shown); }, 5000);
        EXPECT_EQ(field->text(), QString::fromLatin1(row.shown)) << char(row.type) << " " << row.typed;
    }

    // Deleting is always possible; the field keeps what the check allowed.
    KwApp_PrepareKeyboardInput(field, 'F');
    field->clear();
    QTest::keyClicks(field, "2.25");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "2.2");
    // With the cursor at the start, the minus would give "-2.2", which 'F' refuses just as it
    // refuses "-2" in the rows above.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, '-');
    EXPECT_EQ(field->text(), "2.2");

    // An e-mail field takes a whole address pasted in, never a single typed character alone.
    KwApp_PrepareKeyboardInput(field, '@');
    field->clear();
    QTest::keyClick(field, 'a');
    EXPECT_EQ(field->text(), "");
    QGuiApplication::clipboard()->setText(QStringLiteral("someone@example.org"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "someone@example.org");
    // The single x passes here although the lone a was refused, because the field already holds an
    // address.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, 'x');
    EXPECT_EQ(field->text(), "someone@example.orgx");
    // The delegate is a local of this test while the field lives until TearDown, so the pointer is
    // taken back first.
    KwTexter(field).SetDelegate(nullptr);
}

// Asks the check directly, without key events. A range is a position and a length: {1, 0} inserts
// after the first character, and {1, 1} with an empty replacement takes the 2 out of "123".
TEST_F(KwKeyboardTest, EachEditIsCheckedAgainstTheInputType)
{
    struct Row
    {
        KwAppKeyboardInputType type;
        const char* text;
        KwTextRange range;
        const char* replacement;
        bool accepted;
    };
    // Unfinished numbers must pass or they could not be typed: "3e" is accepted on its way to an
    // exponent. The limit of twelve shows in the row that adds a thirteenth character. A lone "#"
    // is refused while "#FF00" in one piece is accepted.
    const Row rows[] = {
        {'F', "", {0, 0}, "-", false},
        {'f', "", {0, 0}, "-", true},
        {'F', "3", {1, 0}, ".", true},
        {'F', "3", {1, 0}, "e", true},
        {'F', "123456789012", {12, 0}, "3", false},
        {'I', "12", {2, 0}, "3", true},
        {'I', "12", {2, 0}, ".", false},
        {'I', "", {0, 0}, "1 2", false},
        {'F', "", {0, 0}, "#", false},
        {'F', "", {0, 0}, "#FF00", true},
        {'H', "", {0, 0}, "C0FFEE", true},
        {'H', "", {0, 0}, "XYZ", false},
        {'@', "", {0, 0}, "a", false},
        {'@', "", {0, 0}, "someone@example.org", true},
        {0, "x", {1, 0}, " anything ", true},
        {'F', "123", {1, 1}, "", true},
        {'F', "12", {0, 0}, "\t", false},
    };
    for (const Row& row : rows) {
        field->setText(row.text);
        EXPECT_EQ(ValidateKeyboardInput(field, row.type, row.range, row.replacement), row.accepted)
            << char(row.type) << " \"" << row.text << "\" + \"" << row.replacement << "\"";
    }
}

// The answer to a comma is no, yet a point appears later through a queued task. The text may
// therefore be compared only after the event loop has run.
TEST_F(KwKeyboardTest, ACommaInANumberFieldBecomesAPoint)
{
    field->setText("3");
    EXPECT_FALSE(ValidateKeyboardInput(field, 'F', {1, 0}, ","));
    QTest::qWait(20);
    EXPECT_EQ(field->text(), "3.");
    field->setText("");
    EXPECT_FALSE(ValidateKeyboardInput(field, 'F', {0, 0}, ","));
    QTest::qWait(20);
    EXPECT_EQ(field->text(), ".");
    field->setText("3.5");
    sounds.Finish();
    // Taken just before the refused comma, so sounds recorded earlier do not count.
    const size_t before = sounds.sounds.size();
    // Position 3 is the end of "3.5"; a converted comma would make "3.5." with two points.
    EXPECT_FALSE(ValidateKeyboardInput(field, 'F', {3, 0}, ","));
    QTest::qWait(20);
    EXPECT_EQ(field->text(), "3.5") << "a second point is refused";
    EXPECT_EQ(sounds.sounds.size(), before + 1) << "with the error sound";
}

// KwApp_PrepareKeyboardInput stores the type, which KwApp_ValidateKeyboardInput then uses without
// being told it, and also sets the field's input hints.
TEST_F(KwKeyboardTest, ThePageAnswerUsesThePreparedType)
{
    EXPECT_TRUE(KwApp_PrepareKeyboardInput(field, 'I'));
    EXPECT_EQ(KwApp_GetKeyboardInputType(), 'I');
    EXPECT_TRUE(field->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
    field->setText("4");
    EXPECT_FALSE(KwApp_ValidateKeyboardInput(field, {1, 0}, "x"));
    EXPECT_TRUE(KwApp_ValidateKeyboardInput(field, {0, 1}, "")) << "a deletion is always accepted";
    // A bare QWidget is no text entry, so even a digit is refused.
    QWidget plain;
    EXPECT_FALSE(KwApp_ValidateKeyboardInput(&plain, {0, 0}, "1"));
}

TEST_F(KwKeyboardTest, BeginningAndEndingInput)
{
    EXPECT_TRUE(KwApp_BeginTextInput(field, false));
    EXPECT_EQ(KwApp_GetActiveTexter(), field);
    EXPECT_FALSE(KwApp_BeginTextInput(field, false)) << "already active";
    // Naming a field that is not active ends nothing: the answer is false and the focus stays
    // where it was.
    EXPECT_FALSE(KwApp_EndTextInput(other)) << "not the active entry";
    EXPECT_TRUE(field->hasFocus());
    // Input moves straight from one field to the other, with no call to end the first.
    EXPECT_TRUE(KwApp_BeginTextInput(other, true));
    EXPECT_EQ(KwApp_GetActiveTexter(), other);
    EXPECT_TRUE(KwApp_EndTextInput(other));
    EXPECT_EQ(KwApp_GetActiveTexter(), nullptr);
    // Null stands for whichever entry is active, so with none active there is nothing to end.
    EXPECT_FALSE(KwApp_EndTextInput(nullptr)) << "nothing was active";
    EXPECT_TRUE(KwApp_BeginTextInput(nullptr, true));

    KwApp_BeginTextInput(field, false);
    std::atomic<bool> ended = false;
    // The wait below keeps the main thread's event loop running while the worker's request is
    // carried out there. Joining at once would block the very thread that has to do the work.
    std::thread worker([&] { ended = KwApp_EndTextInput(nullptr); });
    while (!ended) QTest::qWait(5);
    worker.join();
    EXPECT_FALSE(field->hasFocus()) << "ended from another thread on the main thread";
}

TEST_F(KwKeyboardTest, AKeyboardThatCoversTheEntryLiftsThePage)
{
    KwPage root;
    // The global points at a local page, so it is cleared again before the test returns.
    gRootPage = &root;
    auto* page = new QWidget(window.get());
    page->setGeometry(0, 0, 400, 300);
    other->setParent(page);
    // Changing the parent moves a widget to (0, 0) and hides it, so its place is set again and the
    // page is shown afterwards.
    other->setGeometry(10, 250, 200, 30);
    page->show();
    KwApp_BeginTextInput(other, false);
    KwApp_SetKeyboardLiftsView(page);
    KeyboardDelegate::Get()->OnKeyboardWillShow(QRectF(0, 200, 400, 100), 0);
    EXPECT_TRUE(gIsKeyboardUp);
    EXPECT_FLOAT_EQ(gKeyboardHeight, 100);
    // The entry ends at 250 + 30 = 280 and the keyboard begins at 200, so 80 is covered; with the
    // gap of 12 the page goes up to y -92.
    EXPECT_NEAR(KwViewProps::Frame(page).y(), 200 - 12 - 280, 0.5) << "up by the covered height and 12";
    KeyboardDelegate::Get()->OnKeyboardWillHide(QRectF(), 0);
    EXPECT_FALSE(gIsKeyboardUp);
    EXPECT_NEAR(KwViewProps::Frame(page).y(), 0, 0.5);

    auto* list = new QListWidget(page);
    list->setGeometry(0, 0, 400, 300);
    list->show();
    KwApp_SetKeyboardSizesView(list);
    KeyboardDelegate::Get()->OnKeyboardWillShow(QRectF(0, 200, 400, 100), 0);
    EXPECT_EQ(list->geometry(), QRect(0, 0, 400, 300)) << "a scroll view keeps its frame";
    // The list gives up room inside its frame: with a frame width of 1, the viewport shrinks from
    // 298 to 198.
    EXPECT_EQ(list->viewport()->geometry().height(), 300 - 2 * list->frameWidth() - 100)
        << "the covered part";
    KeyboardDelegate::Get()->OnKeyboardWillHide(QRectF(), 0);
    EXPECT_EQ(list->viewport()->geometry().height(), 300 - 2 * list->frameWidth());

    // This keyboard begins at y 300, exactly where the list ends, so the overlap is zero.
    KeyboardDelegate::Get()->OnKeyboardWillShow(QRectF(0, 300, 400, 10), 0);
    EXPECT_EQ(list->viewport()->geometry().height(), 300 - 2 * list->frameWidth())
        << "a keyboard below the view moves nothing";
    gRootPage = nullptr;
}

} // namespace
