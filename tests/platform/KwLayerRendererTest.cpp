// Layer trees rendered into pictures, checked by probing pixels.
#include "platform/KwLayerRenderer.h"
#include "platform/KwGradientLayer.h"
#include "platform/KwShapeLayer.h"
#include "platform/KwTextLayer.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

namespace {

// All five are opaque, so a probe against one of them also demands an alpha of about 255.
const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 255, 0), kBlack(0, 0, 0), kWhite(255, 255, 255);

// Passing an invalid QColor leaves the layer without a visible background, which the tests use for
// roots, groups and picture holders.
KwLayerRef Box(const QRectF& frame, const QColor& color)
{
    KwLayerRef layer = KwLayer::Create();
    layer->SetFrame(frame);
    layer->SetBackgroundColor(color);
    return layer;
}

// A root of the size, transparent, at the origin.
KwLayerRef Root(int width = 100, int height = 100)
{
    return Box(QRectF(0, 0, width, height), QColor());
}

// The scale is pixels per point: a 50 by 50 root at scale 2 gives a 100 by 100 image, so probe
// coordinates are in pixels, not points.
QImage Render(const KwLayer& root, qreal scale = 1)
{
    return KwLayerRenderer::RenderToImage(root, scale);
}

// Premultiplied pixel as straight colour for comparisons.
QColor At(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Each channel may differ by the tolerance, which absorbs rounding such as 127 against 128. Alpha
// counts too, so expecting QColor(0, 0, 0, 0) fails on a faintly covered pixel as well as on a
// painted one.
bool Near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A macro rather than a function, so a failure reports the line of the calling test. The streamed
// message is evaluated only on failure, and then the image argument is evaluated again: a Render()
// call passed here runs more than once.
#define EXPECT_PIXEL(image, x, y, color)                                                                     \
    EXPECT_TRUE(Near(At(image, x, y), color))                                                                \
        << "at " << (x) << "," << (y) << ": " << At(image, x, y).name(QColor::HexArgb).toStdString()

// A two-colour picture: left half red, right half blue.
QImage HalfPicture(int width, int height)
{
    // A QImage made by size starts uninitialised, so the two fills must cover every pixel. For an
    // odd width the blue half takes the spare column: 5 wide gives 2 red and 3 blue.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, kRed);
    painter.fillRect(width / 2, 0, width - width / 2, height, kBlue);
    return image;
}

} // namespace

TEST(KwLayerRenderer, PlacesTurnsAndFlipsLayers)
{
    KwLayerRef root = Root();
    // In root coordinates the box covers x 10 to 50 and y 20 to 40.
    KwLayerRef box = Box({10, 20, 40, 20}, kRed);
    root->AddSublayer(box);
    QImage image = Render(*root);
    EXPECT_PIXEL(image, 11, 21, kRed);
    EXPECT_PIXEL(image, 48, 38, kRed);
    EXPECT_PIXEL(image, 52, 30, QColor(0, 0, 0, 0));

    // A quarter turn about the centre (30, 30): 20 wide and 40 high.
    box->SetTransform(QTransform().rotate(90));
    // The turned box covers x 20 to 40 and y 10 to 50, so (30, 12) is newly covered and (12, 30),
    // which was inside before, is now empty.
    image = Render(*root);
    EXPECT_PIXEL(image, 30, 12, kRed);
    EXPECT_PIXEL(image, 12, 30, QColor(0, 0, 0, 0));

    // A horizontal flip of a picture swaps its halves.
    box->SetTransform(QTransform::fromScale(-1, 1));
    // The background must go, or its red could be mistaken for the picture's red half.
    box->SetBackgroundColor(QColor());
    box->SetContents(HalfPicture(40, 20));
    image = Render(*root);
    EXPECT_PIXEL(image, 14, 30, kBlue);
    EXPECT_PIXEL(image, 46, 30, kRed);

    // Sublayers follow their superlayer's transform.
    box->SetContents(QImage());
    // The inner layer is now the only thing with colour. Its local x from 0 to 10 is mirrored to
    // 50 down to 40 in the root.
    KwLayerRef inner = Box({0, 0, 10, 10}, kGreen);
    box->AddSublayer(inner);
    image = Render(*root);
    EXPECT_PIXEL(image, 45, 25, kGreen); // the flipped top-left corner lies at the right
    EXPECT_PIXEL(image, 15, 25, QColor(0, 0, 0, 0));
}

