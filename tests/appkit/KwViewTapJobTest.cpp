/*
 * Checks the job that runs a callback when its view is pressed, and the ready-made variant that
 * scrolls a list to its top or bottom. A job sees presses on its view through an event filter,
 * decides from the position and the controls there whether to act, and then calls back. The first
 * fixture uses a plain widget marked as a navigation bar and calls the job directly or sends it
 * events; the second uses a real navigation stack and clicks through the window. In both, a fake
 * page fact names the top page, which calls with null arguments fall back on.
 */
#include "AnimationTestFixture.h"

#include "appkit/KwAppPageFacts.h"
#include "appkit/KwBarHelpers.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPresentedPages.h"
#include "appkit/KwViewTapJob.h"
#include "support/FakePageFacts.h"

#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

namespace {

// Sends the event straight to the given widget, so Qt does not look for a child under the point.
// The filter runs before this returns, and the caller can check the effect at once.
void Press(QWidget* view, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
}

// A window with a 400-point navigation bar above a long list.
class TapJobTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        window->resize(400, 300);
        bar = Child({0, 0, 400, 44});
        // This property makes the plain widget count as a navigation bar, and so brings in the
        // rule that only its middle acts.
        bar->setProperty("kwNavigationBar", true);
        list = new QListWidget(window.get());
        list->setGeometry(0, 44, 400, 200);
        // Scroll values then count pixels and not rows, which the small distances in the scroller
        // test depend on.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (int i = 0; i < 200; ++i) list->addItem(QStringLiteral("Row %1").arg(i));
        window->show();
        FakePageFacts facts;
        // The fact captures the fixture, so TearDown must put the defaults back before the window
        // is destroyed.
        facts.topPage = [this] { return window.get(); };
        FakePageFacts::Install(facts);
    }
    void TearDown() override
    {
        KwAppPageFacts::InstallDefaults();
        AnimationTest::TearDown();
    }

    // Buttons are children of the bar. Whether clicked has a receiver is a choice of its own,
    // because the job looks at that as well as at the enabled state.
    QPushButton* Button(int x, bool enabled, bool connected)
    {
        auto* button = new QPushButton(QStringLiteral("B"), bar);
        button->setGeometry(x, 4, 40, 36);
        button->setEnabled(enabled);
        if (connected) QObject::connect(button, &QPushButton::clicked, button, [] {});
        button->show();
        return button;
    }

    QWidget* bar = nullptr;
    QListWidget* list = nullptr;
    int runs = 0;
};

} // namespace

TEST_F(TapJobTest, OnlyTheMiddleOfANavigationBarActs)
{
    KwViewTapJob* job = KwViewTapJob::New(bar, [this](QWidget* view) {
        EXPECT_EQ(view, bar);
        ++runs;
    });
    // The bar is 400 wide with its centre at 200, and the acting part reaches 60 to either side,
    // ends included: 140 acts and 139 does not. The count of 1 below shows that the refused taps
    // ran nothing.
    EXPECT_FALSE(job->OnTapGesture({200 - 61, 20}));
    EXPECT_FALSE(job->OnTapGesture({200 + 61, 20}));
    EXPECT_TRUE(job->OnTapGesture({200 - 60, 20}));
    EXPECT_EQ(runs, 1);
    // A real press reaches the job through its event filter.
    Press(bar, {200, 20});
    EXPECT_EQ(runs, 2);
    // Any other view acts everywhere.
    KwViewTapJob* plain = KwViewTapJob::New(list->viewport(), [this](QWidget*) { ++runs; });
    EXPECT_TRUE(plain->OnTapGesture({5, 5}));
}

TEST_F(TapJobTest, PressesOnBarButtonsAreLeftToThem)
{
    KwViewTapJob* job = KwViewTapJob::New(bar, [this](QWidget*) { ++runs; });
    struct Case
    {
        const char* name;
        int x;
        bool enabled, connected, runs;
    };
    // The button spans x 180 to 219, so the tap at 200 lands on it in each case. Only an enabled
    // button with a receiver keeps the tap; otherwise the job runs.
    const Case cases[] = {
        {"enabled with a receiver", 180, true, true, false},
        {"disabled with a receiver in the middle", 180, false, true, true},
        {"without a receiver", 180, true, false, true},
    };
    for (const Case& c : cases) {
        QPushButton* button = Button(c.x, c.enabled, c.connected);
        runs = 0;
        EXPECT_EQ(job->OnTapGesture({200, 20}), c.runs) << c.name;
        EXPECT_EQ(runs, c.runs ? 1 : 0) << c.name;
        // The button must go before the next case, or two would lie under the same point.
        delete button;
    }
    // A disabled button at the bar's far left is still a bar button (the press there is outside the
    // acting middle anyway; the rule itself is what counts).
    QPushButton* left = Button(10, false, true);
    EXPECT_TRUE(IsTappedBarButton(left));
    delete left;
    // A tool button showing an action is a bar button item.
    auto* tool = new QToolButton(bar);
    // Nothing is connected to the button's own clicked signal here; having a default action is
    // enough to make it keep the press.
    tool->setDefaultAction(new QAction(QStringLiteral("Go"), tool));
    tool->setGeometry(180, 4, 40, 36);
    tool->show();
    EXPECT_FALSE(job->OnTapGesture({200, 20}));
    // A hidden control does not take the press.
    tool->hide();
    EXPECT_TRUE(job->OnTapGesture({200, 20}));
}

