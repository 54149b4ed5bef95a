#include "redaction/RedactionRenderer.h"
#include "redaction/RedactionWatermark.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <cmath>
#include <set>

namespace {

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool Draw(QImage& canvas, const RedactionWatermark& cover, const QImage& source = QImage())
{
    QPainter painter(&canvas);
    return RedactionRenderer::Render(&painter, canvas.size(), cover, source);
}

// The bounds of the pixels at least half covered.
QRect Covered(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

bool IsBlank(const QImage& image)
{
    return Covered(image).isNull() && image == Canvas(image.width(), image.height());
}

RedactionWatermark EyeCover(RedactionStyle style, double eyeDistance)
{
    RedactionWatermark cover;
    cover.style = style;
    cover.shape = RedactionShape::Rectangle;
    cover.autoCoverFaces = true;
    cover.red = 1;
    cover.detectedFaces = {DetectedFaceRegion(0.5, 0.5, eyeDistance, 0, 0.5, 0.5, 0.2, 0.3)};
    return cover;
}

} // namespace

TEST(RedactionRendererTest, DefaultCoverIsABlackRoundedBarInTheMiddle)
{
    QImage canvas = Canvas(1000, 800);
    ASSERT_TRUE(Draw(canvas, RedactionWatermark()));
    // 350 x 96 centred at (500, 400).
    EXPECT_EQ(Covered(canvas), QRect(325, 352, 350, 96));
    EXPECT_EQ(canvas.pixel(500, 400), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(canvas.pixel(320, 400)), 0);
    // Corners rounded with radius 7.68: the corner pixel is left out, a pixel inside is full.
    EXPECT_LT(qAlpha(canvas.pixel(325, 352)), 128);
    EXPECT_EQ(qAlpha(canvas.pixel(333, 360)), 255);
}

TEST(RedactionRendererTest, UnselectedCoverAndFacelessAutoCoverDrawNothing)
{
    RedactionWatermark hidden;
    hidden.isSelected = false;
    RedactionWatermark faceless;
    faceless.autoCoverFaces = true;
    for (const RedactionWatermark& cover : {hidden, faceless}) {
        QImage canvas = Canvas(200, 100);
        QPainter painter(&canvas);
        painter.translate(3, 4);
        painter.setClipRect(QRect(0, 0, 150, 80));
        painter.setBrush(Qt::red);
        painter.setPen(QPen(Qt::blue, 3));
        const QTransform transform = painter.transform();
        EXPECT_TRUE(RedactionRenderer::Render(&painter, canvas.size(), cover, QImage()));
        EXPECT_EQ(painter.transform(), transform);
        EXPECT_EQ(painter.clipBoundingRect(), QRectF(0, 0, 150, 80));
        EXPECT_EQ(painter.brush().color(), QColor(Qt::red));
        EXPECT_EQ(painter.pen().widthF(), 3);
        painter.end();
        EXPECT_TRUE(IsBlank(canvas));
    }
}

TEST(RedactionRendererTest, ManualCoverSizeFollowsTheLimitedScale)
{
    struct Case
    {
        double widthPercent, heightPercent, scale;
        QSize size;
    };
    for (const Case& c : {Case{0.1, 0.1, 10, QSize(400, 320)},
                          {0.1, 0.1, 0, QSize(15, 12)},
                          {0.001, 0.1, 1, QSize(2, 80)},
                          {0.2, 0.25, 1, QSize(200, 200)}}) {
        RedactionWatermark cover;
        cover.shape = RedactionShape::Rectangle;
        cover.widthPercent = c.widthPercent;
        cover.heightPercent = c.heightPercent;
        cover.scale = c.scale;
        QImage canvas = Canvas(1000, 800);
        ASSERT_TRUE(Draw(canvas, cover));
        const QRect bounds = Covered(canvas);
        EXPECT_NEAR(bounds.width(), c.size.width(), 1) << c.widthPercent << " x" << c.scale;
        EXPECT_NEAR(bounds.height(), c.size.height(), 1) << c.widthPercent << " x" << c.scale;
        EXPECT_NEAR(bounds.center().x(), 499.5, 1);
        EXPECT_NEAR(bounds.center().y(), 399.5, 1);
    }
}

TEST(RedactionRendererTest, PixelateWithoutSourceIsACheckerboardOfWholeCells)
{
    // 350 x 96 on a 1000-wide canvas at intensity 24: cells of 16.667 x 16, 21 columns by 6 rows.
    RedactionWatermark cover;
    cover.style = RedactionStyle::Pixelate;
    cover.shape = RedactionShape::Rectangle;
    QImage canvas = Canvas(1000, 800);
    ASSERT_TRUE(Draw(canvas, cover));
    const int light = qRound(0.35 * 255), dark = qRound(0.25 * 255);
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 21; ++column) {
            const QPoint centre(int(325 + (column + 0.5) * 350.0 / 21), int(352 + (row + 0.5) * 16));
            const QRgb px = canvas.pixel(centre);
            EXPECT_EQ(qRed(px), (row + column) % 2 == 0 ? light : dark) << column << "," << row;
            EXPECT_EQ(qAlpha(px), 255);
        }
    }
}

