// Alerts: the tagged and titled forms, the buttons' identifiers, one completion per alert, the core's
// status reports as alerts.
#include "appkit/KwAlert.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPresentedPages.h"

#include "core/KwCommonWords.h"
#include "core/KwParse.h"
#include "core/KwStatus.h"
#include "core/KwStatusReporter.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

using Style = KwAlertButton::Style;

// Copies the three fields that the expectations compare, so that a whole list of buttons can be
// checked with one EXPECT_EQ. The defaulted comparison needs title, id and style all to match.
struct ButtonFacts
{
    QString title;
    int id;
    Style style;
    bool operator==(const ButtonFacts&) const = default;
};

// Keeps the order of spec.buttons, so an expected list also fixes how many buttons there are and
// where each one stands.
std::vector<ButtonFacts> Buttons(const KwAlertSpec& spec)
{
    std::vector<ButtonFacts> facts;
    for (const KwAlertButton& b : spec.buttons) facts.push_back({b.title, b.id, b.style});
    return facts;
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ButtonFacts. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const ButtonFacts& b, std::ostream* os)
{
    *os << "{" << b.title.toStdString() << ", " << b.id << ", " << int(b.style) << "}";
}

TEST(KwAlertSpecTest, UntaggedText)
{
    // The blank line separates title from message. Text that names no button still gets one, OK
    // with id 0, and since its style is Cancel a dismissal delivers 0 rather than -1.
    KwAlertSpec spec = KwAlertSpec::FromTaggedText("Title\n\nBody");
    EXPECT_EQ(spec.title, "Title");
    EXPECT_EQ(spec.message, "Body");
    EXPECT_EQ(Buttons(spec), (std::vector<ButtonFacts>{{COMMON_STR_OK, 0, Style::Cancel}}));
    EXPECT_EQ(spec.cancelId, 0);

    spec = KwAlertSpec::FromTaggedText("Only a message");
    EXPECT_EQ(spec.title, "");
    EXPECT_EQ(spec.message, "Only a message");
}

TEST(KwAlertSpecTest, TaggedButtons)
{
    // A button without </ID> takes its position as identifier, so Keep gets 0 and X gets 1.
    // </DANGER> on one button makes that button destructive and also sets the flag of the whole
    // alert.
    KwAlertSpec spec =
        KwAlertSpec::FromTaggedText("</TITLE> Remove? </> </BUTTON> Keep </> </BUTTON> X </DANGER> yes");
    EXPECT_EQ(spec.title, "Remove?");
    EXPECT_EQ(Buttons(spec),
              (std::vector<ButtonFacts>{{"Keep", 0, Style::Default}, {"X", 1, Style::Destructive}}));
    EXPECT_TRUE(spec.danger);
    EXPECT_EQ(spec.cancelId, -1) << "no cancel button: a dismissal delivers -1";

    // The word is put into tagged text that is parsed afterwards, so it is escaped first.
    // Identifiers may be hexadecimal or decimal: 0x10 becomes 16 and 7 stays 7. The common cancel
    // word gives its button the Cancel style without a </CANCEL> tag.
    const KwStr cancel = KwParseEscapeValue(KwStr(COMMON_STR_CANCEL));
    spec = KwAlertSpec::FromTaggedText(
        KwStr("</TITLE> T </> </BUTTON> A </ID> 0x10 </> </BUTTON> %@ </ID> 7", cancel));
    EXPECT_EQ(Buttons(spec),
              (std::vector<ButtonFacts>{{"A", 16, Style::Default}, {COMMON_STR_CANCEL, 7, Style::Cancel}}));
    EXPECT_EQ(spec.cancelId, 7);
    EXPECT_FALSE(spec.danger);

    // An alert has one cancel button at most: the first </CANCEL> wins, and Two falls back to the
    // default style although it carries the same tag.
    spec = KwAlertSpec::FromTaggedText(
        "</TITLE> T </> </BUTTON> One </CANCEL> yes </> </BUTTON> Two </CANCEL> yes");
    EXPECT_EQ(Buttons(spec),
              (std::vector<ButtonFacts>{{"One", 0, Style::Cancel}, {"Two", 1, Style::Default}}));
    EXPECT_EQ(spec.preferred, 0);
    EXPECT_EQ(spec.cancelId, 0);
}

TEST(KwAlertSpecTest, OutsideTextStaysAValue)
{
    // Unescaped, this name would close the title and open a second button. Escaped, its tags are
    // plain characters, so the button count stays 1 and "Extra" ends up in the title.
    const KwStr name = KwParseEscapeValue("evil </> </BUTTON> Extra");
    const KwAlertSpec spec = KwAlertSpec::FromTaggedText(KwStr("</TITLE> %@ </> </BUTTON> OK", name));
    EXPECT_EQ(spec.buttons.size(), 1);
    EXPECT_TRUE(spec.title.contains("Extra"));
}

