// Gestures on a hosted canvas: a drag moves the watermark, the glide after a release, hits with slop and
// stacking, locked watermarks, the wheel stand-ins for pinch and rotation, the magnifying glass of a held
// press and the colour picker's eyedropper.
#include "CanvasTestFixture.h"

#include "canvas/CanvasEyeDropper.h"
#include "canvas/CanvasGestures.h"
#include "canvas/CanvasLayout.h"

#include "appkit/KwAnimationClock.h"
#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwUIMagnifyingGlass.h"
#include "appkit/KwViewProps.h"

#include <QtTest/QSignalSpy>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class CanvasGesturesTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        gestures = new CanvasGestures(canvas.get());
        enableUISounds = false;
    }
    void TearDown() override
    {
        enableUISounds = true;
        CanvasTest::TearDown();
    }
    double Text(const char* text, float x, float y)
    {
        const double id = AddText(text);
        Watermark* record = store->FindWatermark(id);
        record->horPosPin = record->verPosPin = CanvasLayout::kPinNear;
        record->x = x;
        record->y = y;
        return id;
    }
    void Show()
    {
        canvas->SyncWatermarks(true);
        canvas->ReloadWatermarks();
        WaitForCanvas();
    }
    QRectF Frame(double id) { return canvas->GetCanvasWatermark(id)->layer->GetFrame(); }
    void Wheel(Qt::KeyboardModifiers modifiers, int notches)
    {
        const QPointF centre(400, 300);
        QWheelEvent event(centre, canvas->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas.get(), &event);
    }

    CanvasGestures* gestures = nullptr;
};

TEST_F(CanvasGesturesTest, ADragMovesTheWatermark)
{
    const double id = Text("HELLO", 0.25f, 0.25f);
    Show();
    canvas->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    const QRectF before = Frame(id);
    ASSERT_FALSE(before.isEmpty());

    const QPoint start = before.center().toPoint();
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, start);
    for (int i = 1; i <= 5; ++i) QTest::mouseMove(canvas.get(), start + QPoint(10 * i, 6 * i));
    QTest::qWait(150); // held still before the release: no glide
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, Qt::NoModifier, start + QPoint(50, 30));

    EXPECT_EQ(canvas->selectedWatermarkId, id);
    const QRectF after = Frame(id);
    EXPECT_NEAR(after.left() - before.left(), 50, 1);
    EXPECT_NEAR(after.top() - before.top(), 30, 1);
    EXPECT_NEAR(store->FindWatermark(id)->x, 0.25f + 50 / 800.0f, 0.002f);
    EXPECT_FALSE(canvas->IsTracking());
}

TEST_F(CanvasGesturesTest, ReleasedDragGlides)
{
    const double id = Text("HELLO", 0.25f, 0.25f);
    Show();
    const QRectF before = Frame(id);
    gestures->OnPanGesture(CanvasGestures::BEGAN, before.center(), {}, {});
    EXPECT_TRUE(canvas->IsTracking());
    gestures->OnPanGesture(CanvasGestures::ENDED, before.center(), {}, {1000, 0});
    EXPECT_NEAR(Frame(id).left() - before.left(), 8, 0.5); // the first step: 0.008 of the velocity
    _KwAsyncYieldWhile([this] { return canvas->IsTracking(); });
    // 8 + 6.4 + ... while a step is above 1 point.
    EXPECT_NEAR(Frame(id).left() - before.left(), 35.7, 1);
    EXPECT_EQ(canvas->panDelta, QPointF());
}

TEST_F(CanvasGesturesTest, HitsWithSlopTopMostFirst)
{
    const double low = Text("HELLO", 0.25f, 0.25f);
    const double high = Text("HELLO", 0.27f, 0.26f);
    Show();
    const QRectF lowFrame = Frame(low);
    ASSERT_TRUE(Frame(high).contains(lowFrame.center()));
    const double top = Stack().back();
    EXPECT_TRUE(gestures->HitTestWatermarks0(lowFrame.center()));
    EXPECT_EQ(canvas->selectedWatermarkId, top); // where they overlap, the top-most one

    EXPECT_TRUE(gestures->HitTestWatermarks0(QPointF(lowFrame.left() - 10, lowFrame.center().y())));
    EXPECT_EQ(canvas->selectedWatermarkId, low);
    EXPECT_EQ(Stack().back(), low); // the hit watermark goes on top
    EXPECT_FALSE(gestures->HitTestWatermarks0(QPointF(lowFrame.left() - 20, lowFrame.center().y())));
    EXPECT_FALSE(gestures->HitTestWatermarks0(QPointF(790, 590)));
}

