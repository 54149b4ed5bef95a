// The effects text layer: sizes and margins, the effect sublayers with their numbers, the shadow-text
// fallback, alignment in both drawing paths, and pictures of every effect.
#include "canvas/FXTextLayer.h"
#include "canvas/ORUTextLayer.h"

#include "CanvasTestUtil.h"

#include "appkit/KwAppLayers.h"
#include "core/KwAppColor.h"
#include "platform/KwGradientLayer.h"
#include "support/InterfaceGlobals.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Absolute tolerance for values that pass through float on the way. Sums of a path box and margins
// are compared with a looser 1e-3 instead.
constexpr double kEps = 1e-4;

// Text and type go in first, then the preferred size is asked for, and Update is called directly.
// So the sublayers exist on return and a test need not turn the event loop. A later setter needs
// its own Update before the result is checked.
std::shared_ptr<FXTextLayer> MakeLayer(const QString& text, qreal size, int32_t type = 0,
                                       const QColor& color = QColor(250, 200, 60))
{
    auto layer = KwLayer::Make<FXTextLayer>();
    const KwRichStr rich = CanvasTestText(text, size, color);
    layer->SetText(&rich);
    layer->SetFXType(type);
    layer->GetPreferredFrameSize();
    layer->Update();
    return layer;
}

// Gives null both when no sublayer has the name and when the one found is not a shape layer, so
// tests that go on to use the result assert it first.
KwShapeLayer* Shape(FXTextLayer& layer, const char* name)
{
    return dynamic_cast<KwShapeLayer*>(KwApp_GetTaggedCALayer(&layer, QString::fromLatin1(name), false));
}

// The names come in sublayer order, which is also the stacking order, so comparing the list checks
// presence, number and order at once.
QStringList Names(const KwLayer& layer)
{
    QStringList names;
    for (const KwLayerRef& sub : layer.GetSublayers()) names << sub->GetName();
    return names;
}

// Both axes must pass on their own; an excess in width is not balanced by a shortfall in height.
bool NearSize(QSizeF a, QSizeF b, double eps = kEps)
{
    return std::abs(a.width() - b.width()) < eps && std::abs(a.height() - b.height()) < eps;
}

// The horizontal middle of the ink of a row band.
double InkCentreX(const QImage& image, int top, int bottom)
{
    // The bounds start crossed, so the first inked pixel sets both. The band includes top and
    // excludes bottom, which lets two halves of an image share the middle row number without
    // counting it twice. The alpha limit of 100 drops the faint antialiased rim.
    int left = image.width(), right = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // An untouched right edge means an empty band and gives -1. Ink in columns 10 to 31 gives
    // 20.5; the division by 2.0 keeps the half.
    return right < 0 ? -1 : (left + right) / 2.0;
}

} // namespace

TEST(FXTextLayerTest, MarginsAndPreferredSize)
{
    // A 100-point font: margins of 20, the glyphs start at (20, 20), the size is their box plus 40.
    auto layer = MakeLayer(QStringLiteral("Hx"), 100);
    EXPECT_FLOAT_EQ(layer->GetTextMargins().w, 20);
    EXPECT_FLOAT_EQ(layer->GetTextMargins().h, 20);
    const QRectF box = layer->GetPath().boundingRect();
    EXPECT_NEAR(box.left(), 20, kEps);
    EXPECT_NEAR(box.top(), 20, kEps);
    EXPECT_TRUE(NearSize(layer->GetBounds().size(), box.size() + QSizeF(40, 40), 1e-3));
    const KwGSize preferred = layer->GetPreferredFrameSize();
    EXPECT_NEAR(preferred.w, box.width() + 40, 1e-3);
    EXPECT_NEAR(preferred.h, box.height() + 40, 1e-3);

    // Empty text: no path, no sublayers; the measured empty text plus 2 x 1.6.
    auto empty = KwLayer::Make<FXTextLayer>();
    // Null is passed first, then an empty string. The null call has to be accepted, but the
    // results below belong to the empty string set after it.
    empty->SetText(nullptr);
    const KwRichStr nothing;
    empty->SetText(&nothing);
    const KwGSize size = empty->GetPreferredFrameSize();
    empty->Update();
    EXPECT_TRUE(empty->GetPath().isEmpty());
    EXPECT_TRUE(empty->GetSublayers().empty());
    EXPECT_FLOAT_EQ(empty->GetTextMargins().w, 1.6f);
    EXPECT_NEAR(size.w, nothing.Measure(-1).w + 3.2f, 1e-4);
    EXPECT_NEAR(size.h, nothing.Measure(-1).h + 3.2f, 1e-4);
}