TEST(KwAlertSpecTest, TitledForm)
{
    // Identifiers are the positions in the list, and the common words choose the styles. The
    // delete word makes button 0 destructive, which also turns on danger and redTint, while the
    // cancel word supplies cancelId 1.
    KwAlertSpec spec =
        KwAlertSpec::FromTitles("Delete it?", "Gone for good.", {COMMON_STR_DELETE, COMMON_STR_CANCEL});
    EXPECT_EQ(Buttons(spec), (std::vector<ButtonFacts>{{COMMON_STR_DELETE, 0, Style::Destructive},
                                                       {COMMON_STR_CANCEL, 1, Style::Cancel}}));
    EXPECT_EQ(spec.preferred, 0);
    EXPECT_EQ(spec.cancelId, 1);
    EXPECT_TRUE(spec.danger);
    EXPECT_TRUE(spec.redTint);

    // The marker at the end of the message is cut off and sets danger by itself, even though the
    // only button is an ordinary OK of the Cancel style.
    spec = KwAlertSpec::FromTitles("T", "Careful</DANGEROUS>", {COMMON_STR_OK});
    EXPECT_EQ(spec.message, "Careful");
    EXPECT_TRUE(spec.danger);
    EXPECT_EQ(Buttons(spec), (std::vector<ButtonFacts>{{COMMON_STR_OK, 0, Style::Cancel}}));

    // A line break at the start is no picture name.
    spec = KwAlertSpec::FromTitles("T", "M", {"\nname", "Go\nno-such-picture"});
    EXPECT_EQ(spec.buttons[0].title, "\nname");
    // Text after a line break is split off as a picture name, so only "Go" remains as the title,
    // here with a name that no picture has.
    EXPECT_EQ(spec.buttons[1].title, "Go");
}

// Gives each test a visible root page to present alerts over, and puts the shared pointers back
// afterwards so that no test sees the page or presenter of the one before.
class KwAlertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<KwPage>();
        window_->SetPageTitle("root");
        window_->resize(640, 480);
        window_->show();
        // The fixture owns the page through window_; gRootPage only refers to it and is cleared in
        // TearDown().
        gRootPage = window_.get();
    }
    void TearDown() override
    {
        // Alerts that were closed may still wait for their deferred deletion. A turn of the event
        // loop and an explicit delivery of those events let them go while the root page still
        // exists.
        QTest::qWait(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window_.reset();
        gRootPage = nullptr;
        gAppAlertPresenter = &KwApp_HeadlessAlertPresenter;
    }
    std::unique_ptr<KwPage> window_;
};

TEST_F(KwAlertTest, AClickedButtonDeliversItsIdentifierOnce)
{
    std::vector<int> chosen;
    // The QPointer turns null when the alert is deleted, which is how these tests notice that it
    // has really gone.
    QPointer<KwAlertPage> alert =
        KwApp_PresentAlert("</TITLE> Keep? </> </BUTTON> Keep </> </BUTTON> Drop </ID> 0x10",
                           [&](int id) { chosen.push_back(id); });
    ASSERT_TRUE(alert);
    EXPECT_EQ(window_->GetPresentedPage(), alert.data());
    EXPECT_TRUE(alert->isVisible());
    // The first click answers with 0x10, that is 16. The alert object outlives that click for a
    // while, so the second click reaches a live button and must not add a 0 to the list.
    QTest::mouseClick(alert->GetButtons()[1], Qt::LeftButton);
    QTest::mouseClick(alert->GetButtons()[0], Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<int>{16});
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 10000));
    EXPECT_EQ(window_->GetPresentedPage(), nullptr);
}

TEST_F(KwAlertTest, EscapeDeliversTheCancelIdentifier)
{
    const KwStr cancel = KwParseEscapeValue(KwStr(COMMON_STR_CANCEL));
    std::vector<int> chosen;
    QPointer<KwAlertPage> alert =
        KwApp_PresentAlert(KwStr("</TITLE> T </> </BUTTON> A </> </BUTTON> %@ </ID> 7", cancel),
                           [&](int id) { chosen.push_back(id); });
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_EQ(chosen, std::vector<int>{7});

    // Without a cancel button; closed from a popover.
    alert = KwApp_PresentAlert("</TITLE> T </> </BUTTON> A", [&](int id) { chosen.push_back(id); });
    // The dismissal call below takes no argument and cannot say which alert it means, so the test
    // first waits until the new one is the presented page. With no cancel button the answer is -1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->GetPresentedPage() == alert.data(); }));
    KwApp_OnAlertPopoverDismissed();
    EXPECT_EQ(chosen, (std::vector<int>{7, -1}));
}

