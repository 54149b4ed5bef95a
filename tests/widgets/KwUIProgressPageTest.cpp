// The progress panel: flags, layout, progress and time line, cancel and dismissal, driven from workers.
#include "widgets/KwUIProgressPage.h"

#include "appkit/AnimationTestFixture.h"
#include "appkit/KwPage.h"
#include "appkit/KwScreenCover.h"
#include "appkit/KwViewProps.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCommonWords.h"

#include <QtTest/QTest>

#include "WaitFor.h"
#include "support/InterfaceGlobals.h"
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <thread>

namespace {

// The time in seconds that the panel reads. Tests add to it to let time pass for the time line
// without waiting.
double gFakeNow = 1000;
double ProgressFakeClock()
{
    return gFakeNow;
}

// Three kinds of time meet here. The base fixture's clock moves the fades, gFakeNow feeds the
// elapsed time, and delayed calls and gathered progress need real waits in the event loop. A test
// has to move the one its check depends on.
class KwUIProgressPageTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        root_ = std::make_unique<KwPage>();
        root_->resize(600, 420);
        root_->show();
        gRootPage = root_.get();
        gFakeNow = 1000;
        globals_.SetClock(&ProgressFakeClock);
        // The default flags are static, as are the cancel flag and the cancel handler, so they are
        // set here and cleared again in TearDown.
        KwUIProgressPage::SetDefaultAppearance(0x22);
        KwUIProgressPage::ResetDidCancelFlag();
    }
    void TearDown() override
    {
        // The panel goes first, then the cover it lies on, then the objects waiting for deletion,
        // and the page last.
        KwUIProgressPage::Destroy();
        KwUIProgressPage::SetOnCancelHandler(nullptr);
        KwUIProgressPage::SetDefaultAppearance(0);
        KwUIProgressPage::ResetDidCancelFlag();
        KwApp_CleanUpScreenCover();
        // Objects given to deleteLater() wait for an event loop to free them. This frees them now,
        // while the page still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root_.reset();
        gRootPage = nullptr;
        AnimationTest::TearDown();
    }
    static KwUIProgressPage* Panel() { return KwUIProgressPage::GetPanel(); }
    // Lets the gathered progress reach the panel.
    static void SetProgressNow(float progress)
    {
        KwUIProgressPage::SetProgress(progress);
        // SetProgress() only notes the wanted value and the panel takes it over later. The wait
        // also ends when there is no panel, which could never catch up.
        WaitFor([] {
            return !KwUIProgressPage::GetPanel() ||
                   KwUIProgressPage::GetProgress() == KwUIProgressPage::GetRequestedProgress();
        });
        // When the value equals the one already shown, the loop above ends at once. This pause
        // still gives a mistaken refresh time to appear.
        QTest::qWait(20);
    }
    InterfaceGlobals globals_;
    std::unique_ptr<KwPage> root_;
};

TEST_F(KwUIProgressPageTest, TimeLineFollowsTheFlagsAndTheProgress)
{
    // Used when both times are shown: elapsed first, then the estimated total.
    const QString format = QStringLiteral("%@ / %@");
    struct Case
    {
        double elapsed;
        float progress;
        // As the rows show, 0x2000 asks for the elapsed time and 0x4000 for the estimated total. A
        // row with neither gives no line.
        uint32_t flags;
        const char* expected; // null: hidden
    };
    // The total is elapsed time divided by progress: 30 / 0.5 = 60 s, or 01:00, and 30 / 0.25 =
    // 120 s, or 02:00. At 0.05 the estimate is left out, so the line shrinks to the elapsed time
    // or vanishes. Seconds are cut off, not rounded, so 59.99 gives 00:59.
    const Case cases[] = {
        {30, 0.5f, 0x6000, "00:30 / 01:00"}, {30, 0.05f, 0x6000, "00:30"}, // the estimate waits for 0.075
        {30, 0.05f, 0x4000, nullptr},        {30, 0.25f, 0x4000, "02:00"},
        {75 * 60, 0.5f, 0x2000, "75:00"}, // minutes are not capped at 60
        {59.99, 0, 0x2000, "00:59"},         {10, 0.5f, 0x0800, nullptr},
    };
    for (const Case& c : cases) {
        const QString line = KwUIProgressPage::MakeTimeLine(c.elapsed, c.progress, c.flags, format);
        if (c.expected)
            EXPECT_EQ(line, QString::fromUtf8(c.expected)) << c.elapsed << " " << c.progress;
        else
            EXPECT_TRUE(line.isNull()) << c.elapsed << " " << c.progress << " " << line.toStdString();
    }
    // A negative duration counts as zero.
    EXPECT_EQ(KwUIProgressPage::FormatDuration(-3), "00:00");
}

