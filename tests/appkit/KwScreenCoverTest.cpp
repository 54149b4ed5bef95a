// The screen cover and the orientation's refresh and lock.
#include "appkit/KwScreenCover.h"
#include "appkit/KwAlert.h"
#include "appkit/KwApp.h"
#include "support/InterfaceGlobals.h"

#include "AnimationTestFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

namespace {

class KwScreenCoverTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        root_ = std::make_unique<KwPage>();
        root_->resize(500, 400);
        root_->show();
        gRootPage = root_.get();
    }
    void TearDown() override
    {
        KwApp_CleanUpScreenCover();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root_.reset();
        gRootPage = nullptr;
        AnimationTest::TearDown();
    }
    // Waits for the 0.1 s step of a dismissal (real time: on a loaded machine it can come late) to leave
    // `uses` uses, then lets the fade run.
    void EndOneUse(int uses, double fade)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return KwApp_GetScreenCoverUsage() == uses; }, 10000));
        clock.Advance(fade + 0.05);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<KwPage> root_;
};

TEST_F(KwScreenCoverTest, UsesNestAndTheLastOneFadesTheCoverOut)
{
    const QColor dark(0, 0, 0, 120);
    QPointer<KwScreenCoverPage> cover = KwApp_PresentScreenCover(dark, 0.3);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->parentWidget(), root_->window());
    EXPECT_EQ(cover->geometry(), root_->rect());
    EXPECT_TRUE(cover->IsFading());
    clock.Advance(0.35);
    EXPECT_EQ(cover->GetCoverColor(), dark);
    EXPECT_FALSE(cover->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a dark cover takes the clicks";
    EXPECT_EQ(KwApp_PresentScreenCover(dark, 0.3), cover.data());

    KwApp_DismissScreenCover(0.3);
    EndOneUse(1, 0.3);
    EXPECT_TRUE(cover) << "one use is left";
    EXPECT_EQ(KwApp_GetScreenCoverUsage(), 1);
    KwApp_DismissScreenCover(0.3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return KwApp_GetScreenCoverUsage() == 0; }, 10000));
    EXPECT_TRUE(cover && cover->IsFading());
    clock.Advance(0.35);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cover.isNull());
}

TEST_F(KwScreenCoverTest, AClearCoverLetsClicksThroughAndDoesNotFade)
{
    QPointer<KwScreenCoverPage> cover = KwApp_PresentScreenCover(Qt::transparent, 0.3);
    ASSERT_TRUE(cover);
    EXPECT_FALSE(cover->IsFading());
    EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
    KwApp_DismissScreenCover();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return cover.isNull();
        },
        10000));
}

TEST_F(KwScreenCoverTest, CleanUpRemovesTheCoverAtOnce)
{
    KwApp_CleanUpScreenCover(); // none: nothing happens
    QPointer<KwScreenCoverPage> cover = KwApp_PresentScreenCover();
    KwApp_PresentScreenCover();
    KwApp_CleanUpScreenCover();
    EXPECT_EQ(KwApp_GetScreenCoverUsage(), 0);
    EXPECT_TRUE(!cover || !cover->isVisible());
}

// A button of the page under the cover, clicked where it lies in the window (the click goes to whatever
// is on top there).
class CoveredButtonTest : public KwScreenCoverTest
{
protected:
    void SetUp() override
    {
        KwScreenCoverTest::SetUp();
        button = new QPushButton(QStringLiteral("Export"), root_.get());
        button->setGeometry(20, 20, 120, 40);
        button->show();
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root_.get()));
    }
    bool ClickReachesTheButton()
    {
        const int before = clicks;
        QTest::mouseClick(root_->windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        return clicks == before + 1;
    }
    QPushButton* button = nullptr;
    int clicks = 0;
};

TEST_F(CoveredButtonTest, AnAlertWhileADismissalWaitsLeavesNoCoverBehind)
{
    ASSERT_TRUE(ClickReachesTheButton());
    // A progress panel goes, an alert reports the result, and the next panel comes up at once.
    ASSERT_TRUE(KwApp_PresentScreenCover(QColor(0, 0, 0, 102), 0));
    KwApp_DismissScreenCover(0);
    QPointer<KwAlertPage> alert = KwApp_PresentAlert(KwStr("Saved"));
    ASSERT_TRUE(alert);
    EXPECT_FALSE(KwApp_GetScreenCover()) << "the alert removes the cover";
    QTest::keyClick(alert, Qt::Key_Escape);
    QPointer<KwScreenCoverPage> next = KwApp_PresentScreenCover(QColor(0, 0, 0, 102), 0);
    ASSERT_TRUE(next);
    EXPECT_FALSE(ClickReachesTheButton()) << "the new cover takes the click";
    QTest::qWait(150); // the earlier dismissal's step has come and gone
    EXPECT_EQ(KwApp_GetScreenCoverUsage(), 1) << "the new panel's use is still there";
    KwApp_DismissScreenCover(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.isNull(); }, 10000));
    EXPECT_TRUE(ClickReachesTheButton());
}

TEST_F(CoveredButtonTest, ACoverAskedForWithoutAWindowCountsNoUse)
{
    root_->hide();
    gRootPage = nullptr;
    EXPECT_FALSE(KwApp_PresentScreenCover());
    EXPECT_EQ(KwApp_GetScreenCoverUsage(), 0);
    KwApp_DismissScreenCover(); // the caller ends what it asked for: nothing

    root_->show();
    gRootPage = root_.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root_.get()));
    QPointer<KwScreenCoverPage> cover = KwApp_PresentScreenCover(QColor(0, 0, 0, 102), 0);
    ASSERT_TRUE(cover);
    EXPECT_FALSE(ClickReachesTheButton());
    KwApp_DismissScreenCover(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover.isNull(); }, 10000));
    EXPECT_TRUE(ClickReachesTheButton());
}

TEST_F(KwScreenCoverTest, OrientationLockAndForcedRefresh)
{
    InterfaceGlobals globals; // the screen and orientation go back as they were
    const uint32_t mask = enabledOrientationsMask;
    enabledOrientationsMask = 2 | 4 | 8 | 0x10;
    globals.SetSystem(gOSVersion, 4);
    KwApp_LockOrientation();
    EXPECT_EQ(enabledOrientationsMask, 0x10u);
    KwApp_LockOrientation(); // already locked: the saved mask stays
    KwApp_UnlockOrientation();
    EXPECT_EQ(enabledOrientationsMask, 2u | 4 | 8 | 0x10);
    EXPECT_EQ(enabledOrientationsMask0, 0u);

    // A wide window is landscape left; a forced refresh reports it again.
    FindScreenState();
    globals.SetSystem(gOSVersion, 4);
    const int32_t changes = gOrientationChanged;
    KwApp_RefreshOrientation(false);
    EXPECT_EQ(gOrientationChanged, changes) << "the same shape is no change";
    KwApp_RefreshOrientation(true);
    EXPECT_EQ(gOrientation, 4);
    EXPECT_EQ(gOrientationChanged, changes + 1) << "forced, the same orientation is taken again";
    enabledOrientationsMask = mask;
}

} // namespace