TEST_F(CanvasGesturesTest, ACoverIsHitOnTheCoverNotOverTheWholePhoto)
{
    // A turned manual cover (drawn by its layer, not burned in) over 0.1 to 0.3 of the photo; its layer
    // spans the whole photo.
    Watermark* cover = Add(Watermark::TYPE_COVER);
    cover->coverPlacement = 0;
    cover->coverShape = 0;
    cover->angle = 10;
    cover->imageScale = 1;
    cover->x = cover->y = 0.1f;
    cover->coverWidth = cover->coverHeight = 0.2f;
    const double id = cover->id;
    Show();
    ASSERT_NE(canvas->GetCanvasWatermark(id), nullptr);
    EXPECT_TRUE(gestures->HitTestWatermarks0(QPointF(160, 120)));
    EXPECT_EQ(canvas->selectedWatermarkId, id);
    canvas->selectedWatermarkId = 0;
    EXPECT_FALSE(gestures->HitTestWatermarks0(QPointF(600, 450)));
    EXPECT_EQ(canvas->selectedWatermarkId, 0);
}

TEST_F(CanvasGesturesTest, LockedWatermarksStayPut)
{
    const double id = Text("HELLO", 0.25f, 0.25f);
    store->FindWatermark(id)->isPositionLocked = true;
    Show();
    const QRectF before = Frame(id);
    gestures->OnPanGesture(CanvasGestures::BEGAN, before.center(), {}, {});
    EXPECT_FALSE(canvas->IsTracking()); // refused at once
    gestures->OnPanGesture(CanvasGestures::CHANGED, before.center(), {40, 0}, {});
    gestures->OnPanGesture(CanvasGestures::ENDED, before.center(), {}, {1000, 0});
    EXPECT_EQ(Frame(id), before);
    EXPECT_EQ(store->FindWatermark(id)->x, 0.25f);
    EXPECT_GE(mainPage.pinIconPops, 1);
}

// The editors reach the tracking and the lock through the canvas view: its gestures answer.
TEST_F(CanvasGesturesTest, TrackingAndTheLockAreReachedThroughTheCanvas)
{
    const double id = Text("HELLO", 0.25f, 0.25f);
    Show();
    canvas->SelectWatermark(store->FindWatermark(id));
    EXPECT_EQ(&canvas->GetGestures(), gestures);
    canvas->SetTracking(true); // a slider is held
    EXPECT_TRUE(canvas->IsTracking());
    EXPECT_FALSE(canvas->trackingPositionOnly);
    EXPECT_FALSE(canvas->OnProtectLockedWatermark());
    EXPECT_TRUE(canvas->IsTracking());

    store->FindWatermark(id)->isPositionLocked = true;
    const int pops = mainPage.pinIconPops;
    EXPECT_TRUE(canvas->OnProtectLockedWatermark());
    EXPECT_FALSE(canvas->IsTracking()); // ended, and the refusal shown
    EXPECT_EQ(mainPage.pinIconPops, pops + 1);

    canvas->SetTracking(true, true);
    EXPECT_TRUE(canvas->trackingPositionOnly);
    canvas->SetTracking(false);
    EXPECT_FALSE(canvas->IsTracking());
}

TEST_F(CanvasGesturesTest, WheelScalesAndTurns)
{
    const double id = Text("HELLO", 0.25f, 0.25f);
    Show();
    ASSERT_TRUE(gestures->HitTestWatermarks0(Frame(id).center()));
    Watermark* record = store->FindWatermark(id);
    const float size = record->textFontSize;
    Wheel(Qt::ControlModifier, 2);
    EXPECT_NEAR(record->textFontSize, size * 1.21f, 0.01f);
    EXPECT_TRUE(canvas->lockOnScaling);
    _KwAsyncYieldWhile([this] { return canvas->IsTracking(); });

    record->angle = 38;
    Wheel(Qt::AltModifier, 1); // 43: snaps to 45
    EXPECT_FLOAT_EQ(record->angle, 45);
    Wheel(Qt::AltModifier, -2); // 33 from the start of the turn
    EXPECT_FLOAT_EQ(record->angle, 33);
    _KwAsyncYieldWhile([this] { return canvas->IsTracking(); });
    EXPECT_FALSE(canvas->lockOnRotating);
}

