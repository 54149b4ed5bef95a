/*
 * Checks the geometry types: which rectangles count as valid, how PixelAlign moves a rectangle
 * onto the pixel grid, and how values pass to and from Qt. The tables keep input and expected
 * result side by side. PixelAlign works in place and reports whether it changed anything, so both
 * the flag and the fields are tested.
 */
#include "core/KwGeometry.h"
#include "support/InterfaceGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Allows the few units of rounding error that EXPECT_FLOAT_EQ permits. Equal infinities also pass,
// which the infinite rectangle in the alignment table needs.
void ExpectRect(const KwGRect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}

TEST(KwGRect, ValidityTable)
{
    struct Case
    {
        KwGRect rect;
        bool valid;
    };
    // Origins may run from -128000 to 128000 and sizes from 0 to 128000, ends included. NaN and
    // infinity are invalid in the fields tried here.
    const Case cases[] = {
        {{0, 0, 0, 0}, true},
        {{-128000, 128000, 128000, 0}, true},
        {{128000, -128000, 0, 128000}, true},
        {{128001, 0, 1, 1}, false},
        {{0, -128001, 1, 1}, false},
        {{0, 0, -1, 1}, false},
        {{0, 0, 1, -0.001f}, false},
        {{0, 0, 128001, 1}, false},
        {{0, 0, 1, 234487808.0f}, false},
        {{234487808.0f, 0, 1, 1}, false},
        {{kNaN, 0, 1, 1}, false},
        {{0, 0, kNaN, 1}, false},
        {{kInf, kInf, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rect.IsValid(), c.valid)
            << c.rect.x << ", " << c.rect.y << ", " << c.rect.w << ", " << c.rect.h;
}

TEST(KwGRect, PixelAlignTable)
{
    struct Case
    {
        KwGRect rect;
        float scale;
        bool changed;
        KwGRect expected;
    };
    // Edges move outwards. In the first row, at scale 2, the edges 0.3 and 10.5 become 0.6 and 21,
    // are taken to 0 and 21, and give origin 0 and size 10.5. In the row with width -4.1 the edges
    // are 6.1 and 10.2, which go to 6 and 10.5, hence width 4.5.
    const Case cases[] = {
        {{0.3f, 0.3f, 10.2f, 10.2f}, 2, true, {0, 0, 10.5f, 10.5f}},
        {{0, 0, 10.5f, 10.5f}, 2, false, {0, 0, 10.5f, 10.5f}},
        {{0.3f, 0.3f, 10.2f, 10.2f}, 1, false, {0.3f, 0.3f, 10.2f, 10.2f}},
        {{0.3f, 0.3f, 0, 10.2f}, 2, false, {0.3f, 0.3f, 0, 10.2f}},
        {{0.3f, 0.3f, 10.2f, 0}, 2, false, {0.3f, 0.3f, 10.2f, 0}},
        {{kInf, kInf, 0, 0}, 2, false, {kInf, kInf, 0, 0}},
        {{0.3f, 0.3f, 10.2f, 10.2f}, -2, false, {0.3f, 0.3f, 10.2f, 10.2f}},
        // A negative size is made positive first.
        {{10.2f, 0, -4.1f, 1}, 2, true, {6, 0, 4.5f, 1}},
        // Thirds: already on the grid within the tolerance, or moved out to it.
        {{1.0f / 3, 0, 2.0f / 3, 1}, 3, false, {1.0f / 3, 0, 2.0f / 3, 1}},
        {{0.1f, -0.1f, 1, 1}, 3, true, {0, -1.0f / 3, 4.0f / 3, 4.0f / 3}},
    };
    for (const Case& c : cases) {
        KwGRect rect = c.rect;
        // False also means untouched: scale 1, a negative scale, a zero width or height and an
        // infinite origin leave even off-grid values as they are.
        EXPECT_EQ(rect.PixelAlign(c.scale), c.changed) << c.rect.x << ", " << c.rect.w << " at " << c.scale;
        ExpectRect(rect, c.expected.x, c.expected.y, c.expected.w, c.expected.h);
    }
}

TEST(KwGRect, PixelAlignOfScaleZeroUsesTheScreenScale)
{
    KwGRect rect{0.3f, 0.3f, 10.2f, 10.2f};
    EXPECT_FALSE(rect.PixelAlign(0)) << "the screen scale is 1 until the framework sets it";
    {
        InterfaceGlobals globals;
        globals.SetScreenScale(2);
        EXPECT_TRUE(rect.PixelAlign());
        // Aligning twice changes nothing more, as the first call has already put the edges on the
        // grid.
        EXPECT_FALSE(rect.PixelAlign());
    }
    ExpectRect(rect, 0, 0, 10.5f, 10.5f);
}

TEST(KwGRect, QtRectangleIsStandardised)
{
    // A width of -4 from x 10 covers 6 to 10, so the origin moves to 6 and the width becomes 4.
    EXPECT_EQ(QRectF(KwGRect{10, 10, -4, 5}), QRectF(6, 10, 4, 5));
    EXPECT_EQ(QRectF(KwGRect{10, 10, 4, -5}), QRectF(10, 5, 4, 5));
    const KwGRect back = KwGRect::FromQt(QRectF(1.5, -2.25, 3, 4));
    ExpectRect(back, 1.5f, -2.25f, 3, 4);
}

TEST(KwGeometry, FieldNamesShareStorageAndConvertToQt)
{
    // The names are aliases of the same floats: a write to left must show in x, and a write to
    // height in h.
    KwGRect rect{1, 2, 3, 4};
    rect.left = 5;
    rect.height = 6;
    EXPECT_EQ(rect.x, 5);
    EXPECT_EQ(rect.h, 6);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.width, 3);

    KwGSize size{7, 8};
    size.width = 9;
    EXPECT_EQ(size.x, 9);
    EXPECT_EQ(size.hor, 9);
    EXPECT_EQ(size.ver, 8);
    EXPECT_EQ(QSizeF(size), QSizeF(9, 8));
    EXPECT_EQ(KwGSize::FromQt(QSizeF(2.5, 3)).height, 3);

    KwGPoint point{1.5f, -2};
    point.ver = 4;
    EXPECT_EQ(QPointF(point), QPointF(1.5, 4));
    EXPECT_EQ(KwGPoint::FromQt(QPointF(-1, 2)).hor, -1);
    // The extra names may take no room: two floats are 8 bytes and four are 16.
    static_assert(sizeof(KwGPoint) == 8 && sizeof(KwGSize) == 8 && sizeof(KwGRect) == 16);
}

} // namespace
