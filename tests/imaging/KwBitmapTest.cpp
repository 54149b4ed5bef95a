/*
 * Checks KwBitmap from Init to Free, in two modes: pixel mode, where the bitmap owns memory a
 * QImage painter draws into, and image-context mode, where pixels stays null and the content lives
 * in a picture or an image context. Init takes a size in points and flags that settle format,
 * scale and row layout. Drawing must sit between BecomeRenderTarget, which installs the current
 * context, and ResignRenderTarget, which removes it and returns a snapshot. That snapshot is also
 * held in cachedImage and may share the bitmap's memory, so later tests check that changes on
 * either side stay apart.
 */
#include "imaging/KwBitmap.h"

#include "core/KwMem.h"
#include "support/ImagingTestUtil.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <cstring>

TEST(KwBitmap, DefaultFlagsGiveArgbAtScreenScale)
{
    // Has to precede Init: the size {4, 3} is in points, and only a screen scale of 2 turns it
    // into the 8 x 6 pixels expected below.
    ScreenScaleScope screen(2);
    for (uint32_t flags : {0u, 0xFFFFFFFFu, 0x0DFA0000u}) {
        KwBitmap bitmap;
        ASSERT_TRUE(bitmap.Init({4, 3}, flags)) << flags;
        EXPECT_EQ(bitmap.flags, 0x100004u);
        EXPECT_EQ(bitmap.scale, 2.0f);
        EXPECT_EQ(bitmap.width, 8);
        EXPECT_EQ(bitmap.height, 6);
        EXPECT_EQ(bitmap.context->GetImage().format(), QImage::Format_ARGB32_Premultiplied);
    }
    KwBitmap bitmap;
    // The screen scale of 2 is still in force here, so a result of 1 shows that the flag overrides
    // it. No format bit is given, and ARGB is filled in.
    ASSERT_TRUE(bitmap.Init({4, 3}, BITMAP_SCALE_1));
    EXPECT_EQ(bitmap.flags, BITMAP_SCALE_1 | BITMAP_ARGB32);
    EXPECT_EQ(bitmap.scale, 1.0f);
}

TEST(KwBitmap, SizeSnapsToPixelGridUnlessAsked)
{
    KwBitmap bitmap;
    bitmap.scale = 2; // kept by Init without a scale flag
    // 10.3 points at scale 2 are 20.6 pixels. Snapping gives 21, while BITMAP_NO_PIXEL_ALIGN below
    // drops the fraction and gives 20.
    ASSERT_TRUE(bitmap.Init({10.3f, 10.3f}, BITMAP_ARGB32));
    EXPECT_EQ(bitmap.width, 21);
    EXPECT_EQ(bitmap.height, 21);
    bitmap.Free(); // an empty bitmap keeps a scale set before Init; Free of a ready one resets it
    bitmap.scale = 2;
    ASSERT_TRUE(bitmap.Init({10.3f, 10.3f}, BITMAP_ARGB32 | BITMAP_NO_PIXEL_ALIGN));
    EXPECT_EQ(bitmap.scale, 2.0f);
    EXPECT_EQ(bitmap.width, 20);
    EXPECT_EQ(bitmap.height, 20);

    bitmap.Free();
    bitmap.scale = 3;
    ASSERT_TRUE(bitmap.Init({1, 1}, BITMAP_ARGB32));
    EXPECT_TRUE(bitmap.IsValid());
    EXPECT_EQ(bitmap.width, 3);
    EXPECT_EQ(bitmap.height, 3);
}