TEST_F(TapJobTest, TheScrollerScrollsToTheTopOrBottom)
{
    QScrollBar* scroll = list->verticalScrollBar();
    const int bottom = scroll->maximum();
    // The list must be long enough for the starting values 50 and 100 to lie clear of both ends.
    ASSERT_GT(bottom, 200);
    struct Case
    {
        int direction, from, to;
    };
    // Direction -1 goes to the top unless the list is already there: from 5 it goes to the bottom,
    // from 9 still to the top. Direction 1 goes to the bottom unless the list is within a few
    // pixels of it, and 8 away still counts as there.
    const Case cases[] = {
        {-1, 5, bottom}, {-1, 100, 0}, {-1, 9, 0}, {1, bottom - 5, 0}, {1, bottom - 8, 0}, {1, 50, bottom},
    };
    for (const Case& c : cases) {
        // Assigning again in each round replaces the bar's job, so only the current direction
        // answers the tap.
        KwViewTapJob* job = KwApp_AssignViewTapScrollJob(nullptr, nullptr, c.direction); // the top page's
        ASSERT_TRUE(job);
        EXPECT_EQ(job->GetTapView(), bar);
        scroll->setValue(c.from);
        EXPECT_TRUE(job->OnTapGesture({200, 20}));
        // It scrolls there, it does not jump: part of the way at first, there when the scroll ends.
        clock.Advance(0.12);
        EXPECT_NE(scroll->value(), c.to) << c.direction << " from " << c.from;
        EXPECT_NE(scroll->value(), c.from) << c.direction << " from " << c.from;
        clock.Advance(0.4);
        EXPECT_EQ(scroll->value(), c.to) << c.direction << " from " << c.from;
    }
}

TEST_F(TapJobTest, AViewHoldsOneJob)
{
    // The guarded pointer turns null when the job is destroyed. It is checked without flushing
    // events, so the second New must delete the first job at once.
    QPointer<KwViewTapJob> first = KwViewTapJob::New(bar, [this](QWidget*) { runs += 1; });
    QPointer<KwViewTapJob> second = KwViewTapJob::New(bar, [this](QWidget*) { runs += 10; });
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(KwViewTapJob::Find(bar), second.data());
    Press(bar, {200, 20});
    // The different steps show which job ran: 10 is the second alone, while 11 would mean that the
    // first still listened.
    EXPECT_EQ(runs, 10);
    KwApp_ResignViewTapJobs(nullptr); // the top page's navigation bar
    EXPECT_TRUE(second.isNull());
    Press(bar, {200, 20});
    EXPECT_EQ(runs, 10);
}

// The page's table under a real navigation stack: the stack's bar lies outside the page.
class StackTapTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        nav = std::make_unique<KwNavPage>();
        nav->resize(400, 300);
        page = new KwPage;
        page->SetPageTitle(QStringLiteral("Photos"));
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        list = new QListWidget(page);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (int i = 0; i < 200; ++i) list->addItem(QStringLiteral("Photo %1").arg(i));
        column->addWidget(list);
        // Pushing without animation puts the page and its bar in place before the window is shown.
        nav->PushPage(page, false);
        nav->show();
        // The clicks go to the native window, so it has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
        gRootPage = nav.get();
        FakePageFacts facts; // as the application's start-up installs them
        facts.topPage = [] { return static_cast<QWidget*>(KwApp_GetTopPage()); };
        FakePageFacts::Install(facts);
    }
    void TearDown() override
    {
        KwAppPageFacts::InstallDefaults();
        // The global pointer is cleared while the stack still exists, so it is not left pointing
        // at a destroyed page.
        gRootPage = nullptr;
        // An animation still running on the stack is ended before the stack is destroyed.
        KwViewAnimation::Cancel(nav.get(), nullptr); // the bar's bounce
        nav.reset();
        AnimationTest::TearDown();
    }
    // A click where the window shows the point of the bar, as the user makes it.
    void ClickBar(QPoint at)
    {
        QWidget* bar = KwApp_GetNavBar(page);
        // The click goes to the window, so Qt itself finds the widget under the point. That also
        // proves that nothing lies over the bar, which Press would not notice.
        QTest::mouseClick(nav->windowHandle(), Qt::LeftButton, {}, bar->mapTo(nav.get(), at));
    }
    std::unique_ptr<KwNavPage> nav;
    KwPage* page = nullptr;
    QListWidget* list = nullptr;
};

TEST_F(StackTapTest, ATapOnTheMiddleOfTheStacksBarScrollsTheTopPagesTable)
{
    KwViewTapJob* job = KwApp_AssignViewTapScrollJob(nullptr, nullptr, -1);
    ASSERT_TRUE(job);
    QWidget* bar = KwApp_GetNavBar(page);
    ASSERT_TRUE(bar);
    EXPECT_EQ(job->GetTapView(), bar);
    QScrollBar* scroll = list->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 100);
    const QPoint middle = bar->rect().center();

    scroll->setValue(100);
    ClickBar(middle);
    // Half a second is enough for the whole scroll, so the value read next is the final one.
    clock.Advance(0.5);
    EXPECT_EQ(scroll->value(), 0) << "to the top";
    ClickBar(middle);
    clock.Advance(0.5);
    EXPECT_EQ(scroll->value(), scroll->maximum()) << "at the top: to the bottom";
    // One point beyond the 60 that act. The list is at the bottom, so a tap that did act would
    // send it to the top, and an unchanged value proves the refusal.
    ClickBar(middle - QPoint(61, 0));
    clock.Advance(0.5);
    EXPECT_EQ(scroll->value(), scroll->maximum()) << "outside the middle of the bar";

    KwApp_ResignViewTapJobs(nullptr);
    EXPECT_EQ(KwViewTapJob::Find(bar), nullptr);
    ClickBar(middle);
    // After the job is resigned the list stays at the bottom, where a job still listening would
    // have scrolled it to 0.
    EXPECT_EQ(scroll->value(), scroll->maximum());
}
