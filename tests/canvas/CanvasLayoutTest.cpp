/*
 * Checks the canvas layout arithmetic against numbers worked out by hand, without a window or a
 * canvas. Positions are fractions of an axis length, while picture, font and shadow sizes follow
 * the shorter side of what they are measured on. The tile tests build on each other: TileGeometry
 * turns a tile size, gap and offsets into a grid, TileOrigin places single tiles on it, and
 * CanvasTileCell_Make draws the grid as one repeatable cell. The tests share no state and can run
 * in any order.
 */
#include "canvas/CanvasLayout.h"
#include "canvas/CanvasTileCell.h"

#include "model/Watermark.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace CanvasLayout;

TEST(CanvasLayoutTest, PinsPlaceAndMeasureFromTheirEdge)
{
    // The far pin measures from the tile's far side: 1000 - 100 - 0.1 x 1000 = 800. The centre pin
    // ignores the fraction: (1000 - 100) / 2 = 450. Pin values outside the three constants, here 0
    // and 7, act like the near pin.
    struct Case
    {
        int32_t pin;
        float fraction;
        double offset; // of a 100-point watermark on a 1000-point axis
    } cases[] = {
        {kPinFar, 0.1f, 800}, {kPinCentre, 0.7f, 450}, {kPinNear, 0.1f, 100}, {0, 0.25f, 250}, {7, 0.5f, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        EXPECT_NEAR(PinnedOffset(c.pin, c.fraction, 1000, 100), c.offset, 1e-4);
        // A centred offset is the same for every fraction, so there is nothing to convert back.
        if (c.pin != kPinCentre) {
            EXPECT_NEAR(FractionFromOffset(c.pin, c.offset, 1000, 100), c.fraction, 1e-6);
        }
    }
    // An axis of length 0 must give 0, not a division by zero.
    EXPECT_EQ(FractionFromOffset(kPinNear, 50, 0, 10), 0);
}

TEST(CanvasLayoutTest, PictureSizeTakesImageScaleOfTheShorterSide)
{
    // The picture's longer side becomes 0.5 x 600 = 300 and the other keeps the proportions.
    EXPECT_EQ(PictureSize(1000, 500, 0.5f, 800, 600), QSizeF(300, 150));
    EXPECT_EQ(PictureSize(500, 1000, 0.5f, 800, 600), QSizeF(150, 300));
    EXPECT_EQ(PictureSize(400, 400, 0.25f, 600, 800), QSizeF(150, 150));
    EXPECT_EQ(PictureSize(0, 400, 0.5f, 800, 600), QSizeF(0, 0)); // size not known yet
}

TEST(CanvasLayoutTest, FontSizesAreClampedToOneTo4096Points)
{
    EXPECT_FLOAT_EQ(FontSize(0.1f, 800, 600), 60);
    EXPECT_FLOAT_EQ(FontSize(0.0001f, 800, 600), 1);
    EXPECT_FLOAT_EQ(FontSize(0.5f, 10000, 10000), 4096);
    // NaN fails every comparison, so a plain clamp could let it through; the minimum is expected
    // instead.
    EXPECT_FLOAT_EQ(FontSize(std::nanf(""), 800, 600), 1);
    EXPECT_FLOAT_EQ(FontSize(0.1f, 0, 0), 1);
}

TEST(CanvasLayoutTest, ConstrainedFontSizeKeepsFourPointsToHalfTheImage)
{
    // The lower bound is the smaller of 4 points and 0.01 of the shorter side, so the 200-point
    // image stops at 0.01, not at 4 / 200 = 0.02.
    struct Case
    {
        float size;
        double w, h;
        float expected;
    } cases[] = {
        {0.001f, 1000, 800, 0.005f}, // 4 / 800
        {0.9f, 1000, 800, 0.5f},     {0.2f, 1000, 800, 0.2f},
        {0.001f, 300, 200, 0.01f}, // 0.01 x 200 is below 4 points
        {0.6f, 300, 200, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_FLOAT_EQ(ConstrainedFontSize(c.size, c.w, c.h), c.expected);
    }
}

TEST(CanvasLayoutTest, ShadowRadiusIsOnePercentOfTheShorterSide)
{
    EXPECT_FLOAT_EQ(ShadowRadius(QSizeF(300, 150)), 1.5f);
    // 1% of 20 would be 0.2; the radius never drops below 0.5, not even for the invalid size
    // below.
    EXPECT_FLOAT_EQ(ShadowRadius(QSizeF(20, 40)), 0.5f);
    EXPECT_FLOAT_EQ(ShadowRadius(QSizeF()), 0.5f);
}

TEST(CanvasLayoutTest, TileGridPitchOffsetsAndShiftedRows)
{
    const TileGrid grid = TileGeometry(100, 50, 0, 1, 1, 800, 600);
    EXPECT_EQ(grid.spacing, 50);
    EXPECT_EQ(grid.pitchX, 150);
    EXPECT_EQ(grid.pitchY, 100);
    EXPECT_EQ(grid.offsetX, 0);
    EXPECT_EQ(grid.offsetY, 0);
    EXPECT_EQ(grid.rows, 6);    // (600 - 1 + 100) / 100
    EXPECT_EQ(grid.columns, 6); // (800 - 1 + 150) / 150
    // Even rows start half a pitch, 75, further left than odd ones.
    EXPECT_EQ(grid.TileOrigin(0, 0), QPointF(-75, 0));
    EXPECT_EQ(grid.TileOrigin(1, 0), QPointF(0, 100));
    EXPECT_EQ(grid.TileOrigin(2, 1), QPointF(75, 200));

    const TileGrid shifted = TileGeometry(100, 50, 1, 0.5f, 0, 800, 600);
    EXPECT_EQ(shifted.spacing, 150);
    EXPECT_EQ(shifted.pitchX, 250);
    // The offset fraction counts back from 1: -(1 - 0.5) x 250 = -125 across, and -(1 - 0) x 200 =
    // -200 down.
    EXPECT_EQ(shifted.offsetX, -125);
    EXPECT_EQ(shifted.offsetY, -200);

    // Without a pitch nothing is drawn.
    EXPECT_LT(TileGeometry(0, 0, 0, 1, 1, 800, 600).rows, -1);
}

// The cell repeated from the origin draws what drawing every tile of the grid draws.
TEST(CanvasLayoutTest, TileCellRepeatsToTheTiledPicture)
{
    QImage tile(40, 20, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(255, 0, 0));
    for (float angle : {0.0f, 30.0f}) {
        SCOPED_TRACE(angle);
        const TileGrid grid = TileGeometry(40, 20, 0.2f, 0.3f, 0.6f, 300, 200);
        const QImage cell = CanvasTileCell_Make(tile, grid, 40, 20, angle, 1);
        // Alternate rows are shifted by half a pitch, so the pattern repeats only after two rows.
        ASSERT_EQ(cell.size(), QSize(int(grid.pitchX), int(2 * grid.pitchY)));

        QImage tiled(300, 200, QImage::Format_ARGB32_Premultiplied);
        tiled.fill(Qt::transparent);
        QPainter painter(&tiled);
        // The brush repeats from the image's top left corner, so the cell itself has to carry the
        // grid's offsets.
        painter.fillRect(tiled.rect(), QBrush(cell));
        painter.end();

        QImage direct(300, 200, QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::transparent);
        QPainter each(&direct);
        each.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Two extra tiles on every side cover those that reach in from outside; the painter clips
        // the rest.
        for (int row = -2; row <= grid.rows + 2; ++row)
            for (int column = -2; column <= grid.columns + 2; ++column) {
                const QPointF origin = grid.TileOrigin(row, column);
                each.save();
                // Moving to the tile's centre first makes it turn about its middle, not its
                // corner.
                each.translate(origin.x() + 20, origin.y() + 10);
                each.rotate(angle);
                each.drawImage(QRectF(-20, -10, 40, 20), tile);
                each.restore();
            }
        each.end();

        // Tiles may land half a pixel apart: a pixel differs when no pixel next to it matches.
        int differing = 0;
        // The border pixels are left out because the neighbour search reads one pixel further each
        // way.
        for (int y = 1; y < 199; ++y)
            for (int x = 1; x < 299; ++x) {
                bool matched = false;
                for (int dy = -1; dy <= 1 && !matched; ++dy)
                    for (int dx = -1; dx <= 1 && !matched; ++dx)
                        matched =
                            std::abs(qAlpha(tiled.pixel(x, y)) - qAlpha(direct.pixel(x + dx, y + dy))) < 96;
                // Alpha alone is compared, which is enough for a tile of one solid colour.
                differing += !matched;
            }
        EXPECT_LT(differing, 20);
    }
    EXPECT_TRUE(CanvasTileCell_Make(tile, TileGeometry(0, 0, 0, 1, 1, 300, 200), 0, 0, 0, 1).isNull());
}

TEST(CanvasLayoutTest, AutoPinSwitchesNearTheOtherEdge)
{
    // The first case spans 100 to 200 and ends before 210, so it turns near; the second ends at
    // 800, past 790, and stays far. The last touches neither limit and keeps its pin.
    struct Case
    {
        int32_t pin;
        double start, size;
        int32_t expected;
    } cases[] = {
        // Image 0..1000: near limit 210, far limit 790.
        {kPinFar, 100, 100, kPinNear},  // dragged to the left
        {kPinFar, 700, 100, kPinFar},   // still reaches past the far limit
        {kPinNear, 800, 100, kPinFar},  // dragged to the right
        {kPinNear, 100, 800, kPinNear}, // spans both limits
        {0, 50, 100, kPinNear},         {kPinNear, 300, 100, kPinNear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(AutoPin(c.pin, c.start, c.size, 0, 1000), c.expected);
    }
}

TEST(CanvasLayoutTest, BurnedInCoversAndLayerlessKinds)
{
    Watermark cover;
    cover.type = Watermark::TYPE_COVER;
    cover.coverShape = 1;
    // Angle and scale are compared with a tolerance: 0.0005 off still counts as unturned and
    // unscaled, an angle of 0.002 does not.
    cover.angle = 0.0005f;
    cover.imageScale = 1.0005f;
    EXPECT_TRUE(IsBurnedInCover(cover, false));
    EXPECT_FALSE(IsBurnedInCover(cover, true));
    cover.angle = 0.002f;
    EXPECT_FALSE(IsBurnedInCover(cover, false));
    // With this placement the angle, still 0.002, no longer matters.
    cover.coverPlacement = 2;
    EXPECT_TRUE(IsBurnedInCover(cover, false));
    EXPECT_TRUE(IsBurnedInCover(cover, true)); // on video frames too, as on the photo
    cover.coverShape = 0;
    cover.coverPlacement = 0;
    EXPECT_FALSE(IsBurnedInCover(cover, false));

    for (int32_t type = 1; type <= 14; ++type) EXPECT_EQ(HasNoLayer(type), type >= 8 && type <= 12) << type;
    Watermark border;
    border.type = Watermark::TYPE_BORDER;
    border.tile = true;
    // The tile flag alone is not enough; the type has to allow tiling.
    EXPECT_FALSE(IsEffectivelyTiled(border));
    border.type = Watermark::TYPE_GRAPHIC;
    EXPECT_TRUE(IsEffectivelyTiled(border));
}
