// Layer patterns: cells, tiles, the "PATTERN-LAYER" sublayer.
#include "appkit/KwLayerPattern.h"

#include "appkit/KwAppLayers.h"
#include "platform/KwLayerRenderer.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

namespace {

// Draws one cell on a clear image of the cell's own size, rounded to whole pixels. White as the
// back colour tells painted gaps from pixels the pattern never touched, which keep alpha 0.
QImage Cell(KwAppGraphicPatternType type, float size, const QColor& first, const QColor& second = QColor())
{
    PatternInfo info;
    info.type = type;
    info.size = size;
    info.firstColor = first;
    info.secondColor = second;
    info.backColor = Qt::white;
    QImage image(qRound(size), qRound(size), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    KwApp_DrawPatternCell(painter, info);
    return image;
}

} // namespace

TEST(KwLayerPattern, CellsDrawTheirShapes)
{
    // A cell of 4 holds four squares of 2 x 2, with the first colour on the diagonal: (0, 0) and
    // (2, 2) are black, the other two white.
    const QImage checkers = Cell(KW_PATTERN_CHECKERS, 4, Qt::black);
    EXPECT_EQ(checkers.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(checkers.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(checkers.pixelColor(2, 0), QColor(Qt::white));
    EXPECT_EQ(checkers.pixelColor(0, 2), QColor(Qt::white));

    const QImage stripes = Cell(KW_PATTERN_STRIPES, 8, Qt::red);
    EXPECT_EQ(stripes.pixelColor(3, 2), QColor(Qt::white));
    EXPECT_EQ(stripes.pixelColor(3, 5), QColor(Qt::red));

    // An opaque first colour hides the second in the dots.
    const QImage dots = Cell(KW_PATTERN_DOTS, 40, Qt::red, Qt::green);
    // int(9.2) is 9, so the samples lie at (9, 9) and (31, 31), one in each dot; (20, 5) falls
    // between them.
    const int r = int(0.23 * 40);
    EXPECT_EQ(dots.pixelColor(r, r), QColor(Qt::red));
    EXPECT_EQ(dots.pixelColor(40 - r, 40 - r), QColor(Qt::red));
    EXPECT_EQ(dots.pixelColor(20, 5), QColor(Qt::white));

    // Alpha 0 here means that not even the white back colour was painted.
    EXPECT_EQ(Cell('Z', 8, Qt::red).pixelColor(4, 4).alpha(), 0); // other kinds draw nothing
    EXPECT_EQ(Cell(KW_PATTERN_IMAGE, 8, Qt::red).pixelColor(4, 4).alpha(), 0);
}

// Zero and -1 ask for the default of 32, 5000 is cut to 4000, and -7 becomes 0, which makes no
// tile.
TEST(KwLayerPattern, CellSizes)
{
    EXPECT_EQ(KwApp_GetPatternCellSize(0), 32);
    EXPECT_EQ(KwApp_GetPatternCellSize(-1), 32);
    EXPECT_EQ(KwApp_GetPatternCellSize(5000), 4000);
    EXPECT_EQ(KwApp_GetPatternCellSize(-7), 0);
    EXPECT_EQ(KwApp_GetPatternCellSize(3.5), 3.5);

    // A fractional cell still repeats every cell side in points; huge cells stay bounded in memory.
    PatternInfo info;
    info.type = KW_PATTERN_STRIPES;
    info.size = 3.5;
    QImage tile = KwApp_MakePatternTile(info, 2);
    // 3.5 points at scale 2 are 7 whole pixels, so the tile repeats without rounding.
    EXPECT_EQ(tile.size(), QSize(7, 7));
    EXPECT_DOUBLE_EQ(tile.width() / tile.devicePixelRatio(), 3.5);
    info.size = 4000;
    tile = KwApp_MakePatternTile(info, 2);
    // 4000 points at scale 2 would need 8000 pixels. The tile is held to 2048 and its pixel ratio
    // falls to 0.512, so it still spans 4000 points.
    EXPECT_EQ(tile.width(), 2048);
    EXPECT_DOUBLE_EQ(tile.width() / tile.devicePixelRatio(), 4000);
    info.size = 0;
    EXPECT_TRUE(KwApp_MakePatternTile(info, 1).isNull());
    EXPECT_EQ(KwApp_MakePatternBrush(info, 1).style(), Qt::NoBrush);
}

// A host has at most one pattern layer. Setting a pattern again reuses that layer and moves it to
// the end, above sublayers added since.
TEST(KwLayerPattern, OnePatternLayerOnTop)
{
    KwLayerRef host = KwLayer::Create();
    host->SetFrame(QRectF(0, 0, 16, 16));
    host->AddSublayer(KwLayer::Create());
    EXPECT_EQ(KwApp_SetCAPatternLayer(host.get(), KW_PATTERN_REMOVE, 0, {}, {}, {}), nullptr);
    EXPECT_EQ(host->GetSublayers().size(), 1u);

    const KwLayerRef first =
        KwApp_SetCAPatternLayer(host.get(), KW_PATTERN_CHECKERS, 8, Qt::black, {}, Qt::white);
    host->AddSublayer(KwLayer::Create());
    const KwLayerRef again = KwApp_SetCAPatternLayer(host.get(), KW_PATTERN_CHECKERS, 8, Qt::black, {}, {});
    EXPECT_EQ(first, again);
    // The two plain sublayers and one pattern layer; a second pattern layer would make four.
    EXPECT_EQ(host->GetSublayers().size(), 3u);
    EXPECT_EQ(host->GetSublayers().back(), again);
    EXPECT_EQ(again->GetName(), "PATTERN-LAYER");
    EXPECT_EQ(again->GetFrame(), QRectF(0, 0, 16, 16));

    // The layer repeats the cell: the checkers of the second cell at (8, 8).
    const QImage shot = KwLayerRenderer::RenderToImage(*host, 1);
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::black));
    // (9, 9) is (1, 1) of the second cell and (13, 13) is its (5, 5), both on the black diagonal
    // of 4 x 4 squares.
    EXPECT_EQ(shot.pixelColor(9, 9), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(13, 13), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(5, 1).alpha(), 0); // no back colour: clear

    // Plain fill; a plain fill without colour has no background.
    KwApp_SetCAPatternLayer(host.get(), KW_PATTERN_PLAIN, 0, Qt::red, {}, {});
    EXPECT_EQ(again->GetBackgroundColor(), QColor(Qt::red));
    // The layer keeps its identity when the kind changes, so the old checkers must be cleared from
    // it or they would still show.
    EXPECT_TRUE(again->GetBackgroundPattern().isNull());
    KwApp_SetCAPatternLayer(host.get(), KW_PATTERN_PLAIN, 0, QColor(), {}, {});
    EXPECT_FALSE(again->GetBackgroundColor().isValid());

    EXPECT_EQ(KwApp_SetCAPatternLayer(host.get(), KW_PATTERN_REMOVE, 0, {}, {}, {}), nullptr);
    EXPECT_EQ(KwApp_GetTaggedCALayer(host.get(), "PATTERN-LAYER", true), nullptr);
    // Without a host the caller still gets a layer, even for a size that comes down to 0.
    EXPECT_NE(KwApp_SetCAPatternLayer(nullptr, KW_PATTERN_STRIPES, -7, Qt::red, {}, {}), nullptr);
}