TEST_F(KwUIProgressPageTest, FlagsAddTheDefaultSetAndShapeTheBox)
{
    KwUIProgressPage::Present(QStringLiteral("Opening"), KwUIProgressPage::FLAGS_DEFAULT_ONLY);
    ASSERT_TRUE(Panel());
    EXPECT_EQ(KwUIProgressPage::GetFlags(), 0x22u);
    EXPECT_TRUE(KwUIProgressPage::IsUp());
    QFrame* box = Panel()->GetBackgroundView();
    clock.Advance(0.35);
    // In the page of 600 by 420, (600 - 277) / 2 = 161.5, rounded to 162, and (420 - 90) / 3 =
    // 110.
    EXPECT_EQ(box->geometry(), QRect(162, 110, 277, 90)) << "centred across, a third of the free space above";
    EXPECT_TRUE(Panel()->GetCancelButton()->isHidden());
    // The cover counts its users. One panel accounts for one use, and the box is a child of the
    // cover, not of the page.
    EXPECT_EQ(KwApp_GetScreenCoverUsage(), 1);
    EXPECT_EQ(box->parentWidget(), KwApp_GetScreenCover());

    KwUIProgressPage::Present(QStringLiteral("Exporting"), 0x8000);
    // The flags passed in are joined with the default set: 0x8000 and 0x22 give 0x8022.
    EXPECT_EQ(KwUIProgressPage::GetFlags(), 0x8022u);
    // Fetched again, because the second Present() made a new panel with its own box.
    box = Panel()->GetBackgroundView();
    // The cancel button adds 54 to the height of 90.
    EXPECT_EQ(box->geometry().size(), QSize(277, 144));
    EXPECT_FALSE(Panel()->GetCancelButton()->isHidden());
    EXPECT_FALSE(Panel()->GetButtonSeparator()->isHidden()) << "no bar: a line over the button";
    EXPECT_FALSE(KwUIProgressPage::IsPresenting()) << "a replacing panel comes up without animation";
    // The old panel gives up its use a little later, so the count has to be waited for.
    EXPECT_TRUE(WaitFor([] { return KwApp_GetScreenCoverUsage() == 1; }))
        << "the replaced panel gave its cover use back";
}

TEST_F(KwUIProgressPageTest, ProgressShowsTheBarPercentAndTime)
{
    KwUIProgressPage::Present(QStringLiteral("Exporting video"), 0xFC20);
    clock.Advance(0.35);
    KwUIProgressPage* panel = Panel();
    EXPECT_TRUE(panel->GetProgressBar()->isHidden()) << "no bar before the first progress";
    EXPECT_FALSE(panel->GetProgressWheel()->isHidden());
    EXPECT_TRUE(panel->GetButtonSeparator()->isHidden()) << "the bar stands in for the line";

    // 30 seconds at half progress make an estimate of one minute, which the time label shows
    // behind the elapsed time.
    gFakeNow += 30;
    SetProgressNow(0.5f);
    clock.Advance(0.35);
    EXPECT_FALSE(panel->GetProgressBar()->isHidden());
    // The bar counts in thousandths, so 0.5 becomes 500.
    EXPECT_EQ(panel->GetProgressBar()->value(), 500);
    EXPECT_EQ(panel->GetProgressLabel()->text(), "50%");
    EXPECT_EQ(panel->GetProgressTimeLabel()->text(), "00:30 of ~01:00");

    // A marker: a refresh would overwrite this text, so finding it unchanged proves that none took
    // place.
    panel->GetProgressLabel()->setText(QStringLiteral("unchanged"));
    SetProgressNow(0.5f);
    EXPECT_EQ(panel->GetProgressLabel()->text(), "unchanged") << "the same progress refreshes nothing";
    // Progress above 1 is not clamped in the percent text.
    SetProgressNow(1.5f);
    EXPECT_EQ(panel->GetProgressLabel()->text(), "150%");
}

