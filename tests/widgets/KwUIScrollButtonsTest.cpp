// Scroll buttons: accelerating holds, coasting, page steps and the enabled states.
#include "widgets/KwUIScrollButtons.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "WaitFor.h"
#include "support/InterfaceGlobals.h"
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

namespace {

// Drives a pair of tool buttons that scroll an area, with presses and releases made by direct
// calls. A test either steps the motion itself with Tick or lets the event loop finish a page
// step, then reads the speed and the scroll bar. Time comes from the number below: how far a test
// moves it between press and release decides whether the release ends a hold or counts as a quick
// tap. Nothing sets it back between tests, so only differences matter.
double gScrollNow = 100;
double ScrollFakeClock()
{
    return gScrollNow;
}

class KwUIScrollButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 400);
        area_ = new QScrollArea(window_.get());
        area_->setGeometry(0, 0, 300, 300);
        area_->setFrameShape(QFrame::NoFrame);
        content_ = new QWidget;
        // Content of 3000 in a frameless view of 300 leaves 2700 to scroll. The width of 280
        // leaves 20 for the vertical bar; a horizontal bar would shorten the page height that the
        // tests count on.
        content_->resize(280, 3000);
        area_->setWidget(content_);
        up_ = new QToolButton(window_.get());
        down_ = new QToolButton(window_.get());
        up_->move(320, 10);
        down_->move(320, 50);
        window_->show();
        globals_.SetClock(&ScrollFakeClock);
        buttons_ = std::make_unique<KwUIScrollButtons>(area_, up_, down_);
    }
    void TearDown() override
    {
        // The buttons were given raw pointers to widgets that the window owns, so they must go
        // before it.
        buttons_.reset();
        window_.reset();
    }
    double Y() const { return area_->verticalScrollBar()->value(); }
    InterfaceGlobals globals_;
    std::unique_ptr<QWidget> window_;
    QScrollArea* area_ = nullptr;
    QWidget* content_ = nullptr;
    QToolButton *up_ = nullptr, *down_ = nullptr;
    std::unique_ptr<KwUIScrollButtons> buttons_;
};

TEST_F(KwUIScrollButtonsTest, HoldingAcceleratesAndReleasingCoasts)
{
    buttons_->OnTouchDown(down_);
    // Each tick multiplies the speed by 1.35: 5.4 * 1.35 = 7.29, then 9.8415. At that rate the
    // 12th tick reaches the cap of 180, well within the 19 made here.
    const float held[] = {5.4f, 7.29f, 9.8415f, 13.286f};
    EXPECT_NEAR(buttons_->GetSpeed(), held[0], 1e-3);
    for (int i = 1; i < 4; ++i) {
        buttons_->Tick();
        EXPECT_NEAR(buttons_->GetSpeed(), held[i], 1e-2);
    }
    for (int i = 4; i < 20; ++i) buttons_->Tick();
    EXPECT_FLOAT_EQ(buttons_->GetSpeed(), 180) << "capped";
    const double before = Y();
    // Makes the press a hold; with no time passed the release would be a quick tap.
    gScrollNow += 2;
    buttons_->OnTouchUp(down_);
    EXPECT_TRUE(buttons_->IsCoasting());
    // The release already slows and scrolls once: 180 * 0.61 = 109.8, which is also the distance
    // checked next.
    EXPECT_NEAR(buttons_->GetSpeed(), 109.8, 0.01);
    EXPECT_NEAR(Y() - before, 110, 1);
    // Every further tick keeps 0.61 of the speed. After 2.105 would come 1.284, which is cut to 0.
    const double coasting[] = {66.978, 40.857, 24.923, 15.203, 9.274, 5.657, 3.451, 2.105, 0};
    for (double expected : coasting) {
        buttons_->Tick();
        EXPECT_NEAR(buttons_->GetSpeed(), expected, 0.01);
    }
}

TEST_F(KwUIScrollButtonsTest, QuickTapStepsAPageAndASecondJumpsToTheEnd)
{
    buttons_->OnTouchDown(down_);
    gScrollNow += 0.1;
    buttons_->OnTouchUp(down_);
    EXPECT_TRUE(buttons_->IsBusyScrolling());
    EXPECT_EQ(buttons_->GetSpeed(), 0);
    buttons_->OnTouchDown(down_);
    EXPECT_EQ(buttons_->GetSpeed(), 0) << "a press during a page step does nothing";
    gScrollNow += 0.1;
    // The page step is still running at this release, which is what turns the tap into a jump.
    buttons_->OnTouchUp(down_);
    EXPECT_TRUE(WaitFor([&] { return !buttons_->IsBusyScrolling(); }));
    EXPECT_EQ(Y(), buttons_->GetBottomY()) << "the second quick tap jumps to the bottom";
    EXPECT_FALSE(buttons_->IsBusyScrolling());
    EXPECT_FALSE(down_->isEnabled());
    EXPECT_TRUE(up_->isEnabled());

    buttons_->ScrollToTop(false);
    buttons_->OnTouchDown(down_);
    gScrollNow += 0.1;
    buttons_->OnTouchUp(down_);
    EXPECT_TRUE(WaitFor([&] { return !buttons_->IsBusyScrolling(); }));
    // The press scrolls by 5.4, read as 5 from the integer bar; the page adds 300 - 64 = 236, so
    // about 241.
    EXPECT_NEAR(Y(), 5 + 300 - 64, 1) << "the tick at the press, then one page less the gap";
}

TEST_F(KwUIScrollButtonsTest, ButtonsFollowWhatThereIsToScrollTo)
{
    buttons_->Update();
    EXPECT_FALSE(up_->isEnabled());
    EXPECT_TRUE(down_->isEnabled());
    // Targets are clamped to the range: -50 gives 0 and 1e9 gives 2700.
    buttons_->ScrollTo(-50, false);
    EXPECT_EQ(Y(), 0);
    buttons_->ScrollTo(1e9, false);
    EXPECT_EQ(Y(), buttons_->GetBottomY());
    content_->resize(280, 100);
    QTest::qWait(10);
    buttons_->Update();
    EXPECT_FALSE(up_->isEnabled());
    EXPECT_FALSE(down_->isEnabled());

    // Going away, the buttons leave the scroll area alone.
    buttons_.reset();
    area_->verticalScrollBar()->setValue(0);
}

} // namespace