TEST(FXTextLayerTest, EdgeEffectLayers)
{
    struct Case
    {
        qreal fontSize;
        int32_t type;
        QPointF dark, light;
        qreal blur;
    };
    // With t as the unit, types 1 and 2 move their glows by plus or minus t in opposite
    // directions, and the blur is 2t. At 100 points t is 1.1, so the blur is 2.2; at 10 points the
    // lower limit of 0.5 applies and the blur is 1.0. The last row loses the offsets but keeps the
    // blur.
    const Case cases[] = {
        {100, 1, {1.1, 1.1}, {-1.1, -1.1}, 2.2},
        {100, 2, {-1.1, -1.1}, {1.1, 1.1}, 2.2},
        {10, 1, {0.5, 0.5}, {-0.5, -0.5}, 1.0}, // the least t is 0.5
        {100, 7, {0, 0}, {0, 0}, 2.2},          // another type: no offsets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fontSize << " pt, type " << c.type);
        auto layer = MakeLayer(QStringLiteral("Ab"), c.fontSize, c.type);
        EXPECT_EQ(Names(*layer), QStringList({"FX-DARK", "FX-LITE"}));
        // Both glows go through the same checks; just the name, the offset from the row and the
        // colour differ.
        for (const auto& [name, offset, color] :
             {std::tuple{"FX-DARK", c.dark, QColor::fromRgbF(0, 0, 0, 0.9f)},
              std::tuple{"FX-LITE", c.light, QColor::fromRgbF(1, 1, 1, 0.9f)}}) {
            KwShapeLayer* glow = Shape(*layer, name);
            ASSERT_TRUE(glow);
            EXPECT_EQ(glow->GetFillColor(), color);
            EXPECT_EQ(glow->GetShadowColor(), color);
            EXPECT_NEAR(glow->GetShadowRadius(), c.blur, kEps);
            EXPECT_EQ(glow->GetShadowOpacity(), 1);
            // The shadow has the fill's colour and no offset of its own, so it spreads evenly
            // around the glyphs. The raised or sunken direction comes from the mask.
            EXPECT_EQ(glow->GetShadowOffset(), QSizeF(0, 0));
            EXPECT_EQ(glow->GetPath(), layer->GetPath());
            auto* mask = dynamic_cast<KwShapeLayer*>(glow->GetMask().get());
            ASSERT_TRUE(mask);
            EXPECT_EQ(mask->GetName(), "MASK");
            EXPECT_EQ(mask->GetFillRule(), Qt::OddEvenFill);
            // The expected strip is the glyph path plus a copy of it moved by the offset. Under
            // the odd-even rule a point inside both copies drops out, which leaves thin slivers
            // along the edges where they differ. A box from 20 to 80 with offset 1.1 becomes 20 to
            // 81.1. Comparing bounding boxes leaves the order of the path elements free.
            QPainterPath strip = layer->GetPath();
            strip.addPath(layer->GetPath().translated(offset));
            EXPECT_EQ(mask->GetPath().boundingRect(), strip.boundingRect());
        }
        // An edge effect without hollow leaves the layer's own fill in the text colour; the glows
        // are added to it and do not replace it.
        EXPECT_EQ(layer->GetFillColor(), QColor(250, 200, 60));
    }
    // A colour decides the name when none is given.
    auto layer = MakeLayer(QStringLiteral("A"), 20);
    // The layer has type 0 and so no effect sublayers of its own; the two glows looked at here
    // come from these direct calls.
    EXPECT_EQ(layer->CreateFxOutlineLayer(QString(), layer->GetPath(), Qt::black, {}, 0)->GetName(),
              "FX-DARK");
    EXPECT_EQ(layer->CreateFxOutlineLayer(QString(), layer->GetPath(), Qt::white, {}, 0)->GetName(),
              "FX-LITE");
    // The layer is found by name under its parent, so CreateFxOutlineLayer has attached it as well
    // as returned it.
    EXPECT_EQ(Shape(*layer, "FX-LITE")->GetShadowOpacity(), 0); // no blur: no shadow
}