TEST_F(KwUIProgressPageTest, WorkerDrivesThePanelAndSeesTheCancel)
{
    // Static, so the handler can reach them without a capture. They keep their values between
    // runs, hence the reset below.
    static std::atomic<bool> handlerOnMain;
    static std::atomic<int> handlerRuns;
    handlerOnMain = false;
    handlerRuns = 0;
    KwUIProgressPage::SetOnCancelHandler([] {
        handlerOnMain = QThread::currentThread() == qApp->thread();
        ++handlerRuns;
    });
    std::atomic<bool> presented{false}, sawCancel{false}, done{false};
    std::thread worker([&] {
        KwUIProgressPage::Present(QStringLiteral("Working"), 0xF820);
        presented = KwUIProgressPage::IsUp();
        // Floods the panel with progress from 0 to 0.999, over and over, to show that the button
        // still answers. Once the calls are used up, the worker just waits for the cancel.
        for (int i = 0; i < 200000 && !KwUIProgressPage::DidCancel(); ++i)
            KwUIProgressPage::SetProgress(float(i % 1000) / 1000);
        while (!KwUIProgressPage::DidCancel()) std::this_thread::yield();
        sawCancel = true;
        KwUIProgressPage::Dismiss(false);
        done = true;
    });
    // Widgets belong to the main thread, so it must keep working while the worker presents the
    // panel. The test for done ends the wait if the worker finishes early.
    _KwAsyncYieldWhile([&] { return !presented && !done; });
    ASSERT_TRUE(presented);
    // Becomes null on deletion, which the last check uses.
    QPointer<KwUIProgressPage> panel = Panel();
    ASSERT_TRUE(panel);
    QTest::qWait(50);
    QTest::mouseClick(panel->GetCancelButton(), Qt::LeftButton);
    // The click changes the button at once, but the panel stays until the worker notices the flag
    // and dismisses it.
    EXPECT_FALSE(panel->GetCancelButton()->isEnabled());
    EXPECT_EQ(panel->GetCancelButton()->text(), COMMON_STR_CANCELLING);
    QTest::qWait(50);
    // Joining only after done is set keeps the main thread free as long as the worker may still
    // call the panel.
    _KwAsyncYieldWhile([&] { return !done; });
    worker.join();
    EXPECT_TRUE(WaitFor([] { return !KwUIProgressPage::IsUp() && !KwUIProgressPage::GetPanel(); }));
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(handlerOnMain);
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_FALSE(KwUIProgressPage::IsUp());
    EXPECT_EQ(Panel(), nullptr);
    // The panel is freed by a deferred delete, so it is flushed here before the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel) << "the panel is freed";
}