// The colour picker as its page drives the eyedropper: on until it is left, reading the loupe's colour.
class FakeEyeDropper : public CanvasEyeDropper
{
public:
    FakeEyeDropper() { CanvasEyeDropper_Install(this); }
    ~FakeEyeDropper() override { CanvasEyeDropper_Install(nullptr); }

    bool on = true;
    int ticks = 0;
    QColor ticked, committed;
    std::vector<bool> exits;

    bool IsInEyeDropperMode() override { return on; }
    void TickEyeDropperMode() override
    {
        ++ticks;
        if (KwUIMagnifyingGlass* glass = KwUIMagnifyingGlass::Shared()) ticked = glass->GetPickedColor();
    }
    void ExitEyeDropperMode(bool commit) override
    {
        on = false;
        exits.push_back(commit);
        if (commit) committed = ticked;
    }
};

const QColor kPurple(120, 40, 200), kGreen(30, 180, 60);

// The canvas inside a main page's view at (40, 60), showing a photo purple on its left half and green on
// its right half.
class CanvasGlassTest : public CanvasGesturesTest
{
protected:
    void SetUp() override
    {
        CanvasGesturesTest::SetUp();
        clock.Install();
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
        canvas->setParent(host.get());
        canvas->move(kOffset.toPoint());
        mainPage.mainView = host.get();
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(kPurple);
        for (int y = 0; y < 600; ++y)
            for (int x = 400; x < 800; ++x) photo.setPixelColor(x, y, kGreen);
        canvas->GetImageLayer()->SetContents(photo);
        host->show();
        canvas->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override
    {
        CanvasTest::TearDown(); // the canvas goes before its host
        QCoreApplication::processEvents();
        KwApp_CancelViewAnimation(host.get(), nullptr); // the glass's last animation
        mainPage.mainView = nullptr;
        host.reset();
        CanvasGesturesTest::TearDown();
    }
    static bool GlassUp()
    {
        const KwUIMagnifyingGlass* glass = CanvasGestures::GetMagnifyingGlass();
        return glass && glass->IsUp();
    }
    // The centre of the loupe's frame, in the main page's view.
    static QPointF GlassCentre() { return KwViewProps::Frame(CanvasGestures::GetMagnifyingGlass()).center(); }
    // Above a point of the canvas, where the loupe centres.
    static QPointF Above(const QPointF& canvasPoint)
    {
        return canvasPoint + kOffset - QPointF(0, KwUIMagnifyingGlass::kRiseAbovePoint);
    }
    void Release(const QPoint& at)
    {
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, Qt::NoModifier, at);
        clock.Advance(0.2); // past the animation out
    }

    static constexpr QPointF kOffset{40, 60};
    KwAnimationClock clock;
    std::unique_ptr<QWidget> host;
};

TEST_F(CanvasGlassTest, AHeldPressBringsTheGlassUpAboveTheFingerAndADragMovesIt)
{
    const double id = Text("HELLO", 0.25f, 0.5f);
    Show();
    const QRectF before = Frame(id);
    const QPoint press = before.center().toPoint();
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, press);
    clock.Advance(0.37);
    EXPECT_FALSE(GlassUp()); // not before 0.38 s
    clock.Advance(0.02);
    ASSERT_TRUE(GlassUp());
    KwUIMagnifyingGlass* glass = CanvasGestures::GetMagnifyingGlass();
    EXPECT_EQ(glass->parentWidget(), host.get());
    EXPECT_EQ(GlassCentre(), Above(press));
    EXPECT_EQ(glass->GetMagnificationFactor(), 3);
    // It grows in from 0.87 and fades in.
    EXPECT_EQ(KwViewProps::Alpha(glass), 0);
    EXPECT_FLOAT_EQ(KwViewProps::Scale(glass), 0.87f);
    clock.Advance(0.25);
    EXPECT_EQ(KwViewProps::Alpha(glass), 1);
    EXPECT_FLOAT_EQ(KwViewProps::Scale(glass), 1);

    // With the glass up a drag moves the glass, not the watermark.
    QTest::mouseMove(canvas.get(), press + QPoint(30, -10));
    QTest::mouseMove(canvas.get(), press + QPoint(60, -20));
    EXPECT_EQ(GlassCentre(), Above(press + QPoint(60, -20)));
    EXPECT_EQ(Frame(id), before);
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, Qt::NoModifier, press + QPoint(60, -20));
    clock.Advance(0.1); // on its way out: below 0.8 and shrinking
    EXPECT_TRUE(glass->IsUp());
    EXPECT_LT(KwViewProps::Alpha(glass), 0.8f);
    EXPECT_LT(KwViewProps::Scale(glass), 1);
    clock.Advance(0.1);
    EXPECT_FALSE(GlassUp());
    EXPECT_EQ(Frame(id), before);
    EXPECT_EQ(store->FindWatermark(id)->x, 0.25f);
}