TEST(FXTextLayerTest, ReliefLayers)
{
    // One expected sublayer. The offset applies equally to x and y, a stroke above 0 means the
    // layer is stroked and not filled, and an invalid shadow colour means it has no shadow.
    struct Row
    {
        const char* name;
        QColor color;
        double offset, blur;
        QColor shadow;
        double shadowOffset, stroke;
    };
    // Half alpha makes the scaling visible: an expected 0.45 * a is 0.225 here. With an opaque
    // text colour, an effect that ignored the text's alpha would give the same numbers as one that
    // used it.
    const double a = 0.5; // the text colour's alpha
    const QColor text = QColor::fromRgbF(0.5f, 0.25f, 1.0f, float(a));
    const auto grey = [](double level, double alpha) { return QColor::fromRgbF(level, level, level, alpha); };
    struct Case
    {
        int32_t type;
        qreal fontSize;
        std::vector<Row> rows;
    };
    const double k = 4; // 100-point font
    // The rows stand in sublayer order, bottom first. In type 4 the face is the text colour with
    // its channels times 0.88, so 0.5, 0.25 and 1.0 become 0.44, 0.22 and 0.88, while type 3 keeps
    // the colour. The chamfer's stroke is 0.35 * 4 = 1.4 at 100 points; at 10 points 0.35 * 0.6
    // would be 0.21, so the lower limit of 1 applies.
    const Case cases[] = {
        {4,
         100,
         {{"FX2-AMBIENT", grey(0.06, 0.45 * a), 0, 1.25 * k, grey(0, 0.6 * a), 0.35355339 * k, 0},
          {"FX2-CUT", QColor::fromRgbF(0.04f, 0.04f, 0.05f, float(0.85 * a)), -0.424264068 * k, 0.5 * k,
           grey(0.02, 0.9 * a), -0.5656854240000001 * k, 0},
          {"FX2-RIM", grey(1, 0.72 * a), 0.5656854240000001 * k, 0.8 * k,
           QColor::fromRgbF(1, 1, 0.96f, 0.4 * a), 0.5656854240000001 * k, 0},
          {"FX2-FACE", QColor::fromRgbF(0.44f, 0.22f, 0.88f, float(a)), 0, 0, QColor(), 0, 0}}},
        {3,
         100,
         {{"FX2-CAST", grey(0, 0.9 * a), 0.848528136 * k, 2 * k, grey(0, 0.95 * a), 0.989949492 * k, 0},
          {"FX2-HIGHLIGHT", grey(1, 0.78 * a), -0.63639610200000007 * k, 0.6 * k, grey(1, 0.6 * a),
           -0.494974746 * k, 0},
          {"FX2-CHAMFER", grey(1, 0.68 * a), -0.28284271200000005 * k, 0, QColor(), 0, 0.35 * k},
          {"FX2-FACE", text, 0, 0, QColor(), 0, 0}}},
        // A 10-point font uses the least k, 0.6; the chamfer's stroke is at least 1.
        {3,
         10,
         {{"FX2-CAST", grey(0, 0.9 * a), 0.848528136 * 0.6, 1.2, grey(0, 0.95 * a), 0.989949492 * 0.6, 0},
          {"FX2-HIGHLIGHT", grey(1, 0.78 * a), -0.63639610200000007 * 0.6, 0.36, grey(1, 0.6 * a),
           -0.494974746 * 0.6, 0},
          {"FX2-CHAMFER", grey(1, 0.68 * a), -0.28284271200000005 * 0.6, 0, QColor(), 0, 1},
          {"FX2-FACE", text, 0, 0, QColor(), 0, 0}}},
    };
    // Colours are compared by channel because they are computed in floating point. A limit of 2e-3
    // still passes a value rounded to 8 bits, where half a step is 1/510, about 0.00196.
    const auto near = [](const QColor& x, const QColor& y) {
        return std::abs(x.redF() - y.redF()) < 2e-3 && std::abs(x.greenF() - y.greenF()) < 2e-3 &&
               std::abs(x.blueF() - y.blueF()) < 2e-3 && std::abs(x.alphaF() - y.alphaF()) < 2e-3;
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer(QStringLiteral("Ab"), c.fontSize, c.type, text);
        // The relief types leave the layer itself unfilled; the visible glyph colour comes from
        // the FX2-FACE sublayer, the last one in the stack.
        EXPECT_FALSE(layer->GetFillColor().isValid());
        // This has to stop the test on a mismatch, since the loop below indexes the sublayers by
        // row number.
        ASSERT_EQ(layer->GetSublayers().size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const Row& row = c.rows[i];
            SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.fontSize << " pt " << row.name);
            auto* sub = dynamic_cast<KwShapeLayer*>(layer->GetSublayers()[i].get());
            ASSERT_TRUE(sub);
            EXPECT_EQ(sub->GetName(), row.name);
            // A row picks which of the two colours must match, and the next check requires the
            // other one to be invalid, so no sublayer both fills and strokes.
            const QColor drawn = row.stroke > 0 ? sub->GetStrokeColor() : sub->GetFillColor();
            EXPECT_TRUE(near(drawn, row.color)) << drawn.name(QColor::HexArgb).toStdString();
            EXPECT_EQ(row.stroke > 0 ? sub->GetFillColor().isValid() : sub->GetStrokeColor().isValid(),
                      false);
            if (row.stroke > 0) {
                EXPECT_NEAR(sub->GetLineWidth(), row.stroke, kEps);
            }
            // The shift is read from the path's own box, so it has to be part of the geometry and
            // not of the sublayer's position. For FX2-CAST at 100 points it is 0.848528136 * 4,
            // about 3.394 both right and down.
            const QPointF moved =
                sub->GetPath().boundingRect().topLeft() - layer->GetPath().boundingRect().topLeft();
            EXPECT_NEAR(moved.x(), row.offset, 1e-3);
            EXPECT_NEAR(moved.y(), row.offset, 1e-3);
            EXPECT_NEAR(sub->GetShadowRadius(), row.blur, 1e-4);
            EXPECT_EQ(sub->GetShadowOpacity(), row.shadow.isValid() ? 1 : 0);
            if (row.shadow.isValid()) {
                EXPECT_TRUE(near(sub->GetShadowColor(), row.shadow));
                EXPECT_NEAR(sub->GetShadowOffset().width(), row.shadowOffset, 1e-4);
                EXPECT_NEAR(sub->GetShadowOffset().height(), row.shadowOffset, 1e-4);
            }
        }
    }
}

