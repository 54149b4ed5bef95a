// The menu switch and the press-and-hold tracker.
#include "widgets/KwUIMenuSwitch.h"
#include "widgets/KwUILiveControls.h"

#include "appkit/KwAppAnimation.h"
#include "core/KwCommonWords.h"
#include "support/FakeSoundPlayer.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "WaitFor.h"

namespace {

// Stores the event codes in order and ignores the widget. In the expected lists 0 is begin, 1
// open, 2 fire, 3 close and 4 end.
class EventRecorder : public KwUILiveControls::Delegate
{
public:
    void OnTrackLiveControl(QWidget*, int event) override { events.push_back(event); }
    std::vector<int> events;
};

// Holds a switch of five items, with a recorder listening to the press tracker. The tracker's
// delegate and delays are static, so whatever a test changes there must be put back.
class KwUIMenuSwitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        menu_.reset(KwUIMenuSwitch::NewWithItems({"JPEG", "PNG", "HEIC", "TIFF", "WEBP"}));
        menu_->resize(200, 30);
        menu_->show();
        KwUILiveControls::BecomeDelegate(&recorder_);
    }
    void TearDown() override
    {
        // The recorder dies with the fixture, so the tracker must let go of it first.
        KwUILiveControls::ResignDelegate();
        KwUILiveControls::SetOpenDelay(0.54);
        KwUILiveControls::SetFireDelay(0.32);
        KwApp_CancelViewAnimation(menu_.get(), nullptr); // the winks of the steps
        menu_.reset();
        QTest::qWait(120); // lets the 0.1 s clearing step of the last press run
    }
    // The switch is 200 wide and 30 high. These points lie on the left arrow, the middle and the
    // right arrow, at half height.
    QPoint Left() const { return QPoint(10, 15); }
    QPoint Middle() const { return QPoint(100, 15); }
    QPoint Right() const { return QPoint(190, 15); }
    void Tap(QPoint point) { QTest::mouseClick(menu_.get(), Qt::LeftButton, {}, point); }

    // Declared first, so it is built before the switch and destroyed after it.
    FakeSoundPlayer player_;
    EventRecorder recorder_;
    std::unique_ptr<KwUIMenuSwitch> menu_;
};

TEST_F(KwUIMenuSwitchTest, ItemsWrapRoundAndClampToNewLists)
{
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 0);
    EXPECT_EQ(menu_->GetSelectedMenuItemTitle(), "JPEG");
    QSignalSpy changed(menu_.get(), &KwUIMenuSwitch::valueChanged);
    menu_->SelectMenuItem(4);
    EXPECT_EQ(changed.count(), 0) << "a choice made in code sends no action";
    // Item 4 is the last of five, so a step to the right wraps to 0. The step to the left then
    // wraps back from 0 to 4.
    Tap(Right());
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 0);
    EXPECT_EQ(changed.count(), 1);
    Tap(Left());
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 4);
    EXPECT_EQ(menu_->GetSelectedMenuItemTitle(), "WEBP");

    // An equal list changes nothing: the call returns false and the selection stays.
    EXPECT_FALSE(menu_->InitMenuItems({"JPEG", "PNG", "HEIC", "TIFF", "WEBP"}));
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 4);
    // Index 4 does not exist in a list of three, so it is clamped to the last one, 2.
    EXPECT_TRUE(menu_->InitMenuItems({"A", "B", "C"}));
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 2);
    // An index past the end yields an empty title instead of failing.
    EXPECT_EQ(menu_->GetMenuItemTitle(3), QString());
    // With no items the index is -1 and the title is the common text for a missing value.
    EXPECT_TRUE(menu_->InitMenuItems({}));
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), -1);
    EXPECT_EQ(menu_->GetSelectedMenuItemTitle(), COMMON_STR_NA);
    EXPECT_FALSE(menu_->InitMenuItems({}));

    menu_->InitMenuItems({"A", "B", "C"});
    // With an index of -1 the item is looked up by its title.
    EXPECT_TRUE(menu_->SelectMenuItem(-1, QStringLiteral("C")));
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 2);
}

TEST_F(KwUIMenuSwitchTest, UpdateLinksThePageValueBothWays)
{
    // The first Update() carries the value into the switch. After the user has stepped, the next
    // one carries the selection back into the value. The result tells whether either side changed.
    int32_t value = 3;
    EXPECT_TRUE(menu_->Update(&value));
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 3);
    // Set in code to 2, then stepped left to 1, while the page value is still 3. The user's choice
    // must win, so Update() writes 1 and does not put the switch back to 3.
    menu_->SelectMenuItem(2);
    QTest::mousePress(menu_.get(), Qt::LeftButton, {}, Left());
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 1) << "an arrow steps at the press";
    EXPECT_TRUE(menu_->Update(&value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(menu_->Update(&value));
    // The arrow has already stepped at the press, so the release must not step again.
    QTest::mouseRelease(menu_.get(), Qt::LeftButton, {}, Left());
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 1);
}

