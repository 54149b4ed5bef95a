// The progress wheel over the top page and the busy wheel inside a view.
#include "AnimationTestFixture.h"

#include "appkit/KwActivityIndicator.h"
#include "appkit/KwAppLayers.h"
#include "appkit/KwPage.h"
#include "appkit/KwProgressWheel.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewTree.h"

#include "support/FakeSoundPlayer.h"

#include <QtTest/QTest>

namespace {

// Runs on a simulated clock: delays and fades pass when a test advances `clock`, not in real time.
// The shown 400x300 page becomes the root page, on which the progress wheel is placed.
class KwProgressWheelTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        root = std::make_unique<KwPage>();
        root->resize(400, 300);
        root->show();
        gRootPage = root.get();
    }
    void TearDown() override
    {
        // The request is withdrawn and the page's animations are cancelled before the wheel and
        // then its parent page are deleted, so nothing left over from one test acts in the next.
        // Deleting a null wheel does nothing.
        progressWheelIsWanted = false;
        KwApp_CancelViewAnimation(root.get(), nullptr);
        delete progressWheel.data();
        gRootPage = nullptr;
        root.reset();
        AnimationTest::TearDown();
    }
    // Moves the clock past the wheel's delays, then the animations to their end.
    void Wait(int ms, double animationSeconds = 0.5)
    {
        // Two steps, because an animation started by the first needs clock time of its own:
        // Wait(350) gives 0.35 s to the delay and then 0.5 s to the fade.
        clock.Advance(ms / 1000.0);
        clock.Advance(animationSeconds);
        // No event loop runs here, so deletions requested with deleteLater() have to be delivered
        // by hand before a test can see them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<KwPage> root;
    FakeSoundPlayer sounds;
};

} // namespace

TEST_F(KwProgressWheelTest, HideBeforeTheDelayShowsNothing)
{
    KwApp_ShowProgressWheel(-1);
    EXPECT_TRUE(progressWheelIsWanted);
    // With -1 the call only notes that a wheel is wanted; with 0, as in the next test, the wheel
    // exists when the call returns.
    EXPECT_EQ(progressWheel, nullptr);
    KwApp_HideProgressWheel(-1);
    Wait(350);
    EXPECT_EQ(progressWheel, nullptr);
    EXPECT_FALSE(progressWheelIsWanted);
}

TEST_F(KwProgressWheelTest, ShowAtOnceRefuseASecondShowThenFadeOut)
{
    KwApp_ShowProgressWheel(0);
    // The guarded pointer turns null when the widget is destroyed, so the checks below can tell a
    // deleted wheel from one that was merely forgotten.
    QPointer<KwActivityIndicator> wheel = progressWheel;
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->parentWidget(), root.get());
    clock.Advance(0.3);
    // The size is 37 + 2 * 12 = 61, and the position (400 - 61) / 2 = 169.5 and (300 - 61) / 2 =
    // 119.5.
    EXPECT_EQ(KwViewProps::Frame(wheel), QRectF(169.5, 119.5, 61, 61)); // grown by 12 a side, centred
    EXPECT_TRUE(wheel->IsAnimating());
    EXPECT_FLOAT_EQ(KwApp_GetViewLayer(wheel)->GetCornerRadius(), 12);
    EXPECT_FLOAT_EQ(KwApp_GetViewLayer(wheel)->GetShadowRadius(), 4);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(wheel), 1);

    KwApp_ShowProgressWheel(0);
    // Exactly one sound: the first show was silent and the refused one played it.
    EXPECT_EQ(sounds.sounds, std::vector<double>{1053});
    EXPECT_TRUE(KwApp_DoesViewAnimate(wheel, nullptr)); // the shake
    EXPECT_EQ(progressWheel, wheel);

    KwApp_HideProgressWheel(-1);
    EXPECT_NE(wheel, nullptr);
    Wait(350);
    EXPECT_EQ(wheel, nullptr);
    EXPECT_EQ(progressWheel, nullptr);

    // Wanted again before the fade: the wheel stays.
    KwApp_ShowProgressWheel(0);
    wheel = progressWheel;
    KwApp_HideProgressWheel(-1);
    KwApp_ShowProgressWheel(0);
    // The same wait destroyed the wheel above, so its survival here shows that the second show
    // called off the pending hide.
    Wait(350);
    EXPECT_EQ(progressWheel, wheel);
    EXPECT_NE(wheel, nullptr);
}

TEST_F(KwProgressWheelTest, BusyWheelInAView)
{
    QWidget* thumbnail = Child(QRect(10, 10, 80, 80), root.get());
    KwApp_ShowBusyWheel(thumbnail, 0, 0); // never shown: nothing
    EXPECT_TRUE(KwApp_GetSubViews(thumbnail).isEmpty());

    // The last argument is the wheel's opacity, and 0 asks for its removal.
    KwApp_ShowBusyWheel(thumbnail, 0, 0.65f);
    QPointer<QWidget> wheel = KwApp_FindSubViewWithTag(thumbnail, KW_BUSY_WHEEL_TAG);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->geometry(), QRect(0, 0, 80, 80));
    KwApp_ShowBusyWheel(thumbnail, 0, 1);
    EXPECT_EQ(KwApp_GetSubViews(thumbnail).size(), 1); // the same wheel again
    clock.Advance(0.4);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(wheel), 1);

    KwApp_ShowBusyWheel(thumbnail, 0, 0);
    clock.Advance(0.4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(wheel, nullptr);

    // A view that is an indicator is the wheel itself: nothing is added to it, and it stays.
    auto* own = new KwActivityIndicator(root.get());
    KwApp_ShowBusyWheel(own, 0, 1);
    EXPECT_TRUE(own->IsAnimating());
    EXPECT_TRUE(KwApp_GetSubViews(own).isEmpty());
    KwApp_ShowBusyWheel(own, 0, 0);
    clock.Advance(0.4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(own->parentWidget(), root.get());
    EXPECT_FALSE(own->IsAnimating());

    // A delayed show waits.
    KwApp_ShowBusyWheel(thumbnail, 0.05, 1);
    clock.Advance(0.04);
    EXPECT_EQ(KwApp_FindSubViewWithTag(thumbnail, KW_BUSY_WHEEL_TAG), nullptr);
    clock.Advance(0.02);
    EXPECT_NE(KwApp_FindSubViewWithTag(thumbnail, KW_BUSY_WHEEL_TAG), nullptr);
}
