/*
 * Checks what KwBitmap works out from pixels (visits, emptiness, colour and transparency classes,
 * mean colour, equality) and the images it derives from others (grey, keyed, cropped, adorned).
 * Small pictures with known pixels are built by ImageWith or PartlyOpaque and put into a buffer by
 * LoadPixels, and the results are compared with values that can be worked out by hand. The static
 * functions take a KwImage directly and need no buffer. Bitmaps that were never loaded and null
 * images go through several of the calls too, which fixes the results for missing input.
 */
#include "imaging/KwBitmap.h"
#include "support/ImagingTestUtil.h"

#include "core/KwAppColor.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <cstring>

namespace {

// An image of the colour with some pixels of another colour.
KwImage ImageWith(int width, int height, QColor fill, const std::vector<std::pair<QPoint, QColor>>& dots = {},
                  float scale = 1)
{
    // Dots are written in list order, so a later one at the same point wins. The scale changes
    // only the size in points: 4 x 4 pixels at scale 2 measure 2 x 2 points.
    QImage image = SolidImage(width, height, fill);
    for (const auto& [at, colour] : dots) image.setPixelColor(at, colour);
    return KwImage(image, scale);
}

// A pixel buffer of the image at scale 1.
void LoadPixels(KwBitmap& bitmap, const KwImage& image)
{
    // An ASSERT in a void helper leaves only the helper, so after a failed load the calling test
    // still goes on with its bitmap.
    ASSERT_TRUE(bitmap.Load(image, {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
}

// An image with the given fraction of rows opaque (colour) and the rest clear.
KwImage PartlyOpaque(float fraction, QColor colour = Qt::darkGreen)
{
    // With ten rows only tenths can be told apart, and int() cuts off the rest. A fraction of 0.2
    // fills 2 rows, 20 of the 100 pixels.
    QImage image = SolidImage(10, 10, Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 10, int(fraction * 10)), colour);
    painter.end();
    return KwImage(image, 1);
}

} // namespace

TEST(KwBitmapAnalysis, VisitorsCountAndWrite)
{
    KwBitmap bitmap;
    LoadPixels(bitmap, KwImage(MarkerImage(4, 3), 1));
    int seen = 0;
    // The comma expression counts the visit and then yields false, which lets the visit go on. The
    // result is the number of pixels visited, 4 x 3.
    EXPECT_EQ(bitmap.AnalyzeEachPixel([&](int, int, int, int, int, int) { return ++seen, false; }, false),
              12);
    // Returning true stops the visit, and the pixel that stopped it is counted: the full first row
    // of 4, then x = 0, 1 and 2 of the second, 7 in all.
    EXPECT_EQ(
        bitmap.AnalyzeEachPixel([](int x, int y, int, int, int, int) { return x == 2 && y == 1; }, false),
        2 + 1 + 1 * 4);
    // Values are the stored ones, and the order is row by row.
    bool ordered = true;
    int expected = 0;
    bitmap.AnalyzeEachPixel(
        [&](int x, int y, int r, int g, int b, int a) {
            // Once one pixel is wrong, && skips the rest, so expected stops advancing and ordered
            // stays false to the end.
            ordered = ordered && x + y * 4 == expected++ && QColor(r, g, b, a).rgba() == MarkerColor(x, y);
            return false;
        },
        false);
    EXPECT_TRUE(ordered);

    // Nothing changed: nothing written, the snapshot kept.
    const KwImage before = bitmap.GetUIImage();
    // Returning true does not count as a change by itself: the visitor leaves its reference
    // arguments as they were, so the result is 0.
    EXPECT_EQ(bitmap.ProcessEachPixel([](int, int, int&, int&, int&, int&) { return true; }), 0);
    EXPECT_TRUE(bitmap.cachedImage.IsSameImage(before));
    // Column 0 has one pixel in each of the 3 rows. A real write has to drop the cached image, or
    // GetUIImage could go on giving the old pixels.
    EXPECT_EQ(bitmap.ProcessEachPixel(
                  [](int x, int, int& r, int&, int&, int&) { return x == 0 ? (r = 1, true) : false; }),
              3);
    EXPECT_TRUE(bitmap.cachedImage.IsNull());
    // The bytes of a 32-bit pixel lie in memory as blue, green, red, alpha, so index 2 is red.
    EXPECT_EQ(bitmap.GetPixelPtr(0, 2)[2], 1);

    // An image-context buffer is visited through a copy of at most 128 points, unless full.
    KwBitmap large;
    ASSERT_TRUE(large.Load(ImageWith(400, 200, Qt::red), {0, 0}, 0));
    // The longer side of 400 comes down to 128, a factor of 0.32, which makes 64 of the 200.
    EXPECT_EQ(large.AnalyzeEachPixel([](int, int, int, int, int, int) { return false; }, false), 128 * 64);
    EXPECT_EQ(large.AnalyzeEachPixel([](int, int, int, int, int, int) { return false; }, true), 400 * 200);
    // Processing converts it into a 32-bit pixel buffer.
    EXPECT_EQ(large.ProcessEachPixel([](int, int, int&, int& g, int&, int&) { return g = 5, true; }),
              400 * 200);
    // Both bits are tested together: the conversion must set the pixel format and also take the
    // image-context bit away.
    EXPECT_EQ(large.flags & (BITMAP_IMAGE_CONTEXT | BITMAP_ARGB32), BITMAP_ARGB32);
    EXPECT_EQ(large.GetPixelPtr(10, 10)[1], 5);

    KwBitmap invalid;
    EXPECT_EQ(invalid.AnalyzeEachPixel([](int, int, int, int, int, int) { return false; }, true), 0);
    EXPECT_EQ(invalid.ProcessEachPixel([](int, int, int&, int&, int&, int&) { return true; }), 0);
}

TEST(KwBitmapAnalysis, PixelLayoutOfTheSmallFormats)
{
    KwBitmap rgb16;
    ASSERT_TRUE(rgb16.Init({1, 1}, BITMAP_RGB16 | BITMAP_SCALE_1));
    // Bit 15 is alpha, followed by five bits each of red, green and blue. The visitor sees each
    // colour shifted up by three: 31 becomes 248, 1 becomes 8 and 2 becomes 16. The single alpha
    // bit arrives as 128, not 255.
    const uint16_t word = 0x8000 | 31 << 10 | 1 << 5 | 2;
    std::memcpy(rgb16.pixels, &word, 2);
    int values[4] = {};
    rgb16.AnalyzeEachPixel(
        [&](int, int, int r, int g, int b, int a) {
            values[0] = r, values[1] = g, values[2] = b, values[3] = a;
            return false;
        },
        true);
    EXPECT_EQ(values[0], 248);
    EXPECT_EQ(values[1], 8);
    EXPECT_EQ(values[2], 16);
    EXPECT_EQ(values[3], 128);
    // Writing shifts back down: red 16 is stored as 2 and alpha 0 clears the top bit. Green and
    // blue go through the round trip unchanged.
    rgb16.ProcessEachPixel([](int, int, int& r, int&, int&, int& a) { return r = 16, a = 0, true; });
    uint16_t after;
    std::memcpy(&after, rgb16.pixels, 2);
    EXPECT_EQ(after, uint16_t(2 << 10 | 1 << 5 | 2));

    KwBitmap rgbx;
    ASSERT_TRUE(rgbx.Init({1, 1}, BITMAP_RGBX32 | BITMAP_SCALE_1));
    // This layout has no alpha of its own, so the visitor must report 255 for it.
    rgbx.Clear(QColor(10, 20, 30));
    rgbx.AnalyzeEachPixel(
        [&](int, int, int r, int g, int b, int a) {
            values[0] = r, values[1] = g, values[2] = b, values[3] = a;
            return false;
        },
        true);
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(values[1], 20);
    EXPECT_EQ(values[2], 30);
    EXPECT_EQ(values[3], 255);
}

TEST(KwBitmapAnalysis, Emptiness)
{
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Init({5, 5}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    // This is the last byte of the first row. The check needs a row longer than 5 x 4 = 20 bytes;
    // in a tightly packed row the byte would be the alpha of pixel (4, 0).
    bitmap.pixels[bitmap.bytesPerRow - 1] = 7; // row padding is not examined
    EXPECT_TRUE(bitmap.IsEmpty());
    // Blue alone, with alpha still 0, already makes the buffer not empty: the test is on stored
    // bytes, not on visibility.
    bitmap.GetPixelPtr(4, 4)[0] = 1;
    EXPECT_FALSE(bitmap.IsEmpty());

    KwBitmap context;
    ASSERT_TRUE(context.Load(ImageWith(300, 300, Qt::transparent), {0, 0}, 0));
    EXPECT_TRUE(context.IsEmpty());
    ASSERT_TRUE(context.Load(ImageWith(300, 300, Qt::transparent, {{QPoint(299, 299), Qt::red}}), {0, 0}, 0));
    EXPECT_FALSE(context.IsEmpty()); // analysed at full size: the one pixel counts
    KwBitmap invalid;
    EXPECT_TRUE(invalid.IsEmpty());
}

TEST(KwBitmapAnalysis, MonochromeClasses)
{
    // A near black next to black already gives the black-and-white class, though no white is
    // present. The two reds of "one colour" lie about 12 degrees of hue apart and still pass as
    // one; red and blue, 240 degrees apart, do not.
    const struct
    {
        const char* what;
        KwImage image;
        KwBitmap::MonochromnessType type;
    } cases[] = {
        {"nearly clear", ImageWith(4, 4, QColor(255, 0, 0, 31)), KwBitmap::MONOCHROME_ONE_COLOR},
        {"black", ImageWith(4, 4, Qt::black), KwBitmap::MONOCHROME_BLACK},
        {"white", ImageWith(4, 4, Qt::white), KwBitmap::MONOCHROME_WHITE},
        {"black and near black", ImageWith(4, 4, Qt::black, {{QPoint(2, 2), QColor(10, 10, 10)}}),
         KwBitmap::MONOCHROME_BLACK_AND_WHITE},
        {"black and white", ImageWith(4, 4, Qt::black, {{QPoint(1, 1), Qt::white}}),
         KwBitmap::MONOCHROME_BLACK_AND_WHITE},
        {"black and red", ImageWith(4, 4, Qt::black, {{QPoint(2, 2), Qt::red}}), KwBitmap::MONOCHROME_NONE},
        {"greys", ImageWith(4, 4, QColor(100, 100, 100), {{QPoint(1, 1), QColor(180, 180, 180)}}),
         KwBitmap::MONOCHROME_GRAY},
        {"one colour", ImageWith(4, 4, QColor(200, 30, 30), {{QPoint(1, 1), QColor(220, 60, 20)}}),
         KwBitmap::MONOCHROME_ONE_COLOR},
        {"two colours", ImageWith(4, 4, QColor(200, 30, 30), {{QPoint(3, 3), QColor(30, 30, 200)}}),
         KwBitmap::MONOCHROME_NONE},
    };
    for (const auto& c : cases) {
        KwBitmap bitmap;
        LoadPixels(bitmap, c.image);
        // Starts outside the enum values, so a call that never sets the type fails the comparison
        // below.
        KwBitmap::MonochromnessType type = KwBitmap::MonochromnessType(-1);
        EXPECT_EQ(bitmap.IsMonochrome(&type, true), c.type != KwBitmap::MONOCHROME_NONE) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
    }
}

TEST(KwBitmapAnalysis, TransparencyClasses)
{
    // A photo: varied opaque pixels, with a light or dark backdrop over 40 % of the rows.
    auto photo = [](QColor backdrop) {
        // Rows 0 to 3 are the backdrop. Below them red runs from 100 to 190 across each row, which
        // keeps the picture from being a single colour.
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                image.setPixel(x, y, y < 4 ? backdrop.rgb() : qRgb(100 + 10 * x, 80, 60));
        return KwImage(image, 1);
    };
    const struct
    {
        const char* what;
        KwImage image;
        bool result;
        KwBitmap::TransparencyType type;
        QColor backdrop;
    } cases[] = {
        {"one opaque colour", ImageWith(5, 5, Qt::blue), false, KwBitmap::TRANSPARENCY_UNIFORM, Qt::white},
        {"white backdrop", photo(Qt::white), false, KwBitmap::TRANSPARENCY_BACKDROP, Qt::white},
        {"black backdrop", photo(Qt::black), false, KwBitmap::TRANSPARENCY_BACKDROP, Qt::black},
        {"plain photo", photo(QColor(120, 120, 90)), false, KwBitmap::TRANSPARENCY_OPAQUE, Qt::white},
        {"clear", ImageWith(5, 5, Qt::transparent), true, KwBitmap::TRANSPARENCY_CLEAR, Qt::white},
        {"20 % opaque", PartlyOpaque(0.2f), true, KwBitmap::TRANSPARENCY_MOSTLY_CLEAR, Qt::white},
        {"50 % opaque", PartlyOpaque(0.5f), true, KwBitmap::TRANSPARENCY_MOSTLY_OPAQUE, Qt::white},
    };
    for (const auto& c : cases) {
        KwBitmap bitmap;
        LoadPixels(bitmap, c.image);
        KwBitmap::TransparencyType type = KwBitmap::TransparencyType(-1);
        // Starts as an invalid colour, so the white expected in most rows must really have been
        // written by the call.
        QColor backdrop;
        EXPECT_EQ(bitmap.IsTransparent(&type, true, &backdrop), c.result) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(backdrop, c.backdrop) << c.what;
        EXPECT_EQ(bitmap.IsTransparent(nullptr, true, nullptr), c.result) << c.what;
    }
    KwBitmap empty;
    // Both results start at values other than the expected ones: a failed analysis must still
    // reset them.
    KwBitmap::TransparencyType type = KwBitmap::TRANSPARENCY_BACKDROP;
    QColor backdrop = Qt::red;
    EXPECT_FALSE(empty.IsTransparent(&type, false, &backdrop));
    EXPECT_EQ(type, KwBitmap::TRANSPARENCY_NONE);
    EXPECT_EQ(backdrop, QColor(Qt::white));
}

TEST(KwBitmapAnalysis, MeanColour)
{
    // Clear pixels count with zero in every channel, so the mean red is 0.5 and not the 1.0 of the
    // visible half.
    QImage image = SolidImage(100, 100, Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 50, 100), Qt::red);
    painter.end();
    KwBitmap bitmap;
    LoadPixels(bitmap, KwImage(image, 1));
    // The tolerance of 0.002 admits both 127/255 (0.4980) and 128/255 (0.5020), the two 8-bit
    // neighbours of one half.
    const QColor mean = bitmap.GetMedianColor(false);
    EXPECT_NEAR(mean.redF(), 0.5, 0.002);
    EXPECT_NEAR(mean.greenF(), 0, 0.002);
    EXPECT_NEAR(mean.alphaF(), 0.5, 0.002);

    // A large buffer is measured on a small copy unless full.
    KwBitmap large;
    LoadPixels(large, ImageWith(600, 300, QColor(0, 0, 255)));
    EXPECT_NEAR(large.GetMedianColor(false).blueF(), 1.0, 0.002);
    EXPECT_NEAR(large.GetMedianColor(true).blueF(), 1.0, 0.002);
    KwBitmap invalid;
    EXPECT_FALSE(invalid.GetMedianColor(true).isValid());
}

TEST(KwBitmapAnalysis, IdenticalImages)
{
    const KwImage a = ImageWith(6, 4, Qt::red, {{QPoint(5, 3), Qt::blue}});
    const KwImage b = ImageWith(6, 4, Qt::red, {{QPoint(5, 3), Qt::blue}});
    // Differs from the first image in the very last pixel only, which a full comparison must reach
    // and the quick one does not look at.
    const KwImage c = ImageWith(6, 4, Qt::red, {{QPoint(5, 3), Qt::green}});
    EXPECT_TRUE(KwBitmap::AreImagesIdentical(a, b, false));
    EXPECT_FALSE(KwBitmap::AreImagesIdentical(a, c, false));
    EXPECT_TRUE(KwBitmap::AreImagesIdentical(a, c, true)); // only the first byte of each row
    EXPECT_FALSE(KwBitmap::AreImagesIdentical(a, ImageWith(6, 4, Qt::red, {}, 2), false));
    EXPECT_FALSE(KwBitmap::AreImagesIdentical(a, ImageWith(4, 6, Qt::red), false));
}

TEST(KwBitmapAnalysis, MonochromeImages)
{
    // The plain mean (30 + 60 + 90) / 3 gives 60, where a weighted grey such as qGray gives 54.
    // The clear pixel must stay entirely zero.
    const KwImage image = ImageWith(2, 1, QColor(30, 60, 90), {{QPoint(1, 0), QColor(0, 0, 0, 0)}}, 2);
    const KwImage grey = KwBitmap::NewMonochromeImage(image);
    ASSERT_FALSE(grey.IsNull());
    EXPECT_EQ(grey.GetScale(), 2.0f);
    EXPECT_EQ(grey.GetQImage().pixel(0, 0), qRgb(60, 60, 60));
    EXPECT_EQ(grey.GetQImage().pixel(1, 0), 0u);

    const KwImage toned = KwBitmap::NewMonochromeImage(ImageWith(1, 1, QColor(1, 1, 1)), QColor(255, 0, 0));
    const QRgb pixel = toned.GetQImage().pixel(0, 0);
    // Mean of the brightnesses of near black and red: a dark red, never white.
    EXPECT_GT(qRed(pixel), qGreen(pixel));
    EXPECT_LT(qRed(pixel), 140);
    EXPECT_TRUE(KwBitmap::NewMonochromeImage(KwImage()).IsNull());
}

TEST(KwBitmapAnalysis, TransparentBackdrop)
{
    // Without a given colour, alpha is twice the smallest channel distance from white. The light
    // grey is 15 away and gets 30; the dark blue is at least 195 away, twice that exceeds 255, and
    // it stays as it was.
    const KwImage logo = ImageWith(
        4, 1, Qt::white, {{QPoint(1, 0), QColor(20, 20, 60)}, {QPoint(2, 0), QColor(240, 240, 240)}});
    const KwImage result = KwBitmap::MakeImageTransparent(logo);
    const QImage pixels = result.GetQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0);
    EXPECT_EQ(pixels.pixel(1, 0), qRgb(20, 20, 60));
    const QRgb faded = pixels.pixel(2, 0);
    EXPECT_EQ(qAlpha(faded), 30);
    // Valid premultiplied: no colour value above the alpha; unpremultiplied it is the light grey again.
    EXPECT_LE(qRed(faded), 30);
    // At alpha 30 one step of a stored colour is worth 8.5 after dividing the alpha out: 240 is
    // stored as 28 and comes back as 238.
    EXPECT_NEAR(QColor::fromRgba(qUnpremultiply(faded)).red(), 240, 8);

    // A colour given: pixels near it fade by their smallest difference.
    const KwImage keyed =
        KwBitmap::MakeImageTransparent(ImageWith(2, 1, QColor(0, 200, 0)), QColor(5, 210, 8));
    // The distances are 5, 10 and 8; the smallest one doubled gives 10.
    EXPECT_EQ(qAlpha(keyed.GetQImage().pixel(0, 0)), 10);
    EXPECT_TRUE(KwBitmap::MakeImageTransparent(KwImage()).IsNull());
}

TEST(KwBitmapAnalysis, AutoCrop)
{
    // With nothing visible there is nothing to crop to, so the image keeps its width instead of
    // shrinking to the minimum size.
    const KwImage clear = ImageWith(20, 20, Qt::transparent);
    EXPECT_EQ(KwBitmap::NewAutoCroppedImage(clear, {8, 8}).GetPixelWidth(), 20);

    QImage canvas = SolidImage(300, 300, Qt::transparent);
    QPainter painter(&canvas);
    painter.fillRect(QRect(100, 50, 10, 10), Qt::red);
    painter.fillRect(QRect(285, 200, 10, 10), Qt::blue);
    painter.end();
    // The red square alone: crop it, grown to the minimum size, right and down.
    QImage redOnly = canvas.copy();
    QPainter eraser(&redOnly);
    // Painting a transparent colour in the default mode would change nothing; the Clear mode
    // really empties the pixels.
    eraser.setCompositionMode(QPainter::CompositionMode_Clear);
    eraser.fillRect(QRect(280, 190, 20, 30), Qt::transparent);
    eraser.end();
    const KwImage cropped = KwBitmap::NewAutoCroppedImage(KwImage(redOnly, 1), {128, 48});
    ASSERT_EQ(cropped.GetPixelWidth(), 128);
    ASSERT_EQ(cropped.GetPixelHeight(), 48);
    EXPECT_EQ(cropped.GetQImage().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(cropped.GetQImage().pixel(9, 9), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(cropped.GetQImage().pixel(10, 10)), 0);

    // The blue square near the right edge: the clipped piece (15 pixels wide) centred.
    QImage blueOnly = SolidImage(300, 300, Qt::transparent);
    QPainter blue(&blueOnly);
    blue.fillRect(QRect(285, 200, 10, 10), Qt::blue);
    blue.end();
    // From x = 285 a width of 128 would end at 413, but the canvas ends at 300, so 15 columns
    // remain. They start at (128 - 15) / 2 = 56.5. Downwards 200 + 48 still fits.
    const KwImage centred = KwBitmap::NewAutoCroppedImage(KwImage(blueOnly, 1), {128, 48});
    ASSERT_EQ(centred.GetPixelWidth(), 128);
    ASSERT_EQ(centred.GetPixelHeight(), 48);
    // Piece 15 x 48 at x 56.5: the square's middle is blue, the outside clear.
    EXPECT_EQ(qBlue(centred.GetQImage().pixel(62, 5)), 255);
    EXPECT_EQ(qAlpha(centred.GetQImage().pixel(10, 5)), 0);
    EXPECT_EQ(qAlpha(centred.GetQImage().pixel(62, 30)), 0);
}

TEST(KwBitmapAnalysis, Adornment)
{
    ScreenScaleScope screen(2);
    const KwImage image = ImageWith(10, 10, Qt::green);
    KwGRect seen{0, 0, 0, 0};
    const KwImage adorned = KwBitmap::NewAdornedImage(image, [&](QPainter* painter, const KwGRect& rect) {
        // The callback works in points and runs after the image is drawn: one point covers 2 x 2
        // pixels here, so pixel (1, 1) turns red over the green.
        seen = rect;
        painter->fillRect(QRectF(0, 0, 1, 1), Qt::red);
    });
    EXPECT_EQ(adorned.GetScale(), 2.0f);
    EXPECT_EQ(adorned.GetPixelWidth(), 20);
    EXPECT_EQ(seen.w, 10.0f);
    EXPECT_EQ(adorned.GetQImage().pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(adorned.GetQImage().pixel(10, 10), qRgb(0, 255, 0));
}