TEST(FXTextLayerTest, HollowAndBacklight)
{
    // Hollow with type 0 still fills the glyphs; with an edge effect it leaves them unfilled.
    auto plain = KwLayer::Make<FXTextLayer>();
    const KwRichStr text = CanvasTestText(QStringLiteral("O"), 80, Qt::red);
    plain->SetText(&text);
    plain->SetFXHollow(true);
    plain->GetPreferredFrameSize();
    plain->Update();
    EXPECT_EQ(plain->GetFillColor(), QColor(Qt::red));
    // The same layer changes from type 0 to type 1 with hollow still set, so the fill checked
    // above has to be taken away again by the second Update.
    plain->SetFXType(1);
    plain->Update();
    EXPECT_FALSE(plain->GetFillColor().isValid());
    // The ring of the O, in its middle row: red when filled, no red at all when hollow.
    const QImage hollow = KwLayerRenderer::RenderToImage(*plain);
    const int row = hollow.height() / 2;
    int reds = 0;
    // The middle row crosses both sides of the ring, so a filled O would be counted here. The
    // glows do not count: white fails the green limit and black fails the red one.
    for (int x = 0; x < hollow.width(); ++x) {
        const QColor c = hollow.pixelColor(x, row);
        if (c.alpha() > 200 && c.red() > 200 && c.green() < 60) ++reds;
    }
    EXPECT_EQ(reds, 0);

    // A backlight: a gradient from the text colour masked by the glyphs, on top; the layer's own fill
    // goes. Alpha 0 counts as none.
    auto lit = MakeLayer(QStringLiteral("Lit"), 60, 0, Qt::red);
    // This colour is valid though fully transparent, so testing validity alone would wrongly
    // create the gradient layer.
    lit->SetBacklightColor(QColor(0, 0, 255, 0));
    lit->Update();
    EXPECT_FALSE(KwApp_GetTaggedCALayer(lit.get(), QStringLiteral("BACKLIGHT"), false));
    lit->SetBacklightColor(Qt::blue);
    lit->Update();
    auto* gradient =
        dynamic_cast<KwGradientLayer*>(KwApp_GetTaggedCALayer(lit.get(), QStringLiteral("BACKLIGHT"), false));
    ASSERT_TRUE(gradient);
    EXPECT_EQ(lit->GetSublayers().back().get(), gradient);
    EXPECT_EQ(gradient->GetColors(), QList<QColor>({QColor(Qt::red), QColor(Qt::blue)}));
    auto* mask = dynamic_cast<KwShapeLayer*>(gradient->GetMask().get());
    ASSERT_TRUE(mask);
    // The mask must follow the glyph path exactly, because the gradient now supplies the visible
    // colour and the mask alone gives it the shape of the letters.
    EXPECT_EQ(mask->GetPath(), lit->GetPath());
    EXPECT_EQ(mask->GetFillColor(), QColor(Qt::red));
    EXPECT_FALSE(lit->GetFillColor().isValid());
}