TEST(KwLayerRenderer, DrawsByZPositionThenListOrderAndSkipsHidden)
{
    KwLayerRef root = Root();
    // The boxes overlap from 30 to 60 on both axes, and each probe at (45, 45) lies in that
    // overlap.
    KwLayerRef red = Box({0, 0, 60, 60}, kRed), blue = Box({30, 30, 60, 60}, kBlue);
    root->AddSublayer(red);
    root->AddSublayer(blue);
    EXPECT_PIXEL(Render(*root), 45, 45, kBlue);
    // Red comes first in the list, so only its higher z position can put it above blue.
    red->SetZPosition(1);
    EXPECT_PIXEL(Render(*root), 45, 45, kRed);
    red->SetHidden(true);
    EXPECT_PIXEL(Render(*root), 45, 45, kBlue);
    // Red is still hidden here, so with blue at zero opacity nothing is left to draw.
    blue->SetOpacity(0);
    EXPECT_PIXEL(Render(*root), 45, 45, QColor(0, 0, 0, 0));
}

TEST(KwLayerRenderer, OpacityAppliesToTheWholeGroup)
{
    KwLayerRef root = Box({0, 0, 100, 100}, kBlack);
    KwLayerRef group = Box({0, 0, 100, 100}, QColor());
    group->AddSublayer(Box({0, 0, 60, 60}, kWhite));
    group->AddSublayer(Box({40, 40, 60, 60}, kWhite));
    // White at half opacity over black gives about 128. If each child were faded by itself, the
    // overlap from 40 to 60 would reach three quarters, about 191, and the probe at (50, 50) would
    // fail.
    group->SetOpacity(0.5);
    root->AddSublayer(group);
    const QImage image = Render(*root);
    // Overlapping children do not add up: the group is composed first, then faded.
    EXPECT_PIXEL(image, 20, 20, QColor(128, 128, 128));
    EXPECT_PIXEL(image, 50, 50, QColor(128, 128, 128));
    EXPECT_PIXEL(image, 90, 10, kBlack);
}

TEST(KwLayerRenderer, MasksToBoundsClipsContentsAndSublayersToRoundedBounds)
{
    KwLayerRef root = Root();
    KwLayerRef clip = Box({20, 20, 60, 60}, kRed);
    // In root coordinates the strip covers x 0 to 100 and y 50 to 60, while its superlayer covers
    // only x 20 to 80.
    clip->AddSublayer(Box({-20, 30, 100, 10}, kBlue)); // sticks out on both sides
    root->AddSublayer(clip);
    QImage image = Render(*root);
    EXPECT_PIXEL(image, 5, 55, kBlue);
    clip->SetMasksToBounds(true);
    // The top-left arc is centred at (40, 40) in the root. The pixel at (22, 22) is about 25 away,
    // beyond the radius of 20, while (25, 55) and (50, 22) lie beside the straight edges and stay.
    clip->SetCornerRadius(20);
    image = Render(*root);
    EXPECT_PIXEL(image, 5, 55, QColor(0, 0, 0, 0));
    EXPECT_PIXEL(image, 25, 55, kBlue);
    EXPECT_PIXEL(image, 22, 22, QColor(0, 0, 0, 0)); // the rounded corner
    EXPECT_PIXEL(image, 50, 22, kRed);
}