TEST(KwBitmap, RowLayoutByFormat)
{
    struct Case
    {
        uint32_t flags;
        int width;
        int bytesPerRow;
        QImage::Format format;
    };
    // Rows are padded to a multiple of 8 bytes unless BITMAP_UNPADDED_ROWS is set: 3 ARGB pixels
    // take 12 bytes and become 16, 5 grey ones become 8. The last two cases set two format bits,
    // and grey loses both times. At width 2 either format would pad to 8 bytes, so only the format
    // column tells which bit won.
    const Case cases[] = {
        {BITMAP_ARGB32, 3, 16, QImage::Format_ARGB32_Premultiplied},
        {BITMAP_ARGB32 | BITMAP_UNPADDED_ROWS, 3, 12, QImage::Format_ARGB32_Premultiplied},
        {BITMAP_RGBX32, 3, 16, QImage::Format_RGB32},
        {BITMAP_RGB16, 5, 16, QImage::Format_RGB555},
        {BITMAP_GRAY8, 5, 8, QImage::Format_Grayscale8},
        {BITMAP_GRAY8 | BITMAP_UNPADDED_ROWS, 5, 5, QImage::Format_Grayscale8},
        {BITMAP_ARGB32 | BITMAP_GRAY8, 2, 8, QImage::Format_ARGB32_Premultiplied},
        {BITMAP_RGB16 | BITMAP_GRAY8, 2, 8, QImage::Format_RGB555},
    };
    for (const Case& c : cases) {
        KwBitmap bitmap;
        ASSERT_TRUE(bitmap.Init({float(c.width), 3}, c.flags | BITMAP_SCALE_1)) << c.flags;
        EXPECT_EQ(bitmap.bytesPerRow, c.bytesPerRow) << c.flags;
        EXPECT_EQ(bitmap.context->GetImage().format(), c.format) << c.flags;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bitmap.pixels) % 8, 0u) << c.flags;
        // The painter draws into the bitmap's own memory.
        EXPECT_EQ(bitmap.context->GetImage().constBits(), bitmap.pixels) << c.flags;
        // Rows are stepped by bytesPerRow, padding included, not by width. For the first case,
        // pixel (1, 2) lies at 2 * 16 + 4 = 36 bytes.
        EXPECT_EQ(bitmap.GetPixelPtr(1, 2), bitmap.pixels + 2 * c.bytesPerRow + bitmap.GetBytesPerPixel());
    }
}

TEST(KwBitmap, DrawingUsesPointsFromTopLeft)
{
    KwBitmap bitmap;
    bitmap.scale = 2;
    ASSERT_TRUE(bitmap.Init({3, 3}, BITMAP_ARGB32));
    QPainter* painter = bitmap.BecomeRenderTarget(false);
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(KwGfx_GetCurrentContext(), painter);
    // The painter is already scaled, so one point square at scale 2 fills the pixels (0, 0) to (1,
    // 1).
    painter->fillRect(QRectF(0, 0, 1, 1), QColor(255, 0, 0));
    const KwImage image = bitmap.ResignRenderTarget();
    EXPECT_EQ(KwGfx_GetCurrentContext(), nullptr);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // An ARGB32 word lies in memory as blue, green, red, alpha on a little-endian machine,
            // so red is byte 2.
            const uint8_t* p = bitmap.GetPixelPtr(x, y);
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 255);
            EXPECT_EQ(p[3], 255);
        }
    }
    // The first pixels right of and below the square keep the zeros that Init cleared them to.
    EXPECT_EQ(PixelWord(bitmap, 2, 0), 0u);
    EXPECT_EQ(PixelWord(bitmap, 0, 2), 0u);
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.GetScale(), 2.0f);
    EXPECT_EQ(image.GetQImage().pixel(1, 1), 0xFFFF0000u);
    EXPECT_TRUE(image.IsSameImage(bitmap.cachedImage));

    // The snapshot does not follow later drawing.
    painter = bitmap.BecomeRenderTarget(true);
    painter->fillRect(QRectF(0, 0, 3, 3), QColor(0, 0, 255));
    bitmap.ResignRenderTarget();
    EXPECT_EQ(image.GetQImage().pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(bitmap.cachedImage.GetQImage().pixel(1, 1), 0xFF0000FFu);
}