TEST(FXTextLayerTest, ShadowTextFallback)
{
    struct Case
    {
        int32_t type;
        bool hollow;
        bool fx, original, anyAlpha;
        QColor inside, outside;
        QSizeF insideSize, outsideSize; // in t
        qreal insideRadius, outsideRadius;
    };
    // The same unit as in the edge effects at this font size. The table holds multiples of it, so
    // an inside radius of 3.4 is expected as 3.74 and an inside size of (0.2, 1.2) as (0.22,
    // 1.32).
    const qreal t = 1.1; // 100-point font
    const Case cases[] = {
        {1,
         false,
         true,
         true,
         false,
         QColor::fromRgbF(0, 0, 0, 0.9f),
         QColor::fromRgbF(1, 1, 1, 0.3f),
         {0.2, 1.2},
         {0.2, 1},
         3.4,
         0.5},
        {2,
         true,
         true,
         false,
         true,
         QColor::fromRgbF(1, 1, 1, 0.6f),
         QColor::fromRgbF(0, 0, 0, 0.4f),
         {0.6, 1.1},
         {0.6, 1.5},
         2.2,
         0.6},
        {0, false, false, false, false, {}, {}, {}, {}, 0, 0},
        {3, false, false, false, false, {}, {}, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto layer = KwLayer::Make<FXTextLayer>();
        const KwRichStr text = CanvasTestText(QStringLiteral("Fallback"), 100);
        layer->SetText(&text);
        layer->SetFXType(c.type);
        layer->SetFXHollow(c.hollow);
        layer->SetUseORULayer(true);
        layer->Update();
        auto* oru =
            dynamic_cast<ORUTextLayer*>(KwApp_GetTaggedCALayer(layer.get(), QStringLiteral("ORU"), false));
        ASSERT_TRUE(oru);
        // In this mode no outline is built; the ORU sublayer draws the text, so a filled path here
        // would draw it a second time.
        EXPECT_TRUE(layer->GetPath().isEmpty());
        const QSizeF preferred = oru->GetPreferredSize();
        EXPECT_TRUE(NearSize(layer->GetBounds().size(), preferred));
        // The sublayer's frame is rounded up to whole points while the layer's bounds keep the
        // fraction: a width of 210.3 gives bounds of 210.3 and a frame of 211.
        EXPECT_EQ(oru->GetFrame(), QRectF(0, 0, std::ceil(preferred.width()), std::ceil(preferred.height())));
        // Asked after the bounds were checked. Update has set them to the bare text size, whereas
        // the preferred frame size adds the margin of 20 on both sides.
        const KwGSize size = layer->GetPreferredFrameSize();
        EXPECT_NEAR(size.w, preferred.width() + 40, 1e-3);
        const ORUShadowSettings& s = oru->GetShadowSettings();
        EXPECT_EQ(s.applyFx, c.fx);
        // Types 0 and 3 use the sublayer as plain text, so their rows carry no shadow values to
        // compare.
        if (!c.fx) continue;
        EXPECT_EQ(s.drawOriginalImage, c.original);
        EXPECT_EQ(s.clipForAnyAlpha, c.anyAlpha);
        EXPECT_EQ(s.GetInsideColor(), c.inside);
        EXPECT_EQ(s.GetOutsideColor(), c.outside);
        EXPECT_TRUE(NearSize(s.GetInsideSize(), c.insideSize * t));
        EXPECT_TRUE(NearSize(s.GetOutsideSize(), c.outsideSize * t));
        EXPECT_NEAR(s.GetInsideRadius(), c.insideRadius * t, kEps);
        EXPECT_NEAR(s.GetOutsideRadius(), c.outsideRadius * t, kEps);
    }
    // Outlines again: the fallback goes.
    auto layer = KwLayer::Make<FXTextLayer>();
    const KwRichStr text = CanvasTestText(QStringLiteral("Back"), 30);
    layer->SetText(&text);
    layer->SetUseORULayer(true);
    layer->Update();
    // Switching back has to remove the ORU sublayer and build the path again. A leftover sublayer
    // would show the text twice, and a path left empty would lose it.
    layer->SetUseORULayer(false);
    layer->Update();
    EXPECT_FALSE(KwApp_GetTaggedCALayer(layer.get(), QStringLiteral("ORU"), false));
    EXPECT_FALSE(layer->GetPath().isEmpty());
}

TEST(FXTextLayerTest, CentredTextIsCentredInBothPaths)
{
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback);
        auto layer = KwLayer::Make<FXTextLayer>();
        // Two lines of very different width, so a layout that ignored the alignment would put
        // their centres far apart. Each line falls into its own half of the image.
        KwRichStr text = CanvasTestText(QStringLiteral("Wide line\nmi"), 30);
        layer->SetText(&text);
        layer->SetAlignment(KW_ALIGN_CENTER);
        layer->SetUseORULayer(fallback);
        layer->GetPreferredFrameSize();
        layer->Update();
        const QImage image = KwLayerRenderer::RenderToImage(*layer);
        const int half = image.height() / 2;
        const double top = InkCentreX(image, 0, half);
        const double bottom = InkCentreX(image, half, image.height());
        // InkCentreX gives -1 for an empty band. Without these checks two blank halves would
        // compare as equal and the test would pass on an empty picture.
        ASSERT_GT(top, 0);
        ASSERT_GT(bottom, 0);
        // The ink of a line need not be centred exactly in its laid-out width, since letters have
        // uneven space at their sides, so a small difference is allowed.
        EXPECT_NEAR(top, bottom, 2.5);
        // Right alignment puts the short line against the right edge.
        layer->SetAlignment(KW_ALIGN_RIGHT);
        layer->Update();
        const QImage right = KwLayerRenderer::RenderToImage(*layer);
        // The short line must move clearly to the right of its own centred place. Left alignment
        // would make the number smaller, so the direction is checked too.
        EXPECT_GT(InkCentreX(right, half, right.height()), bottom + 20);
    }
}

