/*
 * Builds small ".bsvg" streams with BsvgBuilder, reads them through ReadStream and checks what the
 * analysis after loading decides and what Draw then paints. The stream tests expect the read to
 * return 0 even for art that is judged invalid, so isValid is the verdict on the art and not on
 * the read. Drawing is checked by pixels of a DrawnBitmap. The override colours and the shadow
 * flag are set on the image just before a Draw and apply to that call. The last test checks the
 * shadow code directly, without an image.
 */
#include "support/VectorTestUtil.h"

#include "core/KwAppColor.h"
#include "imaging/KwShadow.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <functional>

namespace {

// One triangle shape with the given fill and stroke colour records and stroke width.
QByteArray OneShape(const std::function<void(BsvgBuilder&)>& colors, float width = 0, char kind = 'P')
{
    // The order of the calls is the order of the records. The callback must add two colour
    // records, fill then stroke, between the outline and End, which carries the stroke width and
    // the bounds. Trailer gives the view box.
    BsvgBuilder b(1);
    b.Triangle(kind);
    colors(b);
    b.End(width, 0, 0, 10, 10).Trailer(0, 0, 10, 10);
    return b.Bytes();
}

TEST(KwVectorImageTest, EmptyImageIsAnalysedButNotValidAndDrawsNothing)
{
    KwVectorImage image;
    image.PostLoadAnalyze();
    EXPECT_TRUE(image.isAnalysed);
    EXPECT_FALSE(image.isValid);
    DrawnBitmap drawn(8, [&](QPainter*) { image.Draw(nullptr, 0, 0, 8, 8); });
    EXPECT_EQ(drawn.At(4, 4).alpha(), 0);
}

TEST(KwVectorImageTest, AnalysisRules)
{
    struct Case
    {
        const char* name;
        QByteArray stream;
        bool valid;
    };
    const auto black = [](BsvgBuilder& b) { b.Color(0, 0, 0, 255).NoColor(); };
    // This stream is built by hand because OneShape offers triangles only. The line runs from
    // (0,5) to (10,5), so its bounds have a height of 0, which makes the art invalid.
    BsvgBuilder line(1);
    line.Begin('P').Op('m', {0, 5}).Op('l', {10, 5}).Op('.');
    black(line);
    line.End(0, 0, 5, 10, 0).Trailer(0, 0, 10, 10);
    // The cases sit on the edges of the rules. A fill may be fully opaque or fully clear but not
    // between, and a stroke alpha of 254 already fails. The stroke width may run from 0 to 800,
    // with 800 itself still valid.
    const Case cases[] = {
        {"opaque fill", OneShape(black), true},
        {"half-transparent fill", OneShape([](BsvgBuilder& b) { b.Color(255, 0, 0, 128).NoColor(); }), false},
        {"clear fill with a stroke",
         OneShape([](BsvgBuilder& b) { b.Color(0, 0, 0, 0).Color(0, 0, 255, 255); }), true},
        {"stroke not opaque", OneShape([](BsvgBuilder& b) { b.NoColor().Color(0, 0, 0, 254); }), false},
        {"stroke width 800", OneShape(black, 800), true},
        {"stroke width 800.5", OneShape(black, 800.5f), false},
        {"negative stroke width", OneShape(black, -1), false},
        {"kind '-' draws like a path", OneShape(black, 0, '-'), true},
        {"horizontal line", line.Bytes(), false},
    };
    for (const Case& c : cases) {
        // A new image for each case, so that no count or flag of the last one can carry over.
        KwVectorImage image;
        ASSERT_EQ(ReadStream(image, c.stream), 0) << c.name;
        EXPECT_TRUE(image.isAnalysed) << c.name;
        EXPECT_EQ(image.isValid, c.valid) << c.name;
    }

    KwVectorImage clear;
    ASSERT_EQ(ReadStream(clear, OneShape([](BsvgBuilder& b) { b.Color(0, 0, 0, 0).NoColor(); })), 0);
    EXPECT_TRUE(clear.isValid); // a fully transparent fill counts as a fill
    EXPECT_EQ(clear.fillCount, 1);
}

TEST(KwVectorImageTest, TransformsAreCountedThenReset)
{
    BsvgBuilder b(1);
    b.Begin('P', {2, 0, 0, 2, 0, 0}).Op('m', {0, 0}).Op('l', {10, 0}).Op('l', {10, 10}).Op('.');
    b.Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10).Trailer(0, 0, 10, 10);
    KwVectorImage image;
    ASSERT_EQ(ReadStream(image, b.Bytes()), 0);
    EXPECT_TRUE(image.isValid);
    EXPECT_EQ(image.transformedCount, 1);
    EXPECT_TRUE(image.shapes[0].transform.isIdentity());
    // The matrix doubles both axes, so a transformed path would be 20 wide.
    EXPECT_EQ(image.shapes[0].bounds.w, 10); // the path is used as it is, untransformed
}