TEST_F(KwUIMenuSwitchTest, MiddleTapStepsOnceAtTheRelease)
{
    QSignalSpy changed(menu_.get(), &KwUIMenuSwitch::valueChanged);
    QTest::mousePress(menu_.get(), Qt::LeftButton, {}, Middle());
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 0);
    // The release comes after 100 ms, well short of the open delay of 0.54 s. That is why neither
    // open (1) nor close (3) is recorded.
    QTest::mouseRelease(menu_.get(), Qt::LeftButton, {}, Middle(), 100);
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(recorder_.events, (std::vector<int>{0, 2, 4})) << "begin, fire, end";
    EXPECT_FALSE(menu_->IsTracking());
    // Once the press has ended, the tracker still remembers that this widget was the one pressed.
    EXPECT_TRUE(KwUILiveControls::GotTracked(menu_.get()));
}

TEST_F(KwUIMenuSwitchTest, DraggingDownGivesThePressUp)
{
    QSignalSpy changed(menu_.get(), &KwUIMenuSwitch::valueChanged);
    QTest::mousePress(menu_.get(), Qt::LeftButton, {}, Middle());
    QTest::mouseMove(menu_.get(), Middle() + QPoint(1, 1));
    // Six points further down than the last move and not at all sideways, which ends the press
    // before the release.
    QTest::mouseMove(menu_.get(), Middle() + QPoint(1, 7));
    QTest::mouseRelease(menu_.get(), Qt::LeftButton, {}, Middle() + QPoint(1, 7));
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 0) << "no step on release";
    EXPECT_FALSE(menu_->IsTracking());

    // A sideways drag keeps the press.
    QTest::mousePress(menu_.get(), Qt::LeftButton, {}, Middle());
    QTest::mouseMove(menu_.get(), Middle() + QPoint(1, 0));
    // Eight points sideways against two down. The press goes on, and the release steps from 0 to
    // 1.
    QTest::mouseMove(menu_.get(), Middle() + QPoint(9, 2));
    QTest::mouseRelease(menu_.get(), Qt::LeftButton, {}, Middle() + QPoint(9, 2));
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 1);
}

TEST_F(KwUIMenuSwitchTest, HeldMiddleFiresWithoutStepping)
{
    // Short delays let the hold open and fire within a few hundredths of a second of real time.
    KwUILiveControls::SetOpenDelay(0.02);
    KwUILiveControls::SetFireDelay(0.02);
    QSignalSpy changed(menu_.get(), &KwUIMenuSwitch::valueChanged);
    QTest::mousePress(menu_.get(), Qt::LeftButton, {}, Middle());
    EXPECT_TRUE(WaitFor([&] { return changed.count() >= 2; }));
    EXPECT_TRUE(KwUILiveControls::IsHighlighted(menu_.get()));
    EXPECT_EQ(changed.count(), 2) << "once for the re-selection, once for the fire";
    QTest::mouseRelease(menu_.get(), Qt::LeftButton, {}, Middle());
    EXPECT_EQ(menu_->GetSelectedMenuItemIndex(), 0) << "the release steps no further";
    EXPECT_EQ(changed.count(), 2);
    // Both fires come before the close, because the press was still held. A press let go before
    // its fire closes first and fires after.
    EXPECT_EQ(recorder_.events, (std::vector<int>{0, 1, 2, 2, 3, 4}));
    EXPECT_FALSE(KwUILiveControls::IsHighlighted(menu_.get()));
}

TEST(KwUILiveControlsTest, EventOrdersAndReplacedPresses)
{
    EventRecorder recorder;
    KwUILiveControls::BecomeDelegate(&recorder);
    KwUILiveControls::SetOpenDelay(0.01);
    // Thirty seconds cannot pass during the test, so the fire can come only from EndTracking().
    KwUILiveControls::SetFireDelay(30);
    QWidget first, second;

    KwUILiveControls::BeginTracking(&first);
    EXPECT_TRUE(WaitFor([&] { return recorder.events.size() == 2; }));
    KwUILiveControls::EndTracking();
    // An opened press that is released early still fires: EndTracking() closes, fires and ends, in
    // that order.
    EXPECT_EQ(recorder.events, (std::vector<int>{0, 1, 3, 2, 4})) << "released after open, before fire";

    recorder.events.clear();
    int fired = 0;
    KwUILiveControls::SetFireDelay(0.01);
    KwUILiveControls::BeginTracking(&first, [&] { ++fired; });
    // Begins while the first press is still waiting to open. The first gets no end event, so the
    // list starts with two zeros.
    KwUILiveControls::BeginTracking(&second);
    EXPECT_TRUE(KwUILiveControls::IsTracking(&second));
    EXPECT_TRUE(WaitFor([&] { return recorder.events.size() == 4; }));
    // Five times the delay of 0.01 s, enough for a leftover step of the first press to show
    // itself.
    QTest::qWait(50);
    EXPECT_EQ(fired, 0) << "the replaced press's steps do nothing";
    KwUILiveControls::EndTracking();
    EXPECT_EQ(recorder.events, (std::vector<int>{0, 0, 1, 2, 3, 4}));
    EXPECT_FALSE(KwUILiveControls::IsTracking());

    // The recorder is a local variable and there is no fixture here, so the test itself undoes its
    // changes to the tracker.
    KwUILiveControls::ResignDelegate();
    KwUILiveControls::SetOpenDelay(0.54);
    KwUILiveControls::SetFireDelay(0.32);
    // Waits while both widgets still exist, so the last delayed step of the press does not run
    // after they are gone.
    QTest::qWait(120);
}

} // namespace