TEST(KwLayerRenderer, MaskKeepsOnlyWhatTheMaskCovers)
{
    KwLayerRef root = Root();
    KwLayerRef layer = Box({0, 0, 100, 100}, kRed);
    auto mask = KwLayer::Make<KwShapeLayer>();
    mask->SetFrame(QRectF(0, 0, 100, 100));
    QPainterPath circle;
    circle.addEllipse(QPointF(50, 50), 30, 30);
    // The circle spans 20 to 80 on both axes, so (50, 85), 35 from the centre, falls outside
    // although it is inside the mask's frame.
    mask->SetPath(circle);
    layer->SetMask(mask);
    root->AddSublayer(layer);
    QImage image = Render(*root);
    EXPECT_PIXEL(image, 50, 50, kRed);
    EXPECT_PIXEL(image, 5, 5, QColor(0, 0, 0, 0));
    EXPECT_PIXEL(image, 50, 85, QColor(0, 0, 0, 0));
    // A half-transparent mask lets half through; a moved mask moves the window.
    mask->SetFillColor(QColor(0, 0, 0, 128));
    // The position is the frame's centre here, so the mask moves 20 to the left and its circle
    // spans x 0 to 60. That drops (70, 50), which the circle covered before.
    mask->SetPosition(QPointF(30, 50));
    image = Render(*root);
    EXPECT_NEAR(At(image, 30, 50).alpha(), 128, 3);
    EXPECT_EQ(At(image, 70, 50).alpha(), 0);
}

TEST(KwLayerRenderer, ShadowFallsBesideTheLayerAndFades)
{
    KwLayerRef root = Root();
    KwLayerRef layer = Box({20, 20, 40, 40}, kRed);
    layer->SetShadowOpacity(1);
    layer->SetShadowRadius(0);
    // The layer covers 20 to 60 and its shadow 30 to 70, so (65, 65) is in the shadow alone and
    // (40, 40) is in both, where the layer must win.
    layer->SetShadowOffset(QSizeF(10, 10));
    root->AddSublayer(layer);
    QImage image = Render(*root);
    EXPECT_PIXEL(image, 65, 65, kBlack); // hard shadow beyond the corner
    EXPECT_PIXEL(image, 40, 40, kRed);   // under the layer itself
    EXPECT_PIXEL(image, 15, 15, QColor(0, 0, 0, 0));

    // A blurred shadow fades: darker near the edge, nothing far away.
    layer->SetShadowRadius(6);
    layer->SetShadowColor(kBlue);
    image = Render(*root);
    // The unblurred shadow would end at x 70. The first probe is 5 inside that edge and the second
    // 8 outside it, so blurring must leave the first partly transparent and the second weaker
    // still.
    const int near = At(image, 65, 50).alpha(), far = At(image, 78, 50).alpha();
    EXPECT_GT(near, 60);
    EXPECT_LT(near, 255);
    EXPECT_LT(far, near);
    EXPECT_EQ(At(image, 95, 50).alpha(), 0);
    // pixelColor divides the alpha back out, so a partly transparent blue shadow still reads as
    // full blue.
    EXPECT_EQ(At(image, 65, 50).blue(), 255);

    // A shadow path replaces the layer's shape.
    layer->SetShadowRadius(0);
    QPainterPath band;
    // The path is in the layer's own coordinates. Moved by the frame and the shadow offset, the
    // band covers x 30 to 70 and y 65 to 70 in the root. The probe at (65, 62) was in the shadow
    // of the full shape but lies above the band.
    band.addRect(0, 35, 40, 5);
    layer->SetShadowPath(band);
    image = Render(*root);
    EXPECT_EQ(At(image, 65, 62).alpha(), 0);
    EXPECT_PIXEL(image, 45, 67, kBlue);
}