TEST(KwVectorImageTest, ColourlessShapesAreBlackOnlyInSingleColourArt)
{
    KwVectorImage image;
    // One red shape and one without colours make art of a single colour. It stays valid, and the
    // colourless shape is given black, not the red of its neighbour.
    BsvgBuilder single(2);
    single.Triangle().Color(255, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10);
    single.Triangle().NoColor().NoColor().End(0, 0, 0, 10, 10).Trailer(0, 0, 10, 10);
    ASSERT_EQ(ReadStream(image, single.Bytes()), 0);
    EXPECT_TRUE(image.isValid);
    EXPECT_EQ(image.shapes[1].fillColor, KwApp_GetBlackColor());

    // With red and green present there are two distinct fills, and the colourless third shape now
    // makes the art invalid.
    BsvgBuilder two(3);
    two.Triangle().Color(255, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10);
    two.Triangle().Color(0, 255, 0, 255).NoColor().End(0, 0, 0, 10, 10);
    two.Triangle().NoColor().NoColor().End(0, 0, 0, 10, 10).Trailer(0, 0, 10, 10);
    ASSERT_EQ(ReadStream(image, two.Bytes()), 0);
    EXPECT_EQ(image.distinctFillCount, 2);
    EXPECT_FALSE(image.isValid);
}

TEST(KwVectorImageTest, ComplexityFollowsTheSegments)
{
    // The first pair gives the rate: 100 / 40.96 = 2.44140625. At that rate 50000 segments would
    // come to about 1220.7, so the expected 1000 is an upper limit.
    for (auto [segments, expected] : {std::pair{100, 2.44140625f}, std::pair{50000, 1000.0f}}) {
        BsvgBuilder b(1);
        b.Begin('P').Op('m', {0, 0});
        // A zigzag that returns to its start with its last line, so closing it adds nothing.
        for (int i = 1; i < segments; ++i) b.Op('l', {float(i % 100), float(i % 2 ? 10 : 0)});
        // The loop added segments - 1 lines and this is the last one. The opening move is not
        // counted, so segmentCount equals segments.
        b.Op('l', {0, 0}).Op('.');
        b.Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 99, 10).Trailer(0, 0, 99, 10);
        KwVectorImage image;
        ASSERT_EQ(ReadStream(image, b.Bytes()), 0);
        EXPECT_EQ(image.segmentCount, segments);
        EXPECT_FLOAT_EQ(image.complexity, expected);
    }
}

TEST(KwVectorImageTest, DrawScaleComesFromTheShorterViewBoxSide)
{
    struct Case
    {
        float vw, vh, w, h, scale;
    };
    // In the first case both sides give 2. The second tells the sides apart: the width is shorter
    // and gives 100 / 50 = 2, while the height would give 300 / 100 = 3.
    for (const Case& c : {Case{100, 50, 200, 100, 2}, Case{50, 100, 100, 300, 2}}) {
        BsvgBuilder b(1);
        b.Triangle().Color(0, 0, 0, 255).NoColor().End(0, 0, 0, 10, 10).Trailer(0, 0, c.vw, c.vh);
        KwVectorImage image;
        ASSERT_EQ(ReadStream(image, b.Bytes()), 0);
        // The pixels do not matter here; Draw has to run because it sets drawScale.
        DrawnBitmap drawn(4, [&](QPainter* painter) { image.Draw(painter, 0, 0, c.w, c.h); });
        EXPECT_EQ(image.drawScale, c.scale);
    }
}

// A red square (10,10)-(30,30) stroked black, and a rectangle shape over the whole view box.
QByteArray SquareArt(bool blackFill)
{
    BsvgBuilder b(2);
    b.Begin('P').Op('m', {10, 10}).Op('l', {30, 10}).Op('l', {30, 30}).Op('l', {10, 30}).Op('.');
    if (blackFill)
        b.Color(0, 0, 0, 255);
    else
        b.Color(255, 0, 0, 255);
    b.Color(0, 0, 0, 255).End(2, 10, 10, 20, 20);
    b.Begin('R').Op('r', {0, 0, 40, 40}).Op('.').Color(0, 0, 255, 255).NoColor().End(0, 0, 0, 40, 40);
    b.Trailer(0, 0, 40, 40);
    return b.Bytes();
}

TEST(KwVectorImageTest, DrawPutsTheFillWhereExpectedAndSkipsRectangles)
{
    KwVectorImage image;
    ASSERT_EQ(ReadStream(image, SquareArt(false)), 0);
    ASSERT_TRUE(image.isValid);
    EXPECT_EQ(image.bounds.w, 40);          // the rectangle counts for the bounds
    // The fills are red and blue. The rectangle's blue counts as a second colour even though the
    // rectangle is not painted.
    image.fillOverride = QColor(Qt::green); // two fill colours: the override is ignored
    // With a null painter the drawing still lands on the bitmap, as the pixels below show.
    DrawnBitmap drawn(80, [&](QPainter*) { image.Draw(nullptr, 0, 0, 80, 80); });
    EXPECT_EQ(drawn.At(40, 40), QColor(Qt::red));   // art (20,20) at scale 2
    EXPECT_EQ(drawn.At(5, 5).alpha(), 0);           // the rectangle is not painted
    // The left edge lies at x = 10 and the stroke covers 9 to 11. At scale 2 that is pixels 18 to
    // 22, with 20 in the middle.
    EXPECT_EQ(drawn.At(20, 40), QColor(Qt::black)); // the stroke, 2 art units wide, on the edge
    // Draw clears the override even when it was ignored.
    EXPECT_FALSE(image.fillOverride.isValid());
    EXPECT_EQ(image.defaultStrokeWidth, 0.25f);
}

