// Message dialogs: the hand-built panel, the alert form, registered pages, and the handler's events.
#include "appkit/KwMessageDialog.h"
#include "appkit/KwAlert.h"
#include "appkit/KwApp.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwScreenCover.h"
#include "appkit/KwViewProps.h"

#include "AnimationTestFixture.h"
#include "AppKitPictures.h"
#include "support/FakeSoundPlayer.h"
#include "support/InterfaceGlobals.h"

#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "core/KwGeometry.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

namespace {

using Event = KwAppPR::DialogEvent;

// Runs each dialog over a visible 800x600 root page, with the interface globals set to fixed
// values so that the tests can expect exact coordinates. SetUp saves each global before changing
// it. TearDown first closes whatever dialog is left, then takes the page and the globals down.
class KwMessageDialogTest : public AnimationTest
{
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so it must cope with a
    // fixture that is half set up.
    void SetUp() override
    {
        AnimationTest::SetUp();
        savedPad = gIsPad;
        gIsPad = true;
        globals.emplace();
        globals->SetScreenSize(800, 600).SetResolvable(); // display texts are resolved once these are known
        savedMask = enabledOrientationsMask;
        // 0x1E is binary 11110: bits 1 to 4 are set, one for each orientation.
        enabledOrientationsMask = 0x1E; // all four, as on the desktop
        root = std::make_unique<KwPage>();
        root->resize(800, 600);
        field = new QLineEdit(root.get());
        root->show();
        gRootPage = root.get();
        QApplication::setActiveWindow(root.get());
        // Qt gives the keyboard focus to a widget of the active window, so without this wait the
        // focus checks could not hold.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus(); // the window gave it to a field
    }
    // The order matters: the open dialog is closed and the deferred deletes are run while the root
    // page and the globals still exist, and the saved values come last.
    void TearDown() override
    {
        // A dialog left open goes with the next one; then that one is closed.
        KwAppPR::Dialog("", "", "", "", "", "", "", [](Event& event) {
            // The style outlives its dialog, so 0 closes this one without a slide and also keeps
            // one test's slide out of the next test.
            event.style = 0;
            return false;
        });
        if (QWidget* view = KwApp_GetMessageBoxView())
            if (auto* button = view->findChild<QPushButton*>()) button->click();
        // The screen cover is released on real time while the animations follow the fixture's
        // clock, so both have to be moved on.
        QTest::qWait(130);
        clock.Advance(2);
        KwApp_CleanUpScreenCover();
        // Carries out pending deleteLater calls now, before the root page they may belong to is
        // destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        useOSDialoges = useOSDialoges0 = false;
        root.reset();
        gRootPage = nullptr;
        gIsPad = savedPad;
        globals.reset();
        // The unlock comes before the saved mask is put back, so the saved value is the last one
        // written.
        KwApp_UnlockOrientation();
        enabledOrientationsMask = savedMask;
        AnimationTest::TearDown();
    }
    // A handler that records every event and answers from the table (event number -> answer).
    KwAppPR::DialogHandler Recorder(std::map<int, bool> answers = {}, int style = 0)
    {
        // The handler holds the fixture by pointer but has its own copies of the answers and the
        // style. It writes the style only at event 2. An event missing from the table is answered
        // false, which lets the dialog go on: Recorder({{4, true}}) objects to the closing and to
        // nothing else.
        return [this, answers, style](Event& event) {
            events.push_back({event.event, event.tag});
            if (event.event == 2) event.style = style;
            const auto found = answers.find(event.event);
            return found != answers.end() && found->second;
        };
    }
    // Pairs of event number and tag in the order they came: 1 at the build, 2 where the style is
    // taken, 3 at a tap, 4 at the closing. For the hand-built panel and the alert the tag is the
    // button's index, for a registered page it is the tag set on the view.
    std::vector<std::pair<int, int>> events;
    std::unique_ptr<KwPage> root;
    QLineEdit* field = nullptr;
    FakeSoundPlayer sounds;
    bool savedPad = false;
    std::optional<InterfaceGlobals> globals;
    uint32_t savedMask = 0;
};

TEST_F(KwMessageDialogTest, TheHandBuiltPanelShowsItsButtons)
{
    // The arguments are the title, the message, four button texts, the icon and the handler. The
    // two empty button texts add no button here.
    auto* panel = qobject_cast<KwDialogPanel*>(KwAppPR::Dialog(
        "Replace the picture?", "It cannot be undone.", "Keep", COMMON_STR_DELETE, "", "", "", Recorder()));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 356) << "292 + 64 on the desktop";
    EXPECT_EQ(panel->GetTitleView()->geometry(), QRect(21, 13, 318, 49)) << "no icon: the title starts at 21";
    ASSERT_EQ(panel->GetButtons().size(), 2) << "the given buttons are shown";
    EXPECT_EQ(panel->GetButtons()[0]->text(), "Keep");
    EXPECT_EQ(panel->GetButtons()[1]->y(), 109);
    EXPECT_EQ(panel->GetSeparator()->y(), 103);
    EXPECT_EQ(panel->parentWidget(), KwApp_GetScreenCover());
    EXPECT_NEAR(panel->x(), (800 - 356) / 2.0, 1);
    // The panel stands above the middle, with 0.3 of the free height over it: one 173 high would
    // start at (600 - 173) * 0.3, about 128. The tolerance of 1 allows for whole pixels.
    EXPECT_NEAR(panel->y(), (600 - panel->height()) * 0.3, 1);
    // Opening alone gives events 1 and 2; 3 and 4 need a tap.
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));

    const QImage image = panel->grab().toImage();
    KeepAppKitPicture(image, QStringLiteral("KwDialogPanel"));
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 128) << "rounded corners";
    // The middle of the top edge is opaque, which shows that the clear corner comes from the
    // rounding and not from a panel left unpainted.
    EXPECT_EQ(image.pixelColor(panel->width() / 2, 5).alpha(), 255);

    // All four button texts are empty, yet the panel still gets one button, so there is something
    // to close it with.
    auto* ok =
        qobject_cast<KwDialogPanel*>(KwAppPR::Dialog("Saved", "", "", "", "", "", "TextWatermark", nullptr));
    ASSERT_EQ(ok->GetButtons().size(), 1);
    EXPECT_EQ(ok->GetButtons()[0]->width(), 144);
    // The icon pushes the title 52 to the right of the 21 it has without one.
    EXPECT_EQ(ok->GetTitleView()->x(), 73) << "after the icon";
    EXPECT_TRUE(ok->GetIconView());
}

