#include "imaging/KwBitmap.h"
#include "support/ImagingTestUtil.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <cstring>

namespace {

// A pixel-mode bitmap of width x height pixels at scale 1 whose pixels are MarkerColor(x, y).
void MakeMarkerBitmap(KwBitmap& bitmap, int width, int height, uint32_t format = BITMAP_ARGB32)
{
    ASSERT_TRUE(bitmap.Load(KwImage(MarkerImage(width, height), 1), {0, 0}, format | BITMAP_SCALE_1));
}

} // namespace

TEST(KwBitmapTransform, FlipsInPixelMode)
{
    KwBitmap bitmap;
    MakeMarkerBitmap(bitmap, 3, 3);
    bitmap.GetUIImage(); // a snapshot that the flip must drop
    bitmap.FlipUpsideDown();
    EXPECT_TRUE(bitmap.cachedImage.IsNull());
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(PixelWord(bitmap, x, 0), MarkerColor(x, 2));
        EXPECT_EQ(PixelWord(bitmap, x, 1), MarkerColor(x, 1));
        EXPECT_EQ(PixelWord(bitmap, x, 2), MarkerColor(x, 0));
    }
    bitmap.FlipUpsideDown();
    bitmap.FlipHorisontal();
    EXPECT_EQ(PixelWord(bitmap, 0, 1), MarkerColor(2, 1));
    EXPECT_EQ(PixelWord(bitmap, 1, 1), MarkerColor(1, 1));
    bitmap.FlipHorisontal();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelWord(bitmap, x, y), MarkerColor(x, y));

    // One pixel high: nothing moves.
    KwBitmap line;
    MakeMarkerBitmap(line, 4, 1);
    line.FlipUpsideDown();
    EXPECT_EQ(PixelWord(line, 0, 0), MarkerColor(0, 0));

    // Grey pixels are single bytes; the padding of the row stays.
    KwBitmap grey;
    ASSERT_TRUE(grey.Init({5, 1}, BITMAP_GRAY8 | BITMAP_SCALE_1));
    ASSERT_EQ(grey.bytesPerRow, 8);
    const uint8_t row[8] = {1, 2, 3, 4, 5, 9, 9, 9};
    std::memcpy(grey.pixels, row, 8);
    grey.FlipHorisontal();
    const uint8_t flipped[8] = {5, 4, 3, 2, 1, 9, 9, 9};
    EXPECT_EQ(std::memcmp(grey.pixels, flipped, 8), 0);
}

