// Gestures on a hosted canvas: a drag moves the watermark, the glide after a release, hits with slop and
// stacking, locked watermarks, and the wheel stand-ins for pinch and rotation.
#include "CanvasTestFixture.h"

#include "canvas/CanvasGestures.h"
#include "canvas/CanvasLayout.h"

#include "appkit/KwAppSound.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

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

} // namespace