TEST_F(KwMessageDialogTest, ALongMessageGrowsThenScrolls)
{
    const QString line = QStringLiteral("A line of the message that wraps at least once in the panel. ");
    auto* shortOne =
        qobject_cast<KwDialogPanel*>(KwAppPR::Dialog("Title", "Short.", "", "", "", "", "", nullptr));
    EXPECT_EQ(shortOne->GetMessageView()->height(), 49);
    // The message takes 49 of this height, which leaves 124 for the title, the button row and the
    // margins.
    EXPECT_EQ(shortOne->height(), 173);

    auto* longOne = qobject_cast<KwDialogPanel*>(
        KwAppPR::Dialog("Title", line.repeated(60), "", "", "", "", "", nullptr));
    const int height = longOne->GetMessageView()->height();
    EXPECT_EQ((height - 49) % 10, 0) << "grows in steps of 10";
    EXPECT_LE(height, 0.85 * 600);
    EXPECT_LE(longOne->height(), 600 - 6) << "the whole panel stays on the screen";
    // Shows that growth stopped at the screen limit and not earlier, since one more step would not
    // fit. With 124 around the message, a message of 469 gives a panel of 593, while 479 would
    // give 603, over the limit of 594.
    EXPECT_GT(longOne->height(), 600 - 6 - 10);
    EXPECT_EQ(longOne->GetMessageView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << "then scrolls";
    // The button row moves down by exactly what the message gained: a message of 469 puts it at
    // 529.
    EXPECT_EQ(longOne->GetButtons()[0]->y(), 109 + height - 49);
    KeepAppKitPicture(longOne->grab().toImage(), QStringLiteral("KwDialogPanel-long"));
}

TEST_F(KwMessageDialogTest, EventsOfATappedButtonComeOnceEach)
{
    QWidget* view = KwAppPR::Dialog("T", "M", "", "", "", "", "", Recorder());
    auto* panel = qobject_cast<KwDialogPanel*>(view);
    panel->GetButtons()[0]->click();
    // This click needs the panel object to be alive still, so closing must leave the deletion for
    // later. No second 3 or 4 may follow from it.
    panel->GetButtons()[0]->click(); // closes only once
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    // Without a slide the dialog stops being the current one within the click, but its hold on the
    // screen cover ends a little later, hence the wait before the usage is read.
    EXPECT_EQ(KwApp_GetMessageBoxView(), nullptr);
    QTest::qWait(130);
    EXPECT_EQ(KwApp_GetScreenCoverUsage(), 0);
}

TEST_F(KwMessageDialogTest, AnswersKeepTheDialogOpen)
{
    auto* panel =
        qobject_cast<KwDialogPanel*>(KwAppPR::Dialog("T", "M", "", "", "", "", "", Recorder({{4, true}})));
    panel->GetButtons()[0]->click();
    EXPECT_EQ(KwApp_GetMessageBoxView(), panel) << "true at the closing keeps it";
    EXPECT_EQ(events.back(), (std::pair<int, int>{4, 0}));

    events.clear();
    sounds.Finish();
    // Opening this dialog also replaces the one that was kept open above.
    panel =
        qobject_cast<KwDialogPanel*>(KwAppPR::Dialog("T", "M", "", "", "", "", "", Recorder({{3, true}})));
    // Counted after the opening, so that sounds made by the opening itself are left out.
    const size_t before = sounds.sounds.size();
    panel->GetButtons()[0]->click();
    EXPECT_EQ(events.back(), (std::pair<int, int>{3, 0})) << "true at the tap skips the closing";
    EXPECT_EQ(sounds.sounds.size(), before + 1) << "the tap sound only";
    EXPECT_EQ(KwApp_GetMessageBoxView(), panel);
}

TEST_F(KwMessageDialogTest, ANewDialogRemovesTheOldOneWithoutItsClosing)
{
    // The QPointer turns null when the widget is deleted, which is how the removal is seen without
    // touching a dead object.
    QPointer<QWidget> first = KwAppPR::Dialog("First", "", "", "", "", "", "", Recorder());
    // Drops the opening events of the first dialog. The second has no handler, so anything
    // recorded from here on would come from the first.
    events.clear();
    KwAppPR::Dialog("Second", "", "", "", "", "", "", nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(events.empty()) << "no closing event for the replaced dialog";
}

TEST_F(KwMessageDialogTest, TheStyleStaysForLaterDialogs)
{
    QWidget* sliding = KwAppPR::Dialog("A", "", "", "", "", "", "", Recorder({}, 1));
    // Lets the event loop start the slide. The fixture's clock has not moved yet, so the panel is
    // still at its starting place outside the left edge.
    QTest::qWait(10);
    EXPECT_LT(KwViewProps::Frame(sliding).x(), 0) << "slides in from the left";
    clock.Advance(0.3);
    EXPECT_NEAR(KwViewProps::Frame(sliding).x(), (800 - 356) / 2.0, 1);

    // This handler leaves the style untouched, so the 1 set by the dialog before it is still in
    // force.
    QWidget* next = KwAppPR::Dialog("B", "", "", "", "", "", "", [](Event&) { return false; });
    QTest::qWait(10);
    EXPECT_LT(KwViewProps::Frame(next).x(), 0) << "a handler that sets no style keeps the last one";
    clock.Advance(0.3);
    qobject_cast<KwDialogPanel*>(next)->GetButtons()[0]->click();
    // With a slide the dialog stays the current one until the clock has carried it out, unlike
    // style 0, where it is gone when the click returns.
    EXPECT_EQ(KwApp_GetMessageBoxView(), next) << "closing slides out first";
    QTest::qWait(10);
    clock.Advance(0.3);
    EXPECT_EQ(KwApp_GetMessageBoxView(), nullptr);
}

TEST_F(KwMessageDialogTest, TheKeyboardComesBackWhenTheDialogGoes)
{
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    auto* panel = qobject_cast<KwDialogPanel*>(KwAppPR::Dialog("T", "", "", "", "", "", "", nullptr));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_NE(enabledOrientationsMask0, 0u) << "the orientation is locked";
    panel->GetButtons()[0]->click();
    // Nothing is waited for: with no slide, the focus and the orientation are given back within
    // the click itself.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(enabledOrientationsMask0, 0u);
}

// A page to be registered by name and shown as a dialog. Its two controls carry the tags 7 and 2,
// unlike any index they could have, so a test can tell that the event's tag comes from the view.
class WarningPage : public KwPage
{
public:
    WarningPage()
    {
        resize(300, 200);
        // Straight quotes on purpose: resolving the page's texts turns them into angle quotes,
        // which shows that the step was run.
        auto* text = new QLabel(QStringLiteral("Repair \"now\""), this);
        text->setGeometry(10, 10, 280, 40);
        box = new QCheckBox(QStringLiteral("Never again"), this);
        box->setGeometry(10, 60, 200, 30);
        KwViewProps::SetTag(box, 7);
        button = new QPushButton(QStringLiteral("Repair"), this);
        button->setGeometry(10, 120, 100, 30);
        KwViewProps::SetTag(button, 2);
    }
    QCheckBox* box = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(KwMessageDialogTest, RegisteredPagesAsDialogs)
{
    KwApp_RegisterPage(QStringLiteral("WarningPage"), [] { return new WarningPage; });
    // A name that was not registered gives no dialog at all.
    EXPECT_EQ(KwAppPR::Dialog(QStringLiteral("NoSuchPage"), Recorder()), nullptr);
    auto* page = dynamic_cast<WarningPage*>(KwAppPR::Dialog(QStringLiteral("WarningPage"), Recorder()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QLabel*>()->text(), QString::fromUtf8("Repair \u00ABnow\u00BB"))
        << "texts are resolved";
    // A registered page has half of the free height above it, here 200, where the hand-built panel
    // has 0.3.
    EXPECT_NEAR(page->y(), (600 - 200) * 0.5, 1) << "centred";
    // The check box reports a tap, event 3, with its tag, but no closing follows.
    page->box->click();
    EXPECT_EQ(events.back(), (std::pair<int, int>{3, 7}));
    EXPECT_EQ(KwApp_GetMessageBoxView(), page) << "a switch never closes the dialog";
    page->button->click();
    EXPECT_EQ(events.back(), (std::pair<int, int>{4, 2})) << "the closing keeps the button's tag";
    EXPECT_EQ(KwApp_GetMessageBoxView(), nullptr);

    events.clear();
    QWidget* instead = KwAppPR::Dialog("T", "M", "", "", "", "", "", [this](Event& event) {
        events.push_back({event.event, event.tag});
        // Answering true to event 1 with a page name set makes that page take the place of the
        // panel. The recorder then sees nothing more, not even event 2.
        if (event.event != 1) return false;
        event.pageName = QStringLiteral("WarningPage");
        return true;
    });
    EXPECT_TRUE(dynamic_cast<WarningPage*>(instead)) << "the build event chose the registered page";
    EXPECT_EQ(events.size(), 1u) << "opened without the handler";
}

TEST_F(KwMessageDialogTest, TheAlertFormShowsUpToFourButtons)
{
    // Holds for one dialog: opening it puts the flag back, so it must be set again before each
    // alert.
    useOSDialoges = true;
    // The first button text is empty, yet four buttons are expected: an empty first text still
    // gives the cancel button at index 0.
    auto* alert = qobject_cast<KwAlertPage*>(
        KwAppPR::Dialog("Delete?", "Gone for good.", "", COMMON_STR_DELETE, "Later", "More", "", Recorder()));
    ASSERT_TRUE(alert);
    EXPECT_FALSE(useOSDialoges) << "back to the lasting choice";
    const QList<KwAlertButton>& buttons = alert->GetSpec().buttons;
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0].style, KwAlertButton::Style::Cancel);
    // The delete word is what makes a button destructive, whatever its place: here it is the
    // second, in the Escape test the first.
    EXPECT_EQ(buttons[1].style, KwAlertButton::Style::Destructive);
    EXPECT_EQ(buttons[2].style, KwAlertButton::Style::Default);
    alert->Pick(2);
    // The alert form reports neither event 2 nor event 4, just the build and the pick.
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 0}, {3, 2}}));
    EXPECT_EQ(KwApp_GetMessageBoxView(), nullptr);
}