TEST(RedactionRendererTest, PixelateSamplesThePictureBeneathEachCell)
{
    // Source: red above, blue below. The cells take the colour of the picture under their centre as it
    // appears on the canvas (top-left origin), however the cover is turned.
    QImage source(200, 200, QImage::Format_RGB32);
    source.fill(Qt::blue);
    QPainter(&source).fillRect(0, 0, 200, 100, Qt::red);
    for (double rotation : {0.0, 180.0, 90.0}) {
        RedactionWatermark cover;
        cover.style = RedactionStyle::Pixelate;
        cover.shape = RedactionShape::Rectangle;
        cover.widthPercent = cover.heightPercent = 0.9;
        cover.rotationDegrees = rotation;
        QImage canvas = Canvas(200, 200);
        ASSERT_TRUE(Draw(canvas, cover, source));
        EXPECT_EQ(canvas.pixel(60, 40), qRgb(255, 0, 0)) << rotation;
        EXPECT_EQ(canvas.pixel(140, 160), qRgb(0, 0, 255)) << rotation;
    }
}

TEST(RedactionRendererTest, BlurCellCountFollowsIntensity)
{
    // A source whose every column has its own colour; the cover fills the canvas.
    QImage source(240, 240, QImage::Format_RGB32);
    for (int x = 0; x < 240; ++x)
        for (int y = 0; y < 240; ++y) source.setPixel(x, y, qRgb(x, 255 - x, (x * 7) % 256));
    struct Case
    {
        double intensity;
        int cells;
    };
    for (const Case& c : {Case{24, 12}, {12, 15}, {36, 9}, {46, 7}, {60, 6}, {-200, 24}}) {
        RedactionWatermark cover;
        cover.style = RedactionStyle::Blur;
        cover.shape = RedactionShape::Rectangle;
        cover.widthPercent = cover.heightPercent = 1;
        cover.intensity = c.intensity;
        QImage canvas = Canvas(240, 240);
        ASSERT_TRUE(Draw(canvas, cover, source));
        int runs = 1;
        for (int x = 1; x < 240; ++x) runs += canvas.pixel(x, 120) != canvas.pixel(x - 1, 120);
        EXPECT_EQ(runs, c.cells) << c.intensity;
        EXPECT_EQ(qAlpha(canvas.pixel(5, 5)), 255);
    }
}

