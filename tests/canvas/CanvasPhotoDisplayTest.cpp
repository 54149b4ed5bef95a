// The photo display's arithmetic: the canvas rectangle, the image view's frame, the outline colour and
// the coalescing of re-render requests.
#include "canvas/CanvasPhotoDisplay.h"

#include <gtest/gtest.h>

// Checks pure geometry and colour functions against worked numbers, and a small request counter by
// stepping it through its calls, with no canvas or photo loaded. Margins must be filled in before
// the canvas rectangle is computed from them. For the counter, each accepted request is matched by
// one task start, and only a start that returned true is followed by an end.
TEST(CanvasPhotoDisplay, CanvasRectUsesTheDefaultMargins)
{
    float offsets[4] = {0, 0, 0, 0};
    CanvasPhotoDisplay::EnsureFrameOffsets(offsets);
    EXPECT_EQ(CanvasPhotoDisplay::CanvasRect(offsets, QSizeF(1000, 800), 20), QRectF(20, 50, 960, 700));
    // Margins already set must survive; only the all-zero array above is given defaults.
    float kept[4] = {1, 2, 3, 4};
    CanvasPhotoDisplay::EnsureFrameOffsets(kept);
    EXPECT_EQ(kept[1], 2);
}

TEST(CanvasPhotoDisplay, ImageViewFrame)
{
    struct Case
    {
        const char* name;
        QSizeF photo, canvas;
        bool hasPicture;
        // Width over height of the picture shown; 0 goes with no picture.
        double aspect;
        QRectF expected;
    };
    // The photo is first fitted without enlarging: 3000 x 4000 scales by 0.15 to 450 x 600,
    // centred at x = 175. A differing picture aspect then shrinks one side, so 800 x 600 at aspect
    // 1 becomes 600 x 600; 1.34 against 1.333 changes nothing.
    const Case cases[] = {
        {"portrait on a landscape canvas", {3000, 4000}, {800, 600}, true, 0.75, {175, 0, 450, 600}},
        {"never enlarged", {200, 100}, {800, 600}, true, 2, {300, 250, 200, 100}},
        {"no picture: not centred", {3000, 4000}, {800, 600}, false, 0, {0, 0, 450, 600}},
        {"picture narrower than the working size", {4000, 3000}, {800, 600}, true, 1, {100, 0, 600, 600}},
        {"picture wider than the working size", {3000, 3000}, {600, 600}, true, 2, {0, 150, 600, 300}},
        {"close aspects are left alone", {4000, 3000}, {800, 600}, true, 1.34, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        const QRectF frame = CanvasPhotoDisplay::ImageViewFrame(c.photo, c.canvas, c.hasPicture, c.aspect);
        EXPECT_NEAR(frame.x(), c.expected.x(), 1e-6) << c.name;
        EXPECT_NEAR(frame.y(), c.expected.y(), 1e-6) << c.name;
        EXPECT_NEAR(frame.width(), c.expected.width(), 1e-6) << c.name;
        EXPECT_NEAR(frame.height(), c.expected.height(), 1e-6) << c.name;
    }
}

TEST(CanvasPhotoDisplay, OutlineIsRedAfterAFailureWhateverTheCrop)
{
    EXPECT_EQ(CanvasPhotoDisplay::OutlineColor(true, true), QColor(255, 32, 5, 179));
    EXPECT_EQ(CanvasPhotoDisplay::OutlineColor(false, true), QColor(17, 130, 2, 179));
    EXPECT_EQ(CanvasPhotoDisplay::OutlineColor(false, false), QColor(112, 170, 255, 179));
}

TEST(CanvasRenderRequests, TheNewestRequestIsRendered)
{
    // Three requests before the first task starts: the third is ignored, the first task skips its work
    // and the second renders.
    CanvasRenderRequests requests;
    EXPECT_TRUE(requests.Request());
    EXPECT_TRUE(requests.Request());
    EXPECT_FALSE(requests.Request());
    // A skipped task gives up its own place, so no EndTask follows it.
    EXPECT_FALSE(requests.BeginTask());
    EXPECT_TRUE(requests.BeginTask());
    requests.EndTask();
    EXPECT_EQ(requests.Pending(), 0);

    // A task that started before the second request: both render.
    EXPECT_TRUE(requests.Request());
    EXPECT_TRUE(requests.BeginTask());
    EXPECT_TRUE(requests.Request());
    requests.EndTask();
    EXPECT_TRUE(requests.BeginTask());
    requests.EndTask();
    EXPECT_EQ(requests.Pending(), 0);
}