// Escape answers button 1 when it is the cancel button; a destructive button 1 is never answered by Escape:
// the alert goes with no button chosen.
TEST_F(KwMessageDialogTest, EscapeNeverAnswersADestructiveButton)
{
    using Events = std::vector<std::pair<int, int>>;
    for (const QString& first : {QStringLiteral("Keep"), COMMON_STR_DELETE}) {
        events.clear();
        useOSDialoges = true;
        // Escape may delete the alert, so it is held by a QPointer.
        QPointer<KwAlertPage> alert = qobject_cast<KwAlertPage*>(
            KwAppPR::Dialog("Replace?", "The old one goes.", first, "Other", "", "", "", Recorder()));
        ASSERT_TRUE(alert) << qPrintable(first);
        QTest::keyClick(alert, Qt::Key_Escape);
        // With "Keep" Escape counts as a tap on index 0 and adds {3, 0}; with the delete word just
        // the build event remains. The alert has to be gone in both cases.
        const Events expected = first == COMMON_STR_DELETE ? Events{{1, 0}} : Events{{1, 0}, {3, 0}};
        EXPECT_EQ(events, expected) << qPrintable(first);
        EXPECT_EQ(KwApp_GetMessageBoxView(), nullptr) << qPrintable(first);
    }
}

} // namespace