TEST(KwBitmap, ClearWithAndWithoutColour)
{
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Init({2, 2}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    // Junk in every byte makes the clearing visible. With no background colour set, Clear writes
    // plain zeros.
    std::memset(bitmap.pixels, 0x7F, size_t(bitmap.height) * bitmap.bytesPerRow);
    bitmap.Clear();
    for (int i = 0; i < bitmap.height * bitmap.bytesPerRow; ++i) ASSERT_EQ(bitmap.pixels[i], 0) << i;

    // A half-transparent background is composed over the content.
    bitmap.Clear(QColor(0, 0, 255));
    bitmap.backgroundColor = QColor(255, 0, 0, 128);
    // Red at alpha 128 over opaque blue leaves 255 * 128 / 255 = 128 red and 255 - 128 = 127 blue,
    // and alpha stays 255.
    bitmap.Clear();
    const uint8_t* p = bitmap.GetPixelPtr(1, 1);
    EXPECT_NEAR(p[2], 128, 1); // red
    EXPECT_NEAR(p[0], 127, 1); // blue
    EXPECT_EQ(p[3], 255);

    // Init clears to the background colour and keeps it after Free.
    bitmap.Free();
    EXPECT_EQ(bitmap.backgroundColor, QColor(255, 0, 0, 128));
    bitmap.backgroundColor = QColor(0, 255, 0);
    ASSERT_TRUE(bitmap.Init({2, 2}, BITMAP_RGBX32 | BITMAP_SCALE_1));
    EXPECT_EQ(bitmap.GetCGImage().pixel(0, 0), 0xFF00FF00u);
    // Unlike Free, Destruct also drops the background colour.
    bitmap.Destruct();
    EXPECT_FALSE(bitmap.backgroundColor.isValid());
}

TEST(KwBitmap, FreeIsSafeTwiceAndOnEmpty)
{
    KwBitmap empty;
    empty.Free();
    empty.Free();
    EXPECT_FALSE(empty.IsValid());

    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Init({5, 5}, BITMAP_SCALE_1));
    // Left as the render target on purpose, so that Free meets a painter that is still installed
    // as the current context.
    bitmap.BecomeRenderTarget(false);
    bitmap.Free(); // resigns first
    EXPECT_EQ(KwGfx_GetCurrentContext(), nullptr);
    EXPECT_FALSE(bitmap.isRenderTarget);
    bitmap.Free();
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(bitmap.context, nullptr);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.flags, 0u);
    // A bitmap without pixels reads and writes a dummy word.
    EXPECT_NE(bitmap.GetPixelPtr(3, 3), nullptr);
    *bitmap.GetPixelPtr(3, 3) = 1;
}

TEST(KwBitmap, InitFailsCleanly)
{
    KwBitmap bitmap;
    EXPECT_FALSE(bitmap.Init({0, 10}, BITMAP_SCALE_1));
    EXPECT_FALSE(bitmap.IsValid());
    // At 4 bytes a pixel this would need 40,000,000,000 bytes, more than a 32-bit size can hold.
    // The same object is reused after each failure, so a failed Init must leave it empty and ready
    // for another try.
    EXPECT_FALSE(bitmap.Init({100000, 100000}, BITMAP_SCALE_1));
    EXPECT_EQ(bitmap.pixelMemory, nullptr);
    KwMemSimulateFailures(1);
    EXPECT_FALSE(bitmap.Init({10, 10}, BITMAP_SCALE_1));
    // Ends the simulated failure, since an Init further down has to succeed.
    KwMemSimulateFailures(0);
    EXPECT_FALSE(bitmap.IsValid());
    // Image-context mode without a current image context.
    EXPECT_FALSE(bitmap.Init({10, 10}, BITMAP_IMAGE_CONTEXT | BITMAP_SCALE_1));
    // Without clearing, Init needs no image context. The bitmap then counts as valid although it
    // has no picture yet, hence the null image.
    EXPECT_TRUE(bitmap.Init({10, 10}, BITMAP_IMAGE_CONTEXT | BITMAP_NO_CLEAR | BITMAP_SCALE_1));
    EXPECT_TRUE(bitmap.IsValid());
    EXPECT_TRUE(bitmap.GetUIImage().IsNull());
}

TEST(KwBitmap, ImageContextModeTakesTheCurrentContext)
{
    // The context must be open before Init, which takes it over, fills it with white and ends it.
    ASSERT_TRUE(KwGfx_BeginImageContext({4, 2}, false, 1));
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Init({4, 2}, BITMAP_IMAGE_CONTEXT | BITMAP_WHITE_BACKGROUND | BITMAP_SCALE_1));
    EXPECT_EQ(KwGfx_GetImageContext(), nullptr); // ended
    ASSERT_FALSE(bitmap.cachedImage.IsNull());
    EXPECT_EQ(bitmap.cachedImage.GetQImage().pixel(3, 1), 0xFFFFFFFFu);

    // Drawing goes into an image context that starts with the content.
    QPainter* painter = bitmap.BecomeRenderTarget(false);
    ASSERT_NE(painter, nullptr);
    // Drawing would make the cached picture stale, so it is dropped on entry. GetUIImage below
    // therefore has to read the context while it is still being drawn into.
    EXPECT_TRUE(bitmap.cachedImage.IsNull());
    painter->fillRect(QRectF(0, 0, 1, 1), Qt::black);
    const KwImage live = bitmap.GetUIImage();
    EXPECT_EQ(live.GetQImage().pixel(0, 0), 0xFF000000u);
    const KwImage image = bitmap.ResignRenderTarget();
    EXPECT_EQ(KwGfx_GetCurrentContext(), nullptr);
    EXPECT_EQ(bitmap.context, nullptr);
    EXPECT_EQ(image.GetQImage().pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(image.GetQImage().pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.pixels, nullptr);
}

