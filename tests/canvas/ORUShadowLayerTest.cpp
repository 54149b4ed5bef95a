// The shadow layers: the mask rule, the defaults, sizes, and pictures of the effect.
#include "canvas/ORUImageLayer.h"
#include "canvas/ORUTextLayer.h"

#include "CanvasTestUtil.h"

#include <QtGui/QPainter>

namespace {

// A layer drawing an opaque square of 20 points in the middle of its 40-point bounds.
std::shared_ptr<ORUImageLayer> SquareLayer()
{
    auto layer = KwLayer::Make<ORUImageLayer>();
    layer->SetFrame(QRectF(0, 0, 40, 40));
    // The square covers 10 to 30 on both axes, which leaves a clear border of 10 points where an
    // outer shadow can show.
    layer->SetContentDrawer([](QPainter& painter) { painter.fillRect(QRectF(10, 10, 20, 20), Qt::red); });
    return layer;
}

int Alpha(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

TEST(ORUShadowLayerTest, MaskIsTheOutsideOfTheContent)
{
    struct Case
    {
        int contentAlpha;
        bool anyAlpha;
        int maskAlpha;
    };
    // Normally the mask is 255 minus the content's alpha, so 128 gives 127. With anyAlpha it is
    // all or nothing: an alpha of 1 still counts as empty, and from 2 on the content cuts the mask
    // out completely.
    const Case cases[] = {{255, false, 0}, {128, false, 127}, {0, false, 255},
                          {1, true, 255},  {2, true, 0},      {0, true, 255}};
    for (const Case& c : cases) {
        QImage content(1, 1, QImage::Format_ARGB32_Premultiplied);
        // The image format stores premultiplied colour and setPixel writes the value as it is, so
        // the colour has to be multiplied by its alpha first.
        content.setPixel(0, 0, qPremultiply(qRgba(10, 200, 30, c.contentAlpha)));
        const QImage mask = ORUShadow_MakeMask(content, c.anyAlpha);
        EXPECT_EQ(qAlpha(mask.pixel(0, 0)), c.maskAlpha) << c.contentAlpha << " any " << c.anyAlpha;
        // The content has green and red in it, but the mask must carry alpha alone.
        EXPECT_EQ(qRed(mask.pixel(0, 0)), 0);
    }
}

TEST(ORUShadowLayerTest, DefaultsAndSetters)
{
    ORUTextLayer layer;
    const ORUShadowSettings& s = layer.GetShadowSettings();
    EXPECT_FALSE(s.applyFx);
    EXPECT_FALSE(s.drawOriginalImage);
    EXPECT_FALSE(s.clipForAnyAlpha);
    EXPECT_EQ(s.GetInsideColor(), QColor::fromRgbF(0, 0, 0, 0.75f));
    EXPECT_EQ(s.GetOutsideColor(), QColor::fromRgbF(1, 1, 1, 0.4f));
    EXPECT_EQ(s.GetOutsideSize(), QSizeF(0.2, 1));
    EXPECT_EQ(s.GetInsideSize(), QSizeF(0.2, 2));
    EXPECT_EQ(s.GetOutsideRadius(), 2);
    EXPECT_EQ(s.GetInsideRadius(), 2);
    // Offset and radius go in through one call, and both must replace their defaults.
    layer.SetInsideShadowSize(QSizeF(1, 3), 5);
    EXPECT_EQ(layer.GetInsideShadowSize(), QSizeF(1, 3));
    EXPECT_EQ(layer.GetInsideShadowRadius(), 5);
}

TEST(ORUShadowLayerTest, WithoutTheEffectTheLayerDrawsAsItsKind)
{
    auto shadowed = KwLayer::Make<ORUTextLayer>();
    auto plain = KwLayer::Make<KwTextLayer>();
    // Both layers get the same set-up so their pictures can be compared pixel by pixel. The cast
    // gives the two entries one type, which the braced list needs.
    for (KwTextLayer* layer : {static_cast<KwTextLayer*>(shadowed.get()), plain.get()}) {
        layer->SetFrame(QRectF(0, 0, 120, 40));
        layer->SetText(QStringLiteral("Plain"));
        layer->SetFont(CanvasTestFont(20));
        layer->SetForegroundColor(Qt::blue);
    }
    const QImage a = KwLayerRenderer::RenderToImage(*shadowed);
    EXPECT_EQ(a, KwLayerRenderer::RenderToImage(*plain));
    // Turning the effect on with the default settings adds the shadows and leaves out the text
    // itself, so the picture has to change.
    shadowed->SetApplyFx(true);
    EXPECT_NE(KwLayerRenderer::RenderToImage(*shadowed), a);
}

TEST(ORUShadowLayerTest, SizesRoundUpAndAnEmptyLayerDrawsNothing)
{
    // A 0.4-point layer is drawn over one whole pixel; a layer 0 wide draws nothing.
    const QImage thin = ORUShadow_Render(ORUShadowSettings{}, QSizeF(std::ceil(0.4), 1), 1,
                                         [](QPainter& p) { p.fillRect(QRectF(0, 0, 1, 1), Qt::black); }, {});
    ASSERT_FALSE(thin.isNull());
    EXPECT_EQ(thin.size(), QSize(1, 1));
    EXPECT_TRUE(ORUShadow_Render(ORUShadowSettings{}, QSizeF(0, 10), 1, {}, {}).isNull());

    auto layer = SquareLayer();
    layer->SetApplyFx(true);
    layer->SetBounds(QRectF(0, 0, 0, 40));
    // The empty layer is put under a root of 10 by 10, which gives the renderer real pixels to
    // check for stray drawing.
    KwLayerRef root = KwLayer::Create();
    root->SetFrame(QRectF(0, 0, 10, 10));
    root->AddSublayer(layer);
    const QImage image = KwLayerRenderer::RenderToImage(*root);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(Alpha(image, x, y), 0);
}

TEST(ORUShadowLayerTest, ShadowsFallOutsideAndInsideTheContent)
{
    auto layer = SquareLayer();
    layer->SetApplyFx(true);
    // Hard shadows, easy to probe: outside white 3 points down, inside black 3 points down.
    layer->SetOutsideShadowColor(Qt::white);
    layer->SetOutsideShadowSize(QSizeF(0, 3), 0);
    layer->SetInsideShadowColor(Qt::black);
    layer->SetInsideShadowSize(QSizeF(0, 3), 0);
    QImage image = KwLayerRenderer::RenderToImage(*layer);
    // Below the square: the outer shadow; inside its top rows: the inner shadow; its middle: nothing
    // (the content itself is not drawn).
    EXPECT_EQ(image.pixelColor(20, 31), QColor(Qt::white));
    EXPECT_EQ(Alpha(image, 20, 35), 0);
    EXPECT_EQ(image.pixelColor(20, 11), QColor(Qt::black));
    EXPECT_EQ(Alpha(image, 20, 20), 0);
    EXPECT_EQ(Alpha(image, 20, 5), 0);

    layer->SetDrawOriginalImage(true);
    image = KwLayerRenderer::RenderToImage(*layer);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
    // Still black with the content drawn, so the inner shadow lies over the square and not under
    // it.
    EXPECT_EQ(image.pixelColor(20, 11), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(20, 31), QColor(Qt::white));
}

TEST(ORUShadowLayerTest, GoldenPictures)
{
    struct Case
    {
        const char* name;
        bool original;
        bool anyAlpha;
    };
    for (const Case& c : {Case{"oru-default", false, false}, Case{"oru-original", true, false},
                          Case{"oru-any-alpha", true, true}}) {
        auto layer = KwLayer::Make<ORUTextLayer>();
        layer->SetRichText(CanvasTestText(QStringLiteral("Shadow"), 36, QColor(230, 120, 40)));
        // The preferred size depends on the text, so the text has to be set before the frame.
        layer->SetFrame(QRectF(QPointF(0, 0), layer->GetPreferredSize()));
        // Matches the factor of 2 given to RenderOver, so the layer's bitmap has the resolution of
        // the picture it is drawn into.
        layer->SetContentsScale(2);
        layer->SetApplyFx(true);
        layer->SetDrawOriginalImage(c.original);
        layer->SetClipForAnyAlpha(c.anyAlpha);
        ExpectGolden(RenderOver(layer, QColor(90, 110, 140), 2), c.name);
    }
}