TEST(KwLayerRenderer, ShapeLayerFillsStrokesAndDashes)
{
    KwLayerRef root = Root();
    auto shape = KwLayer::Make<KwShapeLayer>();
    shape->SetFrame(QRectF(0, 0, 100, 100));
    QPainterPath rings;
    rings.addRect(10, 10, 80, 80);
    // Both rectangles run in the same direction, so the centre has a winding number of 2: filled
    // under the non-zero rule, a hole under odd-even.
    rings.addRect(30, 30, 40, 40);
    shape->SetPath(rings);
    shape->SetFillColor(kRed);
    root->AddSublayer(shape);
    EXPECT_PIXEL(Render(*root), 50, 50, kRed); // non-zero: the inner square is filled
    shape->SetFillRule(Qt::OddEvenFill);
    EXPECT_PIXEL(Render(*root), 50, 50, QColor(0, 0, 0, 0));

    // A dashed stroke: 10 on, 10 off along the top edge, shifted by the phase.
    QPainterPath line;
    line.moveTo(0, 5);
    line.lineTo(100, 5);
    shape->SetPath(line);
    shape->SetFillColor(QColor());
    shape->SetStrokeColor(kBlue);
    shape->SetLineWidth(4);
    // The lengths are in points. QPen measures dashes in multiples of its width, so handing it 10
    // unconverted at width 4 would give dashes of 40 points and paint x 15.
    shape->SetLineDashPattern({10, 10});
    QImage image = Render(*root);
    EXPECT_PIXEL(image, 5, 5, kBlue);
    EXPECT_EQ(At(image, 15, 5).alpha(), 0);
    // Starting 10 into the pattern puts the gap at x 0 to 10 and the dash at 10 to 20, so the two
    // probes trade results.
    shape->SetLineDashPhase(10);
    image = Render(*root);
    EXPECT_EQ(At(image, 5, 5).alpha(), 0);
    EXPECT_PIXEL(image, 15, 5, kBlue);
}

TEST(KwLayerRenderer, ContentsGravityPlacesThePicture)
{
    KwLayerRef layer = Box({0, 0, 100, 50}, QColor());
    layer->SetContents(HalfPicture(20, 20));
    struct Case
    {
        KwContentsGravity gravity;
        QRectF rect;
    };
    // The picture is 20 by 20 in bounds of 100 by 50. Fitting takes the smaller ratio, 2.5, for 50
    // by 50 centred at x 25. Filling takes the larger, 5, for 100 by 100, which overhangs by 25 at
    // the top and bottom. The other placements keep the size, for example 100 - 20 = 80 and 50 -
    // 20 = 30 at the bottom right.
    const Case cases[] = {
        {KwContentsGravity::Resize, {0, 0, 100, 50}},
        {KwContentsGravity::ResizeAspect, {25, 0, 50, 50}},
        {KwContentsGravity::ResizeAspectFill, {0, -25, 100, 100}},
        {KwContentsGravity::Center, {40, 15, 20, 20}},
        {KwContentsGravity::TopLeft, {0, 0, 20, 20}},
        {KwContentsGravity::BottomRight, {80, 30, 20, 20}},
    };
    for (const Case& c : cases) {
        layer->SetContentsGravity(c.gravity);
        EXPECT_EQ(layer->GetContentsRect(), c.rect) << int(c.gravity);
    }
    // The contents scale gives the picture's size in points.
    layer->SetContentsScale(2);
    layer->SetContentsGravity(KwContentsGravity::TopLeft);
    EXPECT_EQ(layer->GetContentsRect(), QRectF(0, 0, 10, 10));
    // The 20 pixels now span 10 points, so red meets blue at x 5 and nothing is drawn beyond x 10.
    const QImage image = Render(*layer);
    EXPECT_PIXEL(image, 2, 5, kRed);
    EXPECT_PIXEL(image, 7, 5, kBlue);
    EXPECT_EQ(At(image, 12, 5).alpha(), 0);
}

