#include "imaging/KwColorPalette.h"

#include "imaging/KwBitmap.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <array>

namespace {

QImage Filled(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Two colours side by side: the first over the left share of the width.
QImage TwoColours(int width, int height, const QColor& first, const QColor& second, double share)
{
    QImage image = Filled(width, height, second);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, int(width * share), height), first);
    return image;
}

void ExpectColour(const QColor& colour, double red, double green, double blue)
{
    ASSERT_TRUE(colour.isValid());
    EXPECT_NEAR(colour.redF() * 255, red, 0.01);
    EXPECT_NEAR(colour.greenF() * 255, green, 0.01);
    EXPECT_NEAR(colour.blueF() * 255, blue, 0.01);
    EXPECT_EQ(colour.alphaF(), 1);
}

} // namespace

TEST(KwColorPalette, TransparentImagesGiveNoColours)
{
    for (const QColor& colour : {QColor(0, 0, 0, 0), QColor(255, 0, 0, 31)}) {
        std::array<QColor, 5> colours;
        colours.fill(Qt::red);
        EXPECT_EQ(KwColorPalette::GetImageColorPalette(KwImage(Filled(8, 8, colour)), 4, colours.data()), 0);
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(colours[size_t(i)].isValid());
        EXPECT_TRUE(colours[4].isValid()); // beyond count: untouched
    }
    // Missing pieces leave the array alone.
    std::array<QColor, 2> colours{QColor(Qt::red), QColor(Qt::red)};
    EXPECT_EQ(KwColorPalette::GetImageColorPalette(KwImage(), 2, colours.data()), 0);
    EXPECT_EQ(KwColorPalette::GetImageColorPalette(KwImage(Filled(4, 4, Qt::red)), 0, colours.data()), 0);
    EXPECT_TRUE(colours[0].isValid());
    KwBitmap empty;
    EXPECT_EQ(KwColorPalette::GetColorPalette(empty, 2, colours.data()), 0);
}

TEST(KwColorPalette, ASingleColourIsToppedUpWithItsVariants)
{
    // A grey: every variant is a grey, ordered from light to dark, each twice.
    std::array<QColor, 25> colours;
    ASSERT_EQ(KwColorPalette::GetImageColorPalette(KwImage(Filled(16, 16, QColor(128, 128, 128))), 25,
                                                   colours.data()),
              14);
    const double levels[] = {192, 166.4, 147.2, 128, 108.8, 89.6, 64};
    for (int i = 0; i < 14; ++i)
        ExpectColour(colours[size_t(i)], levels[i / 2], levels[i / 2], levels[i / 2]);
    EXPECT_FALSE(colours[14].isValid());

    // A channel at 255 stays 255 in the lighter variants.
    ASSERT_EQ(
        KwColorPalette::GetImageColorPalette(KwImage(Filled(16, 16, QColor(255, 64, 0))), 25, colours.data()),
        14);
    int atFull = 0;
    for (int i = 0; i < 14; ++i) {
        EXPECT_LE(colours[size_t(i)].redF(), 1.0);
        atFull += colours[size_t(i)].redF() == 1.0;
    }
    EXPECT_EQ(atFull, 8); // the colour itself and the variants 1.3, 1.5 and 1.15, twice each
}

TEST(KwColorPalette, FrequentColoursComeFirstAndThePaletteIsOrdered)
{
    const QColor red(250, 30, 30), blue(30, 30, 250);
    const KwImage image(TwoColours(20, 10, red, blue, 0.7));
    std::array<QColor, 5> colours;
    ASSERT_EQ(KwColorPalette::GetImageColorPalette(image, 5, colours.data()), 5);
    // Both colours twice and the more frequent one lightened by 1.3: reds by hue, lighter first, then blue.
    ExpectColour(colours[0], 255, 39, 39);
    ExpectColour(colours[1], 250, 30, 30);
    ExpectColour(colours[2], 250, 30, 30);
    ExpectColour(colours[3], 30, 30, 250);
    ExpectColour(colours[4], 30, 30, 250);

    ASSERT_EQ(KwColorPalette::GetImageColorPalette(image, 1, colours.data()), 1);
    ExpectColour(colours[0], 250, 30, 30);
    const KwImage mostlyBlue(TwoColours(20, 10, red, blue, 0.3));
    ASSERT_EQ(KwColorPalette::GetImageColorPalette(mostlyBlue, 1, colours.data()), 1);
    ExpectColour(colours[0], 30, 30, 250);
}

TEST(KwColorPalette, SemiTransparentPixelsCountWithTheirStoredValues)
{
    std::array<QColor, 1> colours;
    ASSERT_EQ(KwColorPalette::GetImageColorPalette(KwImage(Filled(6, 6, QColor(255, 0, 0, 128))), 1,
                                                   colours.data()),
              1);
    ExpectColour(colours[0], 128, 0, 0);
}

TEST(KwColorPalette, LargeBuffersAreAnalysedFromASmallCopy)
{
    KwBitmap bitmap;
    bitmap.scale = 1;
    ASSERT_TRUE(bitmap.Init({600, 400}, BITMAP_ARGB32));
    bitmap.Clear(QColor(20, 200, 20));
    QPainter* painter = bitmap.BecomeRenderTarget(false);
    ASSERT_TRUE(painter);
    painter->fillRect(QRectF(0, 0, 200, 400), QColor(200, 20, 200));
    bitmap.ResignRenderTarget();

    std::array<QColor, 2> colours;
    ASSERT_EQ(KwColorPalette::GetColorPalette(bitmap, 2, colours.data()), 2);
    // Green (hue 1/3) before purple (hue 5/6); the edge between them blends into a few rare colours.
    ExpectColour(colours[0], 20, 200, 20);
    ExpectColour(colours[1], 200, 20, 200);
}