TEST(KwBitmapTransform, RotationTurnsCounterClockwiseInBothModes)
{
    // Pixel mode: 4 x 2 becomes 2 x 4; the top row becomes the left column read bottom to top.
    KwBitmap bitmap;
    bitmap.scale = 2;
    ASSERT_TRUE(bitmap.Init({2, 1}, BITMAP_ARGB32));
    ASSERT_EQ(bitmap.width, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            std::memcpy(bitmap.GetPixelPtr(x, y), &(const uint32_t&)MarkerColor(x, y), 4);
    bitmap.RotateRight();
    ASSERT_EQ(bitmap.width, 2);
    ASSERT_EQ(bitmap.height, 4);
    EXPECT_EQ(bitmap.scale, 2.0f);
    EXPECT_EQ(bitmap.flags, BITMAP_ARGB32);
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 4; ++u)
            EXPECT_EQ(PixelWord(bitmap, v, 3 - u), MarkerColor(u, v)) << u << "," << v;

    // Image-context mode gives the same picture.
    KwBitmap context;
    ASSERT_TRUE(context.Load(KwImage(MarkerImage(4, 2), 1), {0, 0}, 0));
    context.RotateRight();
    EXPECT_EQ(context.width, 2);
    EXPECT_EQ(context.height, 4);
    const QImage turned = context.GetUIImage().GetQImage();
    ASSERT_EQ(turned.size(), QSize(2, 4));
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 4; ++u) EXPECT_EQ(turned.pixel(v, 3 - u), MarkerColor(u, v));

    // A screen-scale bitmap keeps its own scale.
    ScreenScaleScope screen(3);
    KwBitmap screenBitmap;
    ASSERT_TRUE(screenBitmap.Load(KwImage(MarkerImage(5, 3), 1), {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    screenBitmap.flags |= BITMAP_SCREEN_SCALE;
    screenBitmap.RotateRight();
    EXPECT_EQ(screenBitmap.scale, 1.0f);
    EXPECT_EQ(screenBitmap.width, 3);
    EXPECT_EQ(screenBitmap.height, 5);
    EXPECT_EQ(PixelWord(screenBitmap, 0, 4), MarkerColor(0, 0));
}

TEST(KwBitmapTransform, FlipsInImageContextMode)
{
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(KwImage(MarkerImage(3, 2), 1), {0, 0}, 0));
    bitmap.FlipUpsideDown();
    EXPECT_EQ(bitmap.GetUIImage().GetQImage().pixel(0, 0), MarkerColor(0, 1));
    bitmap.FlipHorisontal();
    EXPECT_EQ(bitmap.GetUIImage().GetQImage().pixel(0, 0), MarkerColor(2, 1));
    EXPECT_EQ(bitmap.pixels, nullptr);

    KwBitmap invalid;
    invalid.FlipUpsideDown();
    invalid.RotateRight();
    invalid.Tint(Qt::red, 1);
    EXPECT_FALSE(invalid.IsValid());
}

TEST(KwBitmapTransform, TintRules)
{
    // A half-transparent, a clear and an opaque pixel.
    QImage source(3, 1, QImage::Format_ARGB32_Premultiplied);
    source.setPixel(0, 0, qRgba(100, 50, 0, 128));
    source.setPixel(1, 0, qRgba(0, 0, 0, 0));
    source.setPixel(2, 0, qRgba(200, 200, 200, 255));
    const KwImage image(source, 1);

    for (float strength : {1.0f, -1.0f, float(KW_UNSET), 0.3f}) {
        const QImage tinted = KwBitmap::NewTintedImage(image, QColor(0, 0, 255), strength).GetQImage();
        ASSERT_EQ(tinted.size(), QSize(3, 1));
        EXPECT_EQ(qAlpha(tinted.pixel(1, 0)), 0) << strength;
        if (strength != 0.3f) {
            EXPECT_NEAR(qAlpha(tinted.pixel(0, 0)), 128, 1) << strength;
            EXPECT_EQ(qAlpha(tinted.pixel(2, 0)), 255) << strength;
            // Overlay of a light grey over blue keeps blue strong and red raised.
            EXPECT_GT(qBlue(tinted.pixel(2, 0)), 200);
        } else {
            EXPECT_EQ(qAlpha(tinted.pixel(2, 0)), 255); // a + 1 - a = 1 for an opaque pixel
            EXPECT_LT(qAlpha(tinted.pixel(0, 0)), 128);
        }
    }
    // No colour: a template image with the same pixels.
    const KwImage plain = KwBitmap::NewTintedImage(image, QColor(), 1);
    EXPECT_TRUE(plain.IsTemplate());
    EXPECT_EQ(plain.GetQImage(), source);

    // Tint turns a pixel buffer into an image-context buffer of the same point size.
    ScreenScaleScope screen(1);
    KwBitmap bitmap;
    bitmap.scale = 2;
    ASSERT_TRUE(bitmap.Init({3, 2}, BITMAP_ARGB32));
    bitmap.Clear(Qt::white);
    bitmap.Tint(Qt::red, 1);
    EXPECT_EQ(bitmap.flags, BITMAP_IMAGE_CONTEXT | BITMAP_NO_CLEAR);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(bitmap.scale, 2.0f);
    EXPECT_EQ(bitmap.width, 6);
    EXPECT_EQ(bitmap.height, 4);
    const QRgb pixel = bitmap.GetUIImage().GetQImage().pixel(1, 1);
    EXPECT_EQ(qAlpha(pixel), 255);
    EXPECT_EQ(qRed(pixel), 255);
}