TEST(RedactionRendererTest, OpaqueBlurLetsNothingOfThePhotoThrough)
{
    // The photo beneath has thin white lines on black; the cover samples a black source. An opaque blur
    // must show one flat colour, with no trace of the lines.
    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    for (int x = 0; x < 120; x += 3)
        for (int y = 0; y < 120; ++y) canvas.setPixel(x, y, qRgb(255, 255, 255));
    QImage source(120, 120, QImage::Format_RGB32);
    source.fill(Qt::black);
    RedactionWatermark cover;
    cover.style = RedactionStyle::Blur;
    cover.shape = RedactionShape::Rectangle;
    cover.widthPercent = cover.heightPercent = 0.5;
    ASSERT_TRUE(Draw(canvas, cover, source));
    std::set<QRgb> inside;
    for (int y = 32; y < 88; ++y)
        for (int x = 32; x < 88; ++x) inside.insert(canvas.pixel(x, y));
    EXPECT_EQ(inside.size(), 1u);
    EXPECT_EQ(canvas.pixel(20, 20), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(21, 20), qRgb(255, 255, 255));
}

TEST(RedactionRendererTest, FaceCoversTakeTheirSizeFromTheFace)
{
    // An eye bar for eye distance 0.1 on a 1000-wide canvas: 205 x 69.7 around the eye midpoint.
    QImage bar = Canvas(1000, 800);
    ASSERT_TRUE(Draw(bar, EyeCover(RedactionStyle::SolidBar, 0.1)));
    const QRect eyes = Covered(bar);
    EXPECT_NEAR(eyes.width(), 205, 1);
    EXPECT_NEAR(eyes.height(), 69.7, 1);
    EXPECT_NEAR(eyes.center().x(), 500, 1);
    EXPECT_NEAR(eyes.center().y(), 400, 1);

    // Full face: 0.2 x 0.3 of 1000 x 800, grown by 8 %: 216 x 259.2.
    RedactionWatermark full = EyeCover(RedactionStyle::SolidBar, 0.1);
    full.faceCoverTarget = FaceCoverTarget::FullFace;
    QImage face = Canvas(1000, 800);
    ASSERT_TRUE(Draw(face, full));
    EXPECT_NEAR(Covered(face).width(), 216, 1);
    EXPECT_NEAR(Covered(face).height(), 259.2, 1);

    // The eye angle and the cover's rotation turn the bar: a bar turned by a quarter is upright.
    RedactionWatermark turned = EyeCover(RedactionStyle::SolidBar, 0.1);
    turned.rotationDegrees = 45;
    turned.detectedFaces = {DetectedFaceRegion(0.5, 0.5, 0.1, M_PI / 4, 0.5, 0.5, 0.2, 0.3)};
    QImage upright = Canvas(1000, 800);
    ASSERT_TRUE(Draw(upright, turned));
    EXPECT_NEAR(Covered(upright).width(), 69.7, 1);
    EXPECT_NEAR(Covered(upright).height(), 205, 1);
}

TEST(RedactionRendererTest, SunglassesSitOnTheEyesWithTheirLensTint)
{
    // Eye distance 0.1 on 1000 wide: 205 x 86.1, lenses 86.1 x 67.158 with a 32.8 gap.
    struct Case
    {
        double red, green, blue;
        FaceCoverTarget target;
        QRgb lens;
    };
    for (const Case& c : {Case{0, 0, 0, FaceCoverTarget::Eyes, qRgb(18, 18, 22)},
                          {0, 0, 0.5, FaceCoverTarget::FullFace, qRgb(0, 0, 128)}}) {
        RedactionWatermark cover = EyeCover(RedactionStyle::Sunglasses, 0.1);
        cover.red = c.red;
        cover.green = c.green;
        cover.blue = c.blue;
        cover.faceCoverTarget = c.target;
        QImage canvas = Canvas(1000, 800);
        ASSERT_TRUE(Draw(canvas, cover));
        const double w = 205, lw = 0.42 * w, lh = 0.78 * 0.42 * w;
        const double leftCentre = 500 - 0.08 * w - lw / 2, rightCentre = 500 + 0.08 * w + lw / 2;
        EXPECT_EQ(canvas.pixel(int(leftCentre), 410), c.lens);
        EXPECT_EQ(canvas.pixel(int(rightCentre), 410), c.lens);
        // Between the lenses below the bridge, and above and below the lenses, nothing is drawn.
        EXPECT_EQ(qAlpha(canvas.pixel(500, 420)), 0);
        EXPECT_EQ(qAlpha(canvas.pixel(int(leftCentre), int(400 - lh / 2 - 5))), 0);
        EXPECT_EQ(qAlpha(canvas.pixel(int(leftCentre), int(400 + lh / 2 + 5))), 0);
        // The lenses reach across the full 205 width, frames included.
        EXPECT_NEAR(Covered(canvas).width(), 205 + std::max(2.5, 0.08 * 0.42 * w), 2);
    }
}