TEST(FXTextLayerTest, SettersAskForOneThrottledUpdate)
{
    InterfaceGlobals globals;
    // Later than any layout made with the steady clock by the tests before this one.
    globals.UseManualClock(double(int64_t(1) << 32));
    auto layer = KwLayer::Make<FXTextLayer>();
    const KwRichStr text = CanvasTestText(QStringLiteral("Later"), 20);
    layer->SetText(&text);
    layer->SetFXType(1);
    EXPECT_TRUE(layer->GetPath().isEmpty()); // nothing until the event loop turns
    // Both setters above are answered by this one turn of the loop, which builds the path and the
    // two edge glows together.
    QCoreApplication::processEvents();
    EXPECT_FALSE(layer->GetPath().isEmpty());
    EXPECT_EQ(layer->GetSublayers().size(), 2u);
    // Within 0.03 s of that update a layout pass does nothing; later it updates again.
    layer->SetFXType(0);
    InterfaceGlobals::AdvanceClock(0.029);
    QCoreApplication::processEvents();
    // The type is already 0, yet the two glows of type 1 are still there: the pass at 0.029 s came
    // too early and left the layer as it was.
    EXPECT_EQ(layer->GetSublayers().size(), 2u);
    layer->SetFXType(0);
    // A new pass is asked for before the clock moves on. The two steps, 0.029 and 0.001, bring it
    // to the 0.03 s limit, where the update goes through and type 0 clears the glows.
    layer->Invalidate();
    InterfaceGlobals::AdvanceClock(0.001);
    QCoreApplication::processEvents();
    EXPECT_TRUE(layer->GetSublayers().empty());
}