TEST(KwLayerRenderer, BorderGradientAndTextDraw)
{
    KwLayerRef root = Root();
    KwLayerRef framed = Box({10, 10, 80, 80}, kWhite);
    framed->SetBorderWidth(4);
    framed->SetBorderColor(kBlue);
    root->AddSublayer(framed);
    // This sublayer fills the whole bounds, so blue at x 11 can only show if the border is drawn
    // after it. The border lies inside the frame, from x 10 to 14, which leaves x 15 green and x 8
    // empty.
    framed->AddSublayer(Box({0, 0, 80, 80}, kGreen)); // the border lies over sublayers
    QImage image = Render(*root);
    EXPECT_PIXEL(image, 11, 50, kBlue);
    EXPECT_PIXEL(image, 15, 50, kGreen);
    EXPECT_EQ(At(image, 8, 50).alpha(), 0);

    auto gradient = KwLayer::Make<KwGradientLayer>();
    gradient->SetFrame(QRectF(0, 0, 100, 100));
    gradient->SetColors({kRed, kBlue});
    image = Render(*gradient);
    // With no direction or stops set, the colours run from top to bottom, spread evenly, so the
    // middle row is about half red.
    EXPECT_GT(At(image, 50, 2).red(), 240);
    EXPECT_GT(At(image, 50, 97).blue(), 240);
    EXPECT_NEAR(At(image, 50, 50).red(), 128, 8);

    auto text = KwLayer::Make<KwTextLayer>();
    text->SetFrame(QRectF(0, 0, 100, 40));
    text->SetText(QStringLiteral("MMMM"));
    QFont font;
    font.setPixelSize(30);
    text->SetFont(font);
    text->SetForegroundColor(kBlack);
    image = Render(*text);
    // Glyph shapes depend on the installed fonts, so the test counts clearly covered pixels
    // instead of probing fixed places.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += At(image, x, y).alpha() > 128;
    EXPECT_GT(inked, 100);
}

TEST(KwLayerRenderer, BackgroundPatternRepeatsFromTheBoundsOrigin)
{
    // A checkers cell of 10 points drawn at two pixels a point.
    QImage cell(20, 20, QImage::Format_ARGB32_Premultiplied);
    cell.fill(kWhite);
    QPainter painter(&cell);
    painter.fillRect(0, 0, 10, 10, kBlue);
    painter.fillRect(10, 10, 10, 10, kBlue);
    painter.end();
    // The ratio is set after painting, so the fills above are in pixels. The 20 pixel cell then
    // measures 10 points, with squares of 5.
    cell.setDevicePixelRatio(2);
    KwLayerRef root = Root();
    KwLayerRef checkers = Box({15, 15, 40, 40}, kRed);
    checkers->SetBackgroundPattern(cell);
    root->AddSublayer(checkers);
    const QImage image = Render(*root);
    // Subtract the box's origin of 15 and take the rest modulo 10 to find the place in the cell:
    // (37, 37) gives (2, 2), a blue square, and (32, 37) gives (7, 2), a white one.
    EXPECT_PIXEL(image, 17, 17, kBlue);
    EXPECT_PIXEL(image, 22, 17, kWhite);
    EXPECT_PIXEL(image, 27, 27, kBlue);
    EXPECT_PIXEL(image, 37, 37, kBlue);
    EXPECT_PIXEL(image, 32, 37, kWhite);
    EXPECT_EQ(At(image, 10, 10).alpha(), 0);
}