TEST(KwBitmap, ImagesAtOtherScales)
{
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Init({4, 2}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    bitmap.Clear(Qt::red);
    const KwImage own = bitmap.GetUIImage();
    // Only the reading of the size changes: the same 4 pixels at scale 2 measure 2 points. A
    // picture at a foreign scale must not replace the cached one.
    const KwImage doubled = bitmap.GetUIImage(2);
    EXPECT_EQ(doubled.GetScale(), 2.0f);
    EXPECT_EQ(doubled.GetPixelWidth(), 4);
    EXPECT_EQ(doubled.GetSize().w, 2.0f);
    EXPECT_TRUE(bitmap.cachedImage.IsSameImage(own));
    EXPECT_EQ(bitmap.GetCGImage().constBits(), own.GetQImage().constBits());
}

TEST(KwBitmap, DrawIntoAnotherContext)
{
    KwBitmap source;
    ASSERT_TRUE(source.Init({2, 2}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    source.Clear(Qt::blue);
    KwBitmap target;
    ASSERT_TRUE(target.Init({6, 6}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    QPainter* painter = target.BecomeRenderTarget(false);
    // A negative width and height stand for the source's own 2 x 2, which covers columns 3 to 4
    // and rows 1 to 2. The null context works only while target is the render target, and an unset
    // alpha draws opaque.
    source.Draw(nullptr, KwGRect{3, 1, -1, -1}, float(KW_UNSET)); // own size, the current context
    EXPECT_EQ(KwGfx_GetCurrentContext(), painter);
    source.Draw(painter, KwGRect{0, 4, 2, 2}, 0.5f);
    target.ResignRenderTarget();
    const QImage result = target.GetCGImage();
    EXPECT_EQ(result.pixel(3, 1), 0xFF0000FFu);
    EXPECT_EQ(result.pixel(4, 2), 0xFF0000FFu);
    EXPECT_EQ(result.pixel(5, 1), 0u);
    EXPECT_EQ(result.pixel(2, 1), 0u);
    EXPECT_NEAR(qAlpha(result.pixel(0, 4)), 128, 1);
}

TEST(KwBitmap, PictureSharesTheMemoryUntilOneChanges)
{
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Init({64, 32}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    // Fills the whole bitmap in one drawing session and returns the snapshot taken at its end.
    auto paint = [&](QColor colour) {
        bitmap.BecomeRenderTarget(false)->fillRect(QRectF(0, 0, 64, 32), colour);
        return bitmap.ResignRenderTarget();
    };
    const KwImage red = paint(Qt::red);
    // Taking the picture copies nothing.
    EXPECT_EQ(red.GetQImage().constBits(), bitmap.pixels);
    EXPECT_TRUE(bitmap.GetUIImage().IsSameImage(red));

    // The bitmap changes: the picture keeps what it took, drawn, cleared, flipped or rewritten.
    const KwImage blue = paint(Qt::blue);
    // The red picture still holds the old memory, so the bitmap had to move to other memory before
    // it was painted blue.
    EXPECT_NE(blue.GetQImage().constBits(), red.GetQImage().constBits());
    EXPECT_EQ(red.GetQImage().pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(PixelWord(bitmap, 5, 5), 0xFF0000FFu);
    bitmap.Clear();
    bitmap.FlipUpsideDown();
    // Clear left all channels at zero, so setting red and alpha to 255 gives 0xFFFF0000.
    bitmap.ProcessEachPixel([](int, int, int& r, int&, int&, int& a) { return r = a = 255, true; });
    EXPECT_EQ(blue.GetQImage().pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(PixelWord(bitmap, 5, 5), 0xFFFF0000u);

    // A holder changes its picture: the bitmap keeps its pixels.
    QImage held = bitmap.GetUIImage().GetQImage();
    // QImage is implicitly shared and detaches on this write, so the green pixel lands in a copy
    // of its own.
    held.setPixel(5, 5, qRgb(0, 255, 0));
    EXPECT_EQ(PixelWord(bitmap, 5, 5), 0xFFFF0000u);

    // A picture outlives its bitmap.
    KwImage kept;
    {
        KwBitmap shortLived;
        ASSERT_TRUE(shortLived.Init({8, 8}, BITMAP_ARGB32 | BITMAP_SCALE_1));
        shortLived.Clear(Qt::yellow);
        kept = shortLived.GetUIImage();
    }
    // The bitmap is destroyed by now, so the picture itself must keep the memory alive.
    EXPECT_EQ(kept.GetQImage().pixel(7, 7), qRgb(255, 255, 0));
}
