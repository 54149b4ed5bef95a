// The gesture decisions: hits with slop and on arc-text rings, the locks, snapping, the pinch clamps and
// the glide after a drag.
#include "canvas/CanvasGestureMath.h"

#include "model/Watermark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace M = CanvasGestureMath;

namespace {

TEST(CanvasGestureMath, Hits)
{
    // The slop lies somewhere between the 10 points accepted and the 20 refused below, and it
    // applies on both axes: the point (110, 60) is outside the right and bottom edges at once.
    const QRectF bounds(0, 0, 100, 50);
    EXPECT_TRUE(M::HitsBounds({-10, 25}, bounds));  // 10 points outside
    EXPECT_FALSE(M::HitsBounds({-20, 25}, bounds)); // 20 points outside
    EXPECT_TRUE(M::HitsBounds({110, 60}, bounds));
    EXPECT_FALSE(M::HitsBounds({50, 70}, bounds));

    // A ring 200 points wide around (100, 100): the empty middle misses, the ring hits.
    EXPECT_FALSE(M::HitsArcRing({100, 100}, {100, 100}, 200));
    EXPECT_FALSE(M::HitsArcRing({130, 100}, {100, 100}, 200)); // 2 × 30 < 70
    // Twice the distance is compared: 2 × 90 = 180 lies between the inner limit of 70 and the
    // outer one of 500.
    EXPECT_TRUE(M::HitsArcRing({190, 100}, {100, 100}, 200));
    EXPECT_FALSE(M::HitsArcRing({360, 100}, {100, 100}, 200)); // 2 × 260 > 500
}

TEST(CanvasGestureMath, MovableKinds)
{
    Watermark record;
    for (int type = 1; type <= 14; ++type) {
        record.type = type;
        // The record is reused for all types, so tile has to be cleared after the previous round
        // set it.
        record.tile = false;
        const bool fixed = type == 5 || type == 13 || (type >= 8 && type <= 12);
        EXPECT_EQ(M::IsMovable(record), !fixed) << type;
        // Pinching is refused for fewer types than moving: 8 to 12 stay in place but can still be
        // scaled and turned.
        EXPECT_EQ(M::AllowsPinchAndRotation(record), type != 5 && type != 13) << type;
        record.tile = true;
        EXPECT_FALSE(M::IsMovable(record)) << type;
    }
}

TEST(CanvasGestureMath, Locks)
{
    // Locking needs a clear change of scale in either direction. 1.05 is not enough, while 1.2 and
    // 0.85 are.
    EXPECT_FALSE(M::PinchLocks(1.05)); // scales, but a drag still moves it
    EXPECT_TRUE(M::PinchLocks(1.2));
    EXPECT_TRUE(M::PinchLocks(0.85));
    // RotationLocks takes radians. Its threshold lies between 0.9 and 1.1 degrees, whichever way
    // the turn goes.
    const double degree = M_PI / 180;
    EXPECT_FALSE(M::RotationLocks(0.9 * degree));
    EXPECT_TRUE(M::RotationLocks(1.1 * degree));
    EXPECT_TRUE(M::RotationLocks(-1.1 * degree));
}

TEST(CanvasGestureMath, RotationSnapsToEighths)
{
    struct Case
    {
        double start, turned, result;
    };
    // The sum is snapped to a multiple of 45 when it is near one and brought into the range from
    // -180 up to 180. 0 + 43 is 2 away from 45 and snaps, while 39 is 6 away and stays. 170 + 12 =
    // 182 snaps to 180, which is written as -180.
    const Case cases[] = {
        {0, 43, 45},       {0, 39, 39},       {0, 190, -170}, {0, 183, -180}, {10, -57, -45}, {170, 12, -180},
        {-100, -41, -141}, {-100, -38, -135}, {0, 4.9, 0},    {0, 6, 6},      {0, -366, -6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(M::RotatedAngle(c.start, c.turned * M_PI / 180), c.result, 1e-9)
            << c.start << "+" << c.turned;
    // A start angle that is not a number would spoil every later sum, so the answer is 0.
    EXPECT_EQ(M::RotatedAngle(std::numeric_limits<double>::quiet_NaN(), 1), 0);
}

TEST(CanvasGestureMath, PinchClamps)
{
    struct Case
    {
        double start, pinch, picture, cover, arc;
    };
    // Each result is start times pinch, then clamped by kind. 0.5 × 0.01 = 0.005 is raised to 0.07
    // for pictures and 0.15 for covers, but kept for arcs. 0.5 × 10 = 5 is cut to 1.5, 4 and 1.
    const Case cases[] = {
        {0.5, 1.2, 0.6, 0.6, 0.6},
        {0.5, 0.01, 0.07, 0.15, 0.005},
        {0.5, 10, 1.5, 4, 1},
        {0.5, 0, 0.07, 0.15, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(M::ScaledPicture(c.start, c.pinch, false, 0), c.picture, 1e-9) << c.pinch;
        EXPECT_NEAR(M::ScaledCover(c.start, c.pinch), c.cover, 1e-9) << c.pinch;
        EXPECT_NEAR(M::ScaledArcRadius(c.start, c.pinch), c.arc, 1e-9) << c.pinch;
    }
    // Pictures measured in pixels: the bounds follow the smaller side of the image.
    EXPECT_NEAR(M::ScaledPicture(100, 100, true, 1000), 1500, 1e-9);
    // 100 × 0.1 = 10 is raised to 0.07 × 1000 = 70, the same lower bound as above times the
    // image's side.
    EXPECT_NEAR(M::ScaledPicture(100, 0.1, true, 1000), 70, 1e-9);
    // A start scale as small as 0.01 is replaced by 1, while 0.3 is kept.
    EXPECT_DOUBLE_EQ(M::CoverScaleStart(0.01), 1);
    EXPECT_DOUBLE_EQ(M::CoverScaleStart(0.3), 0.3);
}

TEST(CanvasGestureMath, GlideAfterADrag)
{
    // NextInertiaStep changes step in place and answers whether it is to be applied. The steps
    // here are 8, 6.4, 5.12 and so on to about 1.07, ten in all. The next would be about 0.86, so
    // the glide ends and step is zeroed.
    QPointF step = M::InertiaStart({1000, 0});
    std::vector<double> applied;
    while (M::NextInertiaStep(step)) applied.push_back(step.x());
    ASSERT_FALSE(applied.empty());
    EXPECT_NEAR(applied.front(), 8, 1e-9); // 0.008 of the release velocity
    for (size_t i = 1; i < applied.size(); ++i) EXPECT_NEAR(applied[i], applied[i - 1] * 0.8, 1e-9);
    EXPECT_GT(applied.back(), 1);
    EXPECT_LE(applied.back() * 0.8, 1); // the next one would have been 1 point or less
    EXPECT_EQ(step, QPointF());

    // The first step is (-0.4, 2.4). x alone would already be at rest, but y is above 1 point.
    step = M::InertiaStart({-50, 300}); // the larger component keeps it going
    EXPECT_TRUE(M::NextInertiaStep(step));
    EXPECT_NEAR(step.y(), 2.4, 1e-9);
    step = M::InertiaStart({100, 100}); // 0.8 points: at rest at once
    EXPECT_FALSE(M::NextInertiaStep(step));
}

TEST(CanvasGestureMath, MagnifyingGlass)
{
    struct Case
    {
        bool scaling, rotating, tracking, panning, severalFingers, shown;
    };
    // Scaling, rotating or several fingers rule the glass out. Tracking does too, unless a pan is
    // pending with it.
    const Case cases[] = {
        {false, false, false, false, false, true},
        {false, false, true, true, false, true}, // a move step pending while tracking
        {false, false, true, false, false, false},
        {true, false, false, false, false, false},
        {false, true, false, true, false, false},
        {false, false, false, false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::GlassCanBeShown(c.scaling, c.rotating, c.tracking, c.panning, c.severalFingers), c.shown)
            << c.scaling << c.rotating << c.tracking << c.panning << c.severalFingers;

    const QPointF at(100, 100);
    // The limit is 1 point on either axis, not the distance: this move is about 1.4 points long
    // and still does not cancel.
    EXPECT_FALSE(M::GlassMoveCancels(at, at + QPointF(0.99, -0.99)));
    EXPECT_TRUE(M::GlassMoveCancels(at, at + QPointF(1, 0)));
    EXPECT_TRUE(M::GlassMoveCancels(at, at + QPointF(0, -1)));
    // Comparisons with NaN are false, so a plain test for a move of at least 1 point would let
    // this position through. It has to cancel.
    EXPECT_TRUE(M::GlassMoveCancels(at, QPointF(std::nan(""), 100)));
}

} // namespace