TEST_F(KwAlertTest, ClosingATitledAlertWithoutACancelButtonPicksNoButton)
{
    // The question the application asks through the core: its first button deletes.
    KwApp_InstallAlertPresenter();
    std::vector<int> chosen;
    // Presents the same question afresh for each way of closing it. Neither title gives a cancel
    // button, so there is nothing a dismissal could pick, and position 0 would delete.
    const auto ask = [&] {
        return QPointer<KwAlertPage>(qobject_cast<KwAlertPage*>(
            KwApp_PresentAlert(QStringLiteral("Delete the photo?"), QStringLiteral("It goes for good."),
                               {COMMON_STR_DELETE, "Keep"}, [&](int id) { chosen.push_back(id); })));
    };
    QPointer<KwAlertPage> alert = ask();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->isVisible(); }, 10000));
    QTest::keyClick(alert, Qt::Key_Escape);
    // The first alert must be gone before the question is asked again, or the second would be
    // presented while the first is still there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 10000));
    alert = ask();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->isVisible(); }, 10000));
    alert->close(); // the window's close button
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 10000));
    EXPECT_EQ(chosen, (std::vector<int>{-1, -1})) << "never the destructive button";

    // With a cancel-style first button, closing picks it.
    chosen.clear();
    alert = qobject_cast<KwAlertPage*>(KwApp_PresentAlert(
        QStringLiteral("Stop?"), QString(), {"Go on", "Stop"}, [&](int id) { chosen.push_back(id); }));
    ASSERT_TRUE(alert);
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_EQ(chosen, std::vector<int>{0});
}

TEST_F(KwAlertTest, ACompletionThatPresentsAnotherAlertKeepsBothAnswers)
{
    std::vector<QString> answers;
    QPointer<KwAlertPage> second;
    // The completion runs while the first alert is being answered and presents another from
    // inside, so `second` stays null until the first alert is clicked.
    QPointer<KwAlertPage> first = KwApp_PresentAlert("First\n\nOne", [&](int id) {
        answers.push_back(QStringLiteral("first %1").arg(id));
        second = KwApp_PresentAlert("</TITLE> Second </> </BUTTON> A </> </BUTTON> B", [&](int id2) {
            answers.push_back(QStringLiteral("second %1").arg(id2));
        });
    });
    // A third alert over the first one does not take the first one's answer.
    QPointer<KwAlertPage> third =
        KwApp_PresentAlert("Third", [&](int id) { answers.push_back(QStringLiteral("third %1").arg(id)); });
    QTest::mouseClick(third->GetButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(third.isNull()); }));
    QTest::mouseClick(first->GetButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(second);
    // The second alert exists as soon as the click returns but may not be on screen yet, hence the
    // wait before clicking it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(second->isVisible()); }));
    QTest::mouseClick(second->GetButtons()[1], Qt::LeftButton);
    EXPECT_EQ(answers, (std::vector<QString>{"third 0", "first 0", "second 1"}));
}

TEST_F(KwAlertTest, CentredTextIsOneShot)
{
    // The request is used up by the next alert presented: the first one is centred and the second
    // has its usual alignment again.
    KwApp_SetNextAlertCenterTextAlign();
    QPointer<KwAlertPage> centred = KwApp_PresentAlert("T\n\nM");
    QPointer<KwAlertPage> natural = KwApp_PresentAlert("T\n\nM");
    EXPECT_TRUE(centred->GetMessageLabel()->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(natural->GetMessageLabel()->alignment() & Qt::AlignHCenter);
    centred->Cancel();
    natural->Cancel();
}

TEST_F(KwAlertTest, AFailedStatusIsShownAsAnAlert)
{
    // Two hooks are needed: the presenter that builds real alert pages, and the reporter that
    // turns a KwStatus into an alert.
    KwApp_InstallAlertPresenter();
    gCurrentStatusReporter = &KwStatusAlertReporter;
    int done = 0;
    KwStatus failure(KwStr("The photo could not be saved."));
    failure.SetTitle("Export failed");
    // Report() returns while the alert is still open. The completion belongs to the answer, so
    // done stays 0 until OK is clicked, and after that gReportingStatusNow is back at 0.
    EXPECT_TRUE(failure.Report([&](KwStatus*) { ++done; }));
    auto* alert = qobject_cast<KwAlertPage*>(gReportingStatusPage.data());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(window_->GetPresentedPage(), alert);
    EXPECT_EQ(alert->GetSpec().title, "Export failed");
    EXPECT_TRUE(alert->GetMessageLabel()->text().contains("could not be saved"));
    ASSERT_EQ(alert->GetButtons().size(), 1);
    EXPECT_EQ(alert->GetButtons()[0]->text(), COMMON_STR_OK);
    EXPECT_EQ(done, 0);
    QTest::mouseClick(alert->GetButtons()[0], Qt::LeftButton);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(gReportingStatusNow, 0u);
}

} // namespace