TEST(KwLayerRenderer, HonoursThePaintersScaleAndClip)
{
    KwLayerRef root = Root(50, 50);
    KwLayerRef shadowed = Box({10, 10, 20, 20}, kRed);
    shadowed->SetShadowOpacity(1);
    shadowed->SetShadowRadius(0);
    shadowed->SetShadowOffset(QSizeF(5, 5));
    root->AddSublayer(shadowed);
    // At twice the scale, offsets and sizes double in pixels.
    const QImage image = Render(*root, 2);
    ASSERT_EQ(image.size(), QSize(100, 100));
    EXPECT_PIXEL(image, 21, 21, kRed);
    // The box covers pixels 20 to 60 and the shadow 30 to 70. An offset left at 5 pixels would end
    // the shadow at 65 and miss this probe.
    EXPECT_PIXEL(image, 65, 65, kBlack);
    EXPECT_EQ(At(image, 19, 19).alpha(), 0);

    // A picture with a device pixel ratio and a clipping painter.
    QImage target(100, 100, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    // The clip is in points, so it keeps pixel columns 0 to 39. Without it, pixel (50, 50), at
    // point 25, would be red and (62, 62), at point 31, would be shadow.
    painter.setClipRect(QRectF(0, 0, 20, 50));
    KwLayerRenderer::RenderInContext(painter, *root);
    painter.end();
    EXPECT_PIXEL(target, 30, 30, kRed);
    EXPECT_EQ(target.pixelColor(50, 50).alpha(), 0); // clipped away
    EXPECT_EQ(target.pixelColor(62, 62).alpha(), 0); // its shadow too
}

TEST(KwLayerRenderer, APictureDrawnAheadPutsOnTheSamePixelsAndOnlyForThePainterItWasDrawnFor)
{
    // A photo-like background, and a shadowed half-transparent layer over it.
    QImage background(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x)
            background.setPixel(x, y, qRgb(x * 2, y * 2, (x ^ y) & 255));
    // The fractional origin puts the edges across pixels, so the exact comparisons below also
    // cover antialiased edges.
    KwLayerRef layer = Box({20.5, 15.25, 50, 30}, QColor(200, 40, 90));
    layer->SetOpacity(0.6);
    layer->SetShadowOpacity(0.8);
    layer->SetShadowRadius(4);
    layer->SetShadowOffset(QSizeF(3, 5));
    const QRect clip(0, 10, 120, 60);
    // Each call paints on a fresh copy of the background with the same hint and clip, so two
    // results can differ only through the layer or the prepared picture.
    const auto draw = [&](const KwLayerRenderer::Prepared* prepared) {
        QImage picture = background.copy();
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(clip);
        KwLayerRenderer::Render(painter, *layer, prepared);
        painter.end();
        return picture;
    };
    // Prepare takes the full set of hints, including those a painter has switched on by default.
    // They are read from a painter set up like the one in draw, so that the two match.
    const QPainter::RenderHints hints = [&] {
        QImage probe(1, 1, QImage::Format_RGB32);
        QPainter painter(&probe);
        painter.setRenderHint(QPainter::Antialiasing);
        return painter.renderHints();
    }();
    const QImage direct = draw(nullptr);
    // The transform, clip and hints are those of the painter in draw, the conditions under which
    // the prepared picture may be used.
    const KwLayerRenderer::Prepared ahead = KwLayerRenderer::Prepare(*layer, QTransform(), clip, hints);
    ASSERT_FALSE(ahead.picture.isNull());
    // Equality is exact, without the tolerance of Near.
    EXPECT_EQ(draw(&ahead), direct);
    // Guards against a hollow match in which neither way draws anything.
    EXPECT_NE(direct, background);

    // Drawn for another clip (cut off above the painter's), or for the layer before it moved: not used.
    const KwLayerRenderer::Prepared other =
        KwLayerRenderer::Prepare(*layer, QTransform(), QRect(0, 0, 120, 30), hints);
    // The layer reaches down to about y 45 but this clip ends at 30, so using the picture would
    // lose the lower part and the images would differ.
    EXPECT_EQ(draw(&other), direct);
    layer->SetPosition(layer->GetPosition() + QPointF(7, 3));
    const QImage moved = draw(nullptr);
    EXPECT_NE(moved, direct);
    // The clip, transform and hints still match; only the layer has changed. The old picture would
    // show it 7 to the left and 3 higher.
    EXPECT_EQ(draw(&ahead), moved);

    // A layer drawn straight onto the device has nothing to draw ahead.
    KwLayerRef plain = Box({0, 0, 10, 10}, kRed);
    // An opaque layer without a shadow needs no picture of its own, and a null layer in the result
    // says that nothing was prepared.
    EXPECT_EQ(KwLayerRenderer::Prepare(*plain, QTransform(), clip, hints).layer, nullptr);
}
