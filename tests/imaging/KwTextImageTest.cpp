/*
 * Checks the images that KwTextImage::NewTextImage makes from attributed text, mostly by measuring
 * the box of inked pixels. A negative or unset side follows the text, while two given sides make
 * the font fit them; backgrounds, scale and margin follow. Apart from the scale test, images are
 * asked for at scale 1, so points and pixels coincide. Positions of ink are mostly compared with a
 * tolerance, since they depend on glyph shapes and rounding.
 */
#include "imaging/KwTextImage.h"
#include "support/ImagingTestUtil.h"
#include "support/TestInkBox.h"

#include "core/KwAppFont.h"
#include "core/KwDefs.h"

#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>

TEST(KwTextImage, AnUnlimitedSideTakesTheTextsSize)
{
    const KwRichStr text(QStringLiteral("Watermark"), DejaVuFont(20), Qt::black);
    const KwImage image = KwTextImage::NewTextImage(text, {float(KW_UNSET), 40}, 1, {0, 0});
    ASSERT_FALSE(image.IsNull());
    EXPECT_FLOAT_EQ(image.GetSize().h, 40);
    // Measured against a limit of 35000 points, the text stays on one line, so this is its natural
    // width.
    EXPECT_NEAR(image.GetSize().w, text.Measure(35000).w, 1);
    // The text keeps its font: its ink is about as high as the font's capitals, centred vertically.
    const QRect ink = InkBox(image.GetQImage());
    // Capitals of about 0.73 of 20 points are some 15 pixels high. A font enlarged to fill the
    // 40-point side would exceed 22.
    EXPECT_LT(ink.height(), 22);
    EXPECT_NEAR(ink.center().y(), 20, 6);

    // An empty text: transparent, 1 point on an unlimited side.
    const KwImage empty = KwTextImage::NewTextImage(KwRichStr(), {-1, 30}, 1);
    ASSERT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.GetSize().w, 1);
    EXPECT_EQ(empty.GetSize().h, 30);
    EXPECT_TRUE(InkBox(empty.GetQImage()).isEmpty());
    const KwImage sized = KwTextImage::NewTextImage(KwRichStr(), {20, 10}, 1);
    EXPECT_EQ(sized.GetSize().w, 20);
    EXPECT_TRUE(InkBox(sized.GetQImage()).isEmpty());
}

TEST(KwTextImage, BothSidesGivenRefontTheTextToFillTheSmallerSide)
{
    // One letter at any size comes out at the fitted size, centred.
    for (const float size : {8.0f, 60.0f}) {
        const KwRichStr text(QStringLiteral("H"), DejaVuFont(size), Qt::black);
        const KwImage image = KwTextImage::NewTextImage(text, {76, 76}, 1, {0, 0});
        ASSERT_EQ(image.GetQImage().size(), QSize(76, 76));
        const QRect ink = InkBox(image.GetQImage());
        // The expected size depends on the 76-point side alone, so the 8 and 60-point letters must
        // come out alike.
        const float fitted = KwApp_FitFontSize(QFont(), 76);
        EXPECT_NEAR(ink.height(), 0.73 * fitted, 0.1 * fitted) << size; // the capital height of the face
        EXPECT_NEAR(ink.center().x(), 38, 2) << size;
    }
    // A longer text wraps at 76 points and is cut at the edges, its box still centred.
    const KwRichStr longer(QStringLiteral("HHHH HHHH HHHH"), DejaVuFont(10), Qt::black);
    const QImage wrapped = KwTextImage::NewTextImage(longer, {76, 76}, 1, {0, 0}).GetQImage();
    const QRect ink = InkBox(wrapped);
    // Ink in the first and in the last row shows that the lines run over at both ends, as a
    // centred box that is too tall must.
    EXPECT_EQ(ink.top(), 0);
    EXPECT_EQ(ink.bottom(), 75);
}

TEST(KwTextImage, BackgroundColours)
{
    KwRichStr text(QStringLiteral("ab"), DejaVuFont(20), Qt::black);
    // Without a range the colour covers the text from its first character, and then it fills the
    // whole image, corners included.
    text.SetAttributes({{KW_BACKGROUND_COLOR_ATTRIBUTE, QColor(Qt::yellow)}});
    const QImage filled = KwTextImage::NewTextImage(text, {-1, 60}, 1).GetQImage();
    for (const QPoint corner : {QPoint(0, 0), QPoint(filled.width() - 1, 0), QPoint(0, filled.height() - 1),
                                QPoint(filled.width() - 1, filled.height() - 1)})
        EXPECT_EQ(filled.pixelColor(corner), QColor(Qt::yellow));

    // A colour later in the text is drawn only behind its characters.
    KwRichStr later(QStringLiteral("ab"), DejaVuFont(20), Qt::black);
    // The range starts at character 1 and is 1 long, so only the "b" has the colour.
    later.SetAttributes({{KW_BACKGROUND_COLOR_ATTRIBUTE, QColor(Qt::yellow)}}, {1, 1});
    const QImage behind = KwTextImage::NewTextImage(later, {-1, 60}, 1).GetQImage();
    EXPECT_EQ(qAlpha(behind.pixel(0, 0)), 0);
    // The left third of the image lies within the "a", so yellow there would mean that the colour
    // spread beyond its character.
    int yellowLeft = 0, yellowRight = 0;
    for (int y = 0; y < behind.height(); ++y)
        for (int x = 0; x < behind.width(); ++x)
            if (behind.pixelColor(x, y) == QColor(Qt::yellow))
                ++(x < behind.width() / 3 ? yellowLeft : yellowRight);
    EXPECT_EQ(yellowLeft, 0);
    EXPECT_GT(yellowRight, 100);
}

TEST(KwTextImage, ScaleStaysWithinOneAndTheScreenScale)
{
    ScreenScaleScope screen(2);
    const KwRichStr text(QStringLiteral("x"), DejaVuFont(12), Qt::black);
    struct Case
    {
        float asked;
        float made;
    };
    // With a screen scale of 2, 3 is cut to 2 and 0.5 raised to 1, while a negative or unset scale
    // takes the screen's. 1.5 lies within the range and stays, giving 20 * 1.5 = 30 pixels.
    for (const Case& c :
         {Case{3, 2}, Case{0.5f, 1}, Case{-1, 2}, Case{float(KW_UNSET), 2}, Case{1.5f, 1.5f}}) {
        const KwImage image = KwTextImage::NewTextImage(text, {20, 20}, c.asked, {float(KW_UNSET), -1});
        EXPECT_FLOAT_EQ(image.GetScale(), c.made) << c.asked;
        EXPECT_EQ(image.GetPixelWidth(), int(20 * c.made)) << c.asked;
    }
}

TEST(KwTextImage, AMarginMovesTheTextUpAndLeftByHalfOfIt)
{
    const KwRichStr text(QStringLiteral("H"), DejaVuFont(12), Qt::black);
    const QRect plain = InkBox(KwTextImage::NewTextImage(text, {100, 100}, 1, {0, 0}).GetQImage());
    EXPECT_NEAR(plain.center().x(), 50, 2);
    // The margin also shrinks the fitted font to 60 points of line.
    const QRect withMargin = InkBox(KwTextImage::NewTextImage(text, {100, 100}, 1, {40, 40}).GetQImage());
    // Half of the 40-point margin moves the centre from 50 to 30. The font is fitted to 100 - 40 =
    // 60 points, hence the factor 0.6 for the height.
    EXPECT_NEAR(withMargin.center().x(), 30, 2);
    EXPECT_NEAR(withMargin.height(), plain.height() * 0.6, 2);
}