TEST(KwVectorImageTest, FillOverrideColoursSingleColourArtOnly)
{
    BsvgBuilder b(1);
    b.Begin('P').Op('m', {10, 10}).Op('l', {30, 10}).Op('l', {30, 30}).Op('l', {10, 30}).Op('.');
    b.Color(0, 0, 0, 255).Color(0, 0, 0, 255).End(2, 10, 10, 20, 20).Trailer(0, 0, 40, 40);
    KwVectorImage image;
    ASSERT_EQ(ReadStream(image, b.Bytes()), 0);
    image.fillOverride = QColor(Qt::red);
    DrawnBitmap drawn(40, [&](QPainter* painter) { image.Draw(painter, 0, 0, 40, 40); });
    EXPECT_EQ(drawn.At(20, 20), QColor(Qt::red));
    EXPECT_EQ(drawn.At(10, 20), QColor(Qt::black)); // the stroke keeps its colour

    // The first Draw used up the red fill override, so the fill is back to its own black while the
    // stroke takes the new colour.
    image.strokeOverride = QColor(Qt::blue);
    DrawnBitmap stroked(40, [&](QPainter* painter) { image.Draw(painter, 0, 0, 40, 40); });
    EXPECT_EQ(stroked.At(20, 20), QColor(Qt::black));
    EXPECT_EQ(stroked.At(10, 20), QColor(Qt::blue));
}

TEST(KwVectorImageTest, ShadowDarkensAroundTheArt)
{
    BsvgBuilder b(1);
    b.Begin('P').Op('m', {10, 10}).Op('l', {30, 10}).Op('l', {30, 30}).Op('l', {10, 30}).Op('.');
    b.Color(255, 255, 255, 255).NoColor().End(0, 10, 10, 20, 20).Trailer(0, 0, 40, 40);
    KwVectorImage image;
    ASSERT_EQ(ReadStream(image, b.Bytes()), 0);
    // The plain drawing comes first as the reference: pixel (8,20), two left of the square's edge
    // at 10, is empty without a shadow.
    DrawnBitmap plain(40, [&](QPainter* painter) { image.Draw(painter, 0, 0, 40, 40); });
    image.hasShadow = true;
    DrawnBitmap shadowed(40, [&](QPainter* painter) { image.Draw(painter, 0, 0, 40, 40); });
    // The shadow flag holds for one Draw and has to be set again for the next.
    EXPECT_FALSE(image.hasShadow);
    EXPECT_EQ(plain.At(8, 20).alpha(), 0);
    EXPECT_GT(shadowed.At(8, 20).alpha(), 20); // just outside the edge
    EXPECT_EQ(shadowed.At(8, 20).red(), 0);    // black
    EXPECT_EQ(shadowed.At(1, 20).alpha(), 0);  // beyond the blur
    EXPECT_EQ(shadowed.At(20, 20), QColor(Qt::white));
}

TEST(KwShadowTest, ShadowImageKeepsItsCoverageAndSpreads)
{
    QImage square(30, 30, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::white);
    const QImage shadow = KwShadow_MakeShadowImage(square, 4, QColor(0, 0, 0, 255));
    const int margin = KwShadow_Margin(4);
    ASSERT_EQ(shadow.width(), 30 + 2 * margin);
    // The picture starts at (margin, margin) in the shadow image, so margin + 15 is the middle of
    // the 30 pixel square. At margin - 1, just outside it, the blur leaves partial coverage.
    EXPECT_EQ(qAlpha(shadow.pixel(margin + 15, margin + 15)), 255);
    EXPECT_GT(qAlpha(shadow.pixel(margin - 1, margin + 5)), 0);
    EXPECT_LT(qAlpha(shadow.pixel(margin - 1, margin + 5)), 255);
    EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
    // No blur: the coverage itself, offset applied by the layer.
    QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        // What should cast a shadow is painted through the layer's own painter. The layer is
        // declared after the target's painter and so ends before it, and the pixels are read once
        // both are gone.
        KwShadowLayer layer(&painter, QPointF(3, 0), 0, QColor(0, 0, 255), QRectF(0, 0, 5, 5));
        layer.GetPainter()->fillRect(QRectF(0, 0, 5, 5), Qt::red);
    }
    EXPECT_EQ(QColor(target.pixel(2, 2)), QColor(Qt::red));
    // The red square covers x from 0 to 5 and its shadow, moved by 3, covers 3 to 8. The blue
    // shows from 5 on, and 9 is past it.
    EXPECT_EQ(QColor(target.pixel(6, 2)), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(target.pixel(9, 2)), 0);
}

} // namespace