TEST(FXTextLayerTest, CharactersWithoutOutlineAreTextLayers)
{
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::green);
    KwRichStr text = CanvasTestText(QStringLiteral("ab"), 40);
    // A picture has no glyph outline, so it cannot become part of the layer's path.
    text.InsertIcon(icon, 1, 0);
    auto layer = KwLayer::Make<FXTextLayer>();
    layer->SetText(&text);
    layer->GetPreferredFrameSize();
    layer->Update();
    // The single sublayer is the icon's. The letters have outlines and stay in the layer's own
    // path, so they add none.
    ASSERT_EQ(layer->GetSublayers().size(), 1u);
    auto* extra = dynamic_cast<ORUTextLayer*>(layer->GetSublayers().front().get());
    ASSERT_TRUE(extra);
    EXPECT_FALSE(extra->GetShadowSettings().applyFx);
    // The icon lies between the two letters, within the layer.
    const QRectF frame = extra->GetFrame();
    EXPECT_TRUE(layer->GetBounds().contains(frame.center()));
    const QImage image = KwLayerRenderer::RenderToImage(*layer);
    // The frame is in points and is used directly as a pixel position, which works because this
    // picture has one pixel to the point.
    const QColor mid = image.pixelColor(frame.center().toPoint());
    EXPECT_GT(mid.green(), 200);
    EXPECT_LT(mid.red(), 60);
}