TEST_F(CanvasGlassTest, AMoveOfAPointBeforeTheDelayCancelsTheGlass)
{
    mainPage.glassZoom = 5;
    const QPoint press(200, 300);
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(canvas.get(), press + QPoint(1, 0));
    clock.Advance(0.5);
    EXPECT_FALSE(GlassUp());
    Release(press + QPoint(1, 0));

    // Held still it comes up, magnifying as the setting says.
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, press);
    clock.Advance(0.5);
    ASSERT_TRUE(GlassUp());
    EXPECT_EQ(CanvasGestures::GetMagnifyingGlass()->GetMagnificationFactor(), 5);
    Release(press);
}

TEST_F(CanvasGlassTest, TheEyedropperPicksColoursInsteadOfMovingWatermarks)
{
    const double id = Text("HELLO", 0.25f, 0.5f);
    Show();
    const QRectF before = Frame(id);
    FakeEyeDropper picker;
    QSignalSpy edits(gestures, &CanvasGestures::editRequested);

    // The glass comes up at once, with the colour under its own centre (above the finger, which is on the
    // watermark), not the one under the finger.
    const QPoint press = before.center().toPoint();
    ASSERT_NE(Render().pixelColor(press), kPurple);
    const QColor under =
        Render().pixelColor(press - QPoint(0, int(std::lround(KwUIMagnifyingGlass::kRiseAbovePoint))));
    ASSERT_NE(under, Render().pixelColor(press));
    canvas->selectedWatermarkId = 0;
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_TRUE(GlassUp());
    EXPECT_EQ(GlassCentre(), Above(press));
    EXPECT_EQ(picker.ticks, 1);
    EXPECT_EQ(picker.ticked, under);
    EXPECT_EQ(canvas->selectedWatermarkId, 0); // nothing is hit
    clock.Advance(0.25);
    if (const char* out = std::getenv("TESSARO_TEST_SHOT")) host->grab().save(QString::fromLocal8Bit(out));

    // A drag samples as the glass follows (as it begins and at each move); the watermark stays.
    const QPoint end(600, 200);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(canvas.get(), press + (end - press) * i / 4);
    EXPECT_EQ(picker.ticks, 6);
    EXPECT_EQ(picker.ticked, kGreen);
    EXPECT_EQ(GlassCentre(), Above(end));
    EXPECT_TRUE(picker.exits.empty());
    Release(end);
    EXPECT_EQ(picker.exits, std::vector<bool>{true});
    EXPECT_EQ(picker.committed, kGreen);
    EXPECT_FALSE(GlassUp());
    EXPECT_EQ(Frame(id), before);
    EXPECT_EQ(store->FindWatermark(id)->x, 0.25f);

    // Escape during a pick leaves without the colour; a double-click opens nothing.
    picker.on = true;
    QTest::mousePress(canvas.get(), Qt::LeftButton, Qt::NoModifier, press);
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_EQ(picker.exits, (std::vector<bool>{true, false}));
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(picker.exits.size(), 2u);
    picker.on = true;
    gestures->OnDoubleTapGesture(press);
    EXPECT_EQ(edits.count(), 0);
    picker.on = false;
    gestures->OnDoubleTapGesture(press);
    EXPECT_EQ(edits.count(), 1);
}

} // namespace
