// A constant picture composed into Y'CbCr 4:2:0 planes: what the picture does not cover stays exactly as
// decoded, and what it covers comes out as the same blend on RGB would (within a rounding step).
#include "media/KwVideoOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Three planes of a small frame, every sample set to its own value.
struct Planes
{
    int width = 0, height = 0;
    std::vector<uint8_t> y, cb, cr;
    Planes(int w, int h, uint8_t luma, uint8_t blue, uint8_t red)
        : width(w), height(h), y(size_t(w * h), luma), cb(size_t(w * h / 4), blue), cr(size_t(w * h / 4), red)
    {}
    void Compose(const KwVideoOverlay& overlay)
    {
        uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
        const int linesize[3] = {width, width / 2, width / 2};
        overlay.Compose(planes, linesize);
    }
};

// The sample values of a colour (0..255 RGB) in BT.709 limited range.
void ToYuv709(double r, double g, double b, double* y, double* cb, double* cr)
{
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    *y = 16 + 219 * luma / 255;
    *cb = 128 + 224 * (b - luma) / (2 * (1 - 0.0722)) / 255;
    *cr = 128 + 224 * (r - luma) / (2 * (1 - 0.2126)) / 255;
}

void FromYuv709(double y, double cb, double cr, double* r, double* g, double* b)
{
    const double luma = (y - 16) * 255 / 219;
    *b = luma + (cb - 128) * 255 / 224 * 2 * (1 - 0.0722);
    *r = luma + (cr - 128) * 255 / 224 * 2 * (1 - 0.2126);
    *g = (luma - 0.2126 * *r - 0.0722 * *b) / 0.7152;
}

} // namespace

// A picture smaller than the frame, at an odd place: it is grown to whole 2 x 2 blocks, the samples it
// leaves transparent and everything outside it keep their decoded values, and each covered sample is the
// RGB blend of the picture over the frame's colour, in limited range BT.709.
TEST(KwVideoOverlayTest, ComposesLikeAnRgbBlendAndLeavesTheRestAsDecoded)
{
    struct Case
    {
        QRgb colour; // premultiplied ARGB
        const char* what;
    };
    const Case cases[] = {
        {qRgba(255, 255, 255, 255), "opaque white"},
        {qRgba(0, 0, 0, 128), "half black"},
        {qRgba(120, 20, 20, 160), "red at 63 %"},
        {qRgba(0, 0, 0, 0), "transparent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage picture(5, 3, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        picture.setPixel(1, 1, c.colour);
        picture.setPixel(2, 1, c.colour);
        Planes frame(16, 8, 140, 100, 170);
        KwVideoOverlay overlay;
        ASSERT_TRUE(
            overlay.Prepare(picture, QPoint(3, 2), QSize(16, 8), KwVideoOverlay::Matrix::Bt709, false));
        EXPECT_EQ(overlay.GetRect(), QRect(2, 2, 6, 4));
        frame.Compose(overlay);

        // Covered: luma at (4, 3) and (5, 3); their chroma block is (2, 1).
        double r, g, b;
        FromYuv709(140, 100, 170, &r, &g, &b);
        const double a = qAlpha(c.colour) / 255.0;
        double y, cb, cr;
        ToYuv709(r * (1 - a) + qRed(c.colour), g * (1 - a) + qGreen(c.colour), b * (1 - a) + qBlue(c.colour),
                 &y, &cb, &cr);
        for (const int x : {4, 5}) EXPECT_NEAR(frame.y[size_t(3 * 16 + x)], y, 1.0);
        // The block holds two covered and two clear samples: half the blend.
        EXPECT_NEAR(frame.cb[size_t(1 * 8 + 2)], (cb + 100) / 2, 1.0);
        EXPECT_NEAR(frame.cr[size_t(1 * 8 + 2)], (cr + 170) / 2, 1.0);

        // Everything else exactly as it was.
        for (int py = 0; py < 8; ++py)
            for (int px = 0; px < 16; ++px)
                if (!(py == 3 && (px == 4 || px == 5))) EXPECT_EQ(frame.y[size_t(py * 16 + px)], 140);
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 8; ++px)
                if (!(py == 1 && px == 2)) {
                    EXPECT_EQ(frame.cb[size_t(py * 8 + px)], 100);
                    EXPECT_EQ(frame.cr[size_t(py * 8 + px)], 170);
                }
    }
}

// Full-range white is 255; a picture wholly outside the frame changes nothing and says so.
TEST(KwVideoOverlayTest, FullRangeAndPicturesOutsideTheFrame)
{
    QImage white(4, 4, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    Planes frame(8, 8, 30, 90, 200);
    KwVideoOverlay overlay;
    ASSERT_TRUE(overlay.Prepare(white, QPoint(0, 0), QSize(8, 8), KwVideoOverlay::Matrix::Bt601, true));
    frame.Compose(overlay);
    EXPECT_EQ(frame.y[0], 255);
    EXPECT_EQ(frame.cb[0], 128);
    EXPECT_EQ(frame.cr[0], 128);
    EXPECT_EQ(frame.y[5], 30);

    KwVideoOverlay outside;
    EXPECT_FALSE(outside.Prepare(white, QPoint(20, 0), QSize(8, 8), KwVideoOverlay::Matrix::Bt709, false));
    EXPECT_TRUE(outside.GetRect().isEmpty());
    Planes untouched(8, 8, 30, 90, 200);
    untouched.Compose(outside);
    EXPECT_EQ(untouched.y, std::vector<uint8_t>(64, 30));
}