TEST(FXTextLayerTest, ColourEmojiDrawInColour)
{
    // The result depends on the fonts installed, so a machine without this one skips the test and
    // does not fail it.
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        GTEST_SKIP() << "no colour emoji font";
    // A unicorn face between letters: only the colour emoji font has it.
    const QString emoji = QString::fromUtf8("\xF0\x9F\xA6\x84");
    auto layer = MakeLayer(QStringLiteral("A") + emoji + QStringLiteral("B"), 60, 0, QColor(20, 20, 20));
    ASSERT_EQ(layer->GetSublayers().size(), 1u);
    auto* extra = dynamic_cast<ORUTextLayer*>(layer->GetSublayers().front().get());
    ASSERT_TRUE(extra);
    // The emoji takes about an em, as the font lays it out, inside the layer's box.
    const QRectF frame = extra->GetFrame();
    EXPECT_GT(frame.width(), 60 * 0.8);
    EXPECT_TRUE(layer->GetBounds().contains(frame));
    // Putting the position at half the size brings the layer's top left corner to the origin of
    // the picture, which the mapping of the frame to pixels below relies on.
    layer->SetPosition(QPointF(layer->GetBounds().width() / 2, layer->GetBounds().height() / 2));
    const QImage image = RenderOver(layer, QColor(255, 255, 255), 2);
    if (const char* dir = std::getenv("TESSARO_CANVAS_PNG_DIR"))
        image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/fx-emoji.png"));
    // Frames are in points and the picture has two pixels to the point, so a frame 50 points wide
    // covers 100 pixels. The intersection keeps the loops inside the image, as the rounded-out
    // rectangle may reach past it.
    const QRect box = QTransform::fromScale(2, 2).mapRect(frame).toAlignedRect().intersected(image.rect());
    int coloured = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The spread between the strongest and weakest channel is 0 for grey. The (20, 20, 20)
            // letters, the white ground and blends of the two therefore do not count, and what is
            // left is the emoji's own colour.
            if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60)
                ++coloured;
        }
    EXPECT_GT(coloured, box.width() * box.height() / 10);
}

TEST(FXTextLayerTest, GoldenPictures)
{
    struct Case
    {
        const char* name;
        int32_t type;
        bool hollow;
        QColor backlight;
        bool fallback;
    };
    // An empty backlight is an invalid colour and stands for none. The last two rows repeat types
    // 1 and 2 through the ORU sublayer, so both ways of drawing the edge effects have a picture.
    const Case cases[] = {
        {"fx-plain", 0, false, {}, false},
        {"fx-edge-raised", 1, false, {}, false},
        {"fx-edge-sunken", 2, false, {}, false},
        {"fx-engrave", 3, false, {}, false},
        {"fx-emboss", 4, false, {}, false},
        {"fx-edge-hollow", 1, true, {}, false},
        {"fx-backlight", 0, false, QColor(40, 90, 255), false},
        {"fx-fallback-raised", 1, false, {}, true},
        {"fx-fallback-sunken", 2, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = KwLayer::Make<FXTextLayer>();
        const KwRichStr text = CanvasTestText(QStringLiteral("Tessaro"), 44, QColor(245, 190, 70));
        layer->SetText(&text);
        layer->SetFXType(c.type);
        layer->SetFXHollow(c.hollow);
        layer->SetBacklightColor(c.backlight);
        layer->SetUseORULayer(c.fallback);
        layer->GetPreferredFrameSize();
        layer->Update();
        // Moves the layer's top left corner to the origin so that the whole layer, margins
        // included, lands in the picture.
        layer->SetPosition(QPointF(layer->GetBounds().width() / 2, layer->GetBounds().height() / 2));
        ExpectGolden(RenderOver(layer, QColor(96, 120, 150), 2), c.name);
    }
}