TEST(RedactionRendererTest, OutOfRangeValuesAreRejectedOrBounded)
{
    // Numbers that are not finite: nothing is drawn and the caller is told.
    for (int field = 0; field < 4; ++field) {
        RedactionWatermark cover;
        if (field == 0) cover.widthPercent = NAN;
        if (field == 1) cover.rotationDegrees = INFINITY;
        if (field == 2) {
            cover.autoCoverFaces = true;
            cover.detectedFaces = {DetectedFaceRegion(0.5, NAN, 0.1, 0, 0.5, 0.5, 0.2, 0.2)};
        }
        QImage canvas = Canvas(100, 100);
        QPainter painter(&canvas);
        const QSizeF size = field == 3 ? QSizeF(NAN, 100) : QSizeF(100, 100);
        EXPECT_FALSE(RedactionRenderer::Render(&painter, size, cover, QImage())) << field;
        painter.end();
        EXPECT_TRUE(IsBlank(canvas)) << field;
    }

    // A huge pixelated cover still draws in bounded time and covers the whole canvas.
    RedactionWatermark huge;
    huge.style = RedactionStyle::Pixelate;
    huge.widthPercent = huge.heightPercent = 1e30;
    huge.intensity = 0;
    QImage canvas = Canvas(300, 200);
    ASSERT_TRUE(Draw(canvas, huge));
    EXPECT_EQ(Covered(canvas), QRect(0, 0, 300, 200));

    // An oval taller than wide is a capsule: its radius is limited to half the width.
    RedactionWatermark oval;
    oval.shape = RedactionShape::Oval;
    oval.widthPercent = 0.1;
    oval.heightPercent = 0.8;
    QImage tall = Canvas(200, 200);
    ASSERT_TRUE(Draw(tall, oval));
    EXPECT_EQ(Covered(tall), QRect(90, 20, 20, 160));
    EXPECT_EQ(qAlpha(tall.pixel(100, 100)), 255);
    EXPECT_EQ(qAlpha(tall.pixel(90, 21)), 0); // rounded top
    EXPECT_EQ(qAlpha(tall.pixel(91, 100)), 255);

    // Corners larger than half the shorter side: the bar's ends are half circles, nothing more.
    RedactionWatermark round;
    round.cornerRadiusPercent = 5;
    QImage bar = Canvas(1000, 800);
    ASSERT_TRUE(Draw(bar, round));
    EXPECT_EQ(Covered(bar), QRect(325, 352, 350, 96));
    EXPECT_EQ(qAlpha(bar.pixel(326, 353)), 0);
}

TEST(RedactionRendererTest, ShadowFallsBelowRightOfTheCover)
{
    RedactionWatermark cover;
    cover.shape = RedactionShape::Rectangle;
    cover.shadowRadiusPercent = 1;
    QImage canvas = Canvas(1000, 800);
    ASSERT_TRUE(Draw(canvas, cover));
    // Offset 0.08 x 96 = 7.68 down and right.
    EXPECT_GT(qAlpha(canvas.pixel(679, 450)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(320, 345)), 0);
    EXPECT_EQ(canvas.pixel(500, 400), qRgb(0, 0, 0));
}