TEST_F(KwUIProgressPageTest, CancelAndDismissalRules)
{
    KwUIProgressPage::RequestCancel();
    EXPECT_TRUE(KwUIProgressPage::DidCancel()) << "with no panel the flag alone is set";
    // The flag would otherwise stay set for the steps below.
    KwUIProgressPage::ResetDidCancelFlag();

    // A dismissal while the panel still animates in removes it at once.
    KwUIProgressPage::Present(QStringLiteral("Opening"), 0x20);
    EXPECT_TRUE(KwUIProgressPage::IsPresenting());
    KwUIProgressPage::Dismiss(true);
    EXPECT_EQ(Panel(), nullptr);

    // An animated dismissal ends the panel when its fade ends; a second one is ignored.
    KwUIProgressPage::Present(QStringLiteral("Opening"), 0x20);
    // Lets the entrance finish. Otherwise the dismissal would remove the panel at once, as in the
    // case above.
    clock.Advance(0.35);
    KwUIProgressPage::Dismiss(true);
    // While fading out, the panel no longer counts as up, though the object still exists.
    EXPECT_FALSE(KwUIProgressPage::IsUp());
    EXPECT_TRUE(Panel());
    KwUIProgressPage::Dismiss(true);
    clock.Advance(0.35);
    EXPECT_EQ(Panel(), nullptr);

    // A delayed dismissal does not end a panel presented after it.
    KwUIProgressPage::Present(QStringLiteral("First"), 0x28);
    KwUIProgressPage::DismissAfter(0.05);
    KwUIProgressPage::Present(QStringLiteral("Second"), 0x28);
    // Well past the 0.05 s of the first panel's dismissal, so it would have struck by now.
    QTest::qWait(120);
    EXPECT_TRUE(KwUIProgressPage::IsUp());
    EXPECT_EQ(Panel()->GetMessageLabel()->text(), "Second");
}

TEST_F(KwUIProgressPageTest, DelayedCancelButtonComesUpWithTheTimeLine)
{
    KwUIProgressPage::Present(QStringLiteral("Scanning"), 0x28);
    EXPECT_EQ(Panel()->GetBackgroundView()->height(), 90);
    KwUIProgressPage::ShowCancelButtonAfter(0.1);
    EXPECT_TRUE(Panel()->GetCancelButton()->isHidden());
    // Moves the panel's clock past the delay of 0.1 s, while the wait below lets the event loop
    // run.
    gFakeNow += 0.2;
    ASSERT_TRUE(WaitFor([] { return Panel() && !Panel()->GetCancelButton()->isHidden(); }));
    // 0x8000 is the cancel button and 0x2000 the elapsed time. The mask leaves the other flags out
    // of the check.
    EXPECT_EQ(KwUIProgressPage::GetFlags() & 0xA000u, 0xA000u);
    EXPECT_FALSE(Panel()->GetCancelButton()->isHidden());
    EXPECT_EQ(Panel()->GetBackgroundView()->height(), 144);
    EXPECT_EQ(Panel()->GetMessageLabel()->text(), "Scanning");
    EXPECT_EQ(Panel()->GetProgressTimeLabel()->text(), "00:00") << "the start time is kept";
}

TEST_F(KwUIProgressPageTest, RendersTheBuiltInPanel)
{
    KwUIProgressPage::Present(QStringLiteral("Exporting 3 of 12 photos…"), 0xFC20);
    clock.Advance(0.35);
    // 42 seconds at 0.35 make an estimate of about 120 seconds, so the picture shows both times.
    gFakeNow += 42;
    SetProgressNow(0.35f);
    clock.Advance(0.5);
    const QImage image = root_->grab().toImage();
    // The picture is written only when the variable names a folder. An ordinary run leaves no file
    // behind.
    if (const QString folder = qEnvironmentVariable("TESSARO_TEST_PNG_DIR"); !folder.isEmpty())
        image.save(folder + "/progress-page.png");
    // The box's position is relative to the cover but is used directly in the page's image. This
    // works while the cover starts at the page's corner and one point is one pixel.
    const QRect box = Panel()->GetBackgroundView()->geometry();
    // Four points below the top edge is inside the box but above its text. The other sample lies
    // 20 points out from the corner, on the dimmed page.
    const QColor middle = image.pixelColor(box.center().x(), box.top() + 4);
    const QColor outside = image.pixelColor(box.left() - 20, box.top() - 20);
    EXPECT_GT(middle.lightness(), outside.lightness() + 40) << "the box stands out of the dimmed window";
}

} // namespace
