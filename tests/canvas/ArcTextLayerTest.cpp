// The arc text layer: its sizes, the record's clamped radius, kerning, where the text starts and how far
// it runs, and pictures.
#include "canvas/ArcTextLayer.h"

#include "CanvasTestUtil.h"

#include "support/FakeWatermarkItemServices.h"
#include "support/StoreTestFixture.h"

#include <QtGui/QFontMetricsF>

#include <numbers>
#include <thread>

namespace {

// The tests set the canvas size through items, because the largest circle depends on it.
class ArcLayerTest : public StoreTest
{
protected:
    // Gives a neutral arc record: spacing 1, start angle 0, inward text, and no ring or disc, as
    // both opacities are 0. Each test then changes just what it examines. textArcRadius is not set
    // here, so a test that depends on the radius must set it.
    Watermark* NewArc()
    {
        Watermark* record = store->NewWatermark(Watermark::TYPE_ARC_TEXT);
        record->textArcSpacing = 1;
        record->textArcAngle0 = 0;
        record->textArcOutward = false;
        record->textArcSizeToFit = false;
        record->opacity2 = record->opacity3 = 0;
        return record;
    }
    // A layer updated with the text and framed at the side it answers.
    std::shared_ptr<ArcTextLayer> Layer(Watermark* record, const KwRichStr& text)
    {
        // The layer is given only the record's id, not the record. Update has to run before
        // SetFrame because it works out the side of the square, and the drawing tests measure from
        // that frame.
        auto layer = KwLayer::Make<ArcTextLayer>(record->id);
        const KwGSize side = layer->Update(text);
        layer->SetFrame(QRectF(0, 0, side.w, side.h));
        return layer;
    }

    FakeWatermarkItemServices items;
};

// Stands in for the canvas's answer to whether a watermark is being dragged, and says yes for any
// id.
bool Guide(double)
{
    return true;
}

} // namespace

TEST_F(ArcLayerTest, Sizes)
{
    items.canvasSize = KwGSize{800, 600};
    const KwRichStr text = CanvasTestText(QStringLiteral("Around the circle"), 20);
    // radius is what the record holds before Update and storedRadius what it must hold afterwards:
    // 1.5 is brought down to 1 and -0.2 up to 0.
    struct Case
    {
        bool fit;
        float radius, storedRadius;
        KwGSize canvas;
    };
    const Case cases[] = {
        {true, 0.5f, 0.5f, {800, 600}}, {false, 0.5f, 0.5f, {800, 600}}, {false, 1.5f, 1, {800, 600}},
        {false, -0.2f, 0, {800, 600}},  {false, 1, 1, {60, 600}}, // the canvas limits the largest size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fit << " " << c.radius);
        items.canvasSize = c.canvas;
        // Each case takes a new record because Update writes the clamped radius back into it.
        Watermark* record = NewArc();
        record->textArcSizeToFit = c.fit;
        record->textArcRadius = c.radius;
        // Set to a nonzero value so that the check below can tell that Update clears it.
        record->sizeInPixels = 1;
        auto layer = KwLayer::Make<ArcTextLayer>(record->id);
        const KwGSize side = layer->Update(text);
        EXPECT_EQ(record->textArcRadius, c.storedRadius);
        EXPECT_EQ(record->sizeInPixels, 0);
        const float sw = float(layer->GetStringSize().width()), sh = float(layer->GetStringSize().height());
        ASSERT_GT(sw, 100);
        ASSERT_GT(sh, 15);
        // The largest side is 1.5 times the canvas's shorter side, but at most six text widths.
        // The 60 by 600 canvas gives 90, well under six widths of a text wider than 100.
        const float largest = std::min(1.5f * std::min(c.canvas.w, c.canvas.h), 6 * sw);
        const float smallest = 2 * sh;
        // The automatic size is half the text's width, raised to twice its height if smaller and
        // finally cut to the largest size, so the upper limit wins when the two conflict.
        EXPECT_FLOAT_EQ(layer->GetAutoRadius(), std::min(largest, std::max(sw / 2, smallest)));
        // Without the fit the stored radius is a position between the two limits: 0 gives the
        // smallest side, 1 the largest and 0.5 the middle. Despite the word radius, both values
        // are the full side of the square frame.
        const float expected =
            c.fit ? layer->GetAutoRadius() : smallest + (largest - smallest) * c.storedRadius;
        EXPECT_FLOAT_EQ(side.w, expected);
        EXPECT_FLOAT_EQ(side.h, expected);
    }

    // A narrow text: the circle is at least twice the text's height.
    Watermark* record = NewArc();
    record->textArcSizeToFit = true;
    auto layer = KwLayer::Make<ArcTextLayer>(record->id);
    layer->Update(CanvasTestText(QStringLiteral("mi"), 20));
    // Makes sure that six text widths do not cut the size below twice the height, or the next
    // check would meet the upper limit instead. The canvas is still 60 by 600 from the last case,
    // so the side cannot exceed 90 either.
    ASSERT_GT(6 * layer->GetStringSize().width(), 2 * layer->GetStringSize().height());
    EXPECT_FLOAT_EQ(layer->GetAutoRadius(), 2 * float(layer->GetStringSize().height()));
    // An empty text answers 0 by 0; without the record the present frame's size.
    EXPECT_EQ(layer->Update(KwRichStr()).w, 0);
    // No record has this id, so Update has nothing to measure by and answers the 33 by 33 frame it
    // was given.
    ArcTextLayer orphan(4242);
    orphan.SetFrame(QRectF(0, 0, 33, 33));
    EXPECT_EQ(orphan.Update(text).w, 33);
}

TEST_F(ArcLayerTest, Kerning)
{
    items.canvasSize = KwGSize{800, 600};
    auto layer = Layer(NewArc(), CanvasTestText(QStringLiteral("AVA"), 40));
    // The second argument is the character that comes before the first one. With none before it
    // there is no pair and so no kerning.
    EXPECT_EQ(layer->KerningForCharacter(QStringLiteral("A"), QString()), 0);
    // The metrics need the same font and layout device as the layer's text, or the advances would
    // not match.
    const QFontMetricsF metrics(CanvasTestFont(40), KwTextLayoutDevice());
    // Kerning is the width of two characters set apart minus their width as a pair, so it is
    // positive when the pair sits tighter. With advances of 30 each and 56 for the pair it would
    // be 4.
    const float expected = float(2 * metrics.horizontalAdvance(QStringLiteral("A")) -
                                 metrics.horizontalAdvance(QStringLiteral("AA")));
    EXPECT_FLOAT_EQ(layer->KerningForCharacter(QStringLiteral("A"), QStringLiteral("A")), expected);
    // The arguments run against the reading order: this is V following A, hence the advance of
    // "AV" below.
    const float av = layer->KerningForCharacter(QStringLiteral("V"), QStringLiteral("A"));
    EXPECT_FLOAT_EQ(av, float(metrics.horizontalAdvance(QStringLiteral("A")) +
                              metrics.horizontalAdvance(QStringLiteral("V")) -
                              metrics.horizontalAdvance(QStringLiteral("AV"))));
}

TEST_F(ArcLayerTest, TextStartsAtTheAngleAndRunsOnce)
{
    items.canvasSize = KwGSize{800, 600};
    struct Case
    {
        float angle;
        bool outward;
        QPointF inkAt; // a point (in fractions of the side) the first character covers
    };
    // Angle 0 is the top of the circle and 90 its right side. Inward text runs clockwise, so its
    // first letter lies just right of the top (0.52) or just below the right-hand middle (0.52
    // down). Outward text runs the other way and starts just left of the top (0.48).
    for (const Case& c :
         {Case{0, false, {0.52, 0.08}}, Case{90, false, {0.92, 0.52}}, Case{0, true, {0.48, 0.08}}}) {
        SCOPED_TRACE(testing::Message() << c.angle << " outward " << c.outward);
        Watermark* record = NewArc();
        record->textArcAngle0 = c.angle;
        record->textArcOutward = c.outward;
        record->textArcRadius = 0.3f;
        // One letter and spaces: the circle is sized by the whole text, the letter is the only ink.
        auto layer = Layer(record, CanvasTestText(QStringLiteral("I") + QString(12, u' '), 30, Qt::black));
        const QImage image = KwLayerRenderer::RenderToImage(*layer);
        ASSERT_FALSE(image.isNull());
        const QPoint probe(int(c.inkAt.x() * image.width()), int(c.inkAt.y() * image.height()));
        int ink = 0;
        // The strongest alpha in a 7 by 7 pixel square is taken, because the stroke of an "I" is
        // thin and a single pixel could miss it.
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) ink = std::max(ink, qAlpha(image.pixel(probe + QPoint(dx, dy))));
        EXPECT_GT(ink, 100) << probe.x() << "," << probe.y() << " of " << image.width();
    }

    // A text longer than the circle stops after the character that completes a turn.
    Watermark* record = NewArc();
    record->textArcSizeToFit = false;
    // Radius 0 gives the smallest circle, whose side is twice the text's height. Over two hundred
    // characters are far more than fit around it.
    record->textArcRadius = 0;
    const QString longText = QStringLiteral("round and round and round and round and round and round ");
    auto layer = Layer(record, CanvasTestText(longText.repeated(4), 14));
    const qreal R = layer->GetBounds().width() / 2;
    (void)KwLayerRenderer::RenderToImage(*layer);
    // Arc length divided by radius is the angle in radians, so the width read after the drawing
    // tells how far the text ran. It must complete the turn, and may pass it only by part of the
    // last character, for which 0.5 is allowed.
    const qreal turned = layer->GetStringSize().width() / R; // spacing 1
    EXPECT_GE(turned, 2 * std::numbers::pi);
    EXPECT_LT(turned, 2 * std::numbers::pi + 0.5);
}

TEST_F(ArcLayerTest, RingDiscAndGuide)
{
    items.canvasSize = KwGSize{400, 400};
    Watermark* record = NewArc();
    record->textArcRadius = 0.3f;
    // The second colour paints the ring and the third the disc. Pure blue and green at full
    // opacity, with white text, keep the parts apart in the pixel checks.
    record->colorR2 = 0;
    record->colorG2 = 0;
    record->colorB2 = 1;
    record->opacity2 = 1;
    record->colorR3 = 0;
    record->colorG3 = 1;
    record->colorB3 = 0;
    record->opacity3 = 1;
    auto layer = Layer(record, CanvasTestText(QStringLiteral("ring"), 20, Qt::white));
    const qreal side = layer->GetBounds().width();
    const qreal sh = layer->GetStringSize().height();
    QImage image = KwLayerRenderer::RenderToImage(*layer);
    // Left of the centre: the ring's band (outside the text), then the disc.
    EXPECT_EQ(image.pixelColor(int(2), int(side / 2)), QColor(Qt::blue));
    // The ring's band is as wide as the text is high, so 4 pixels past that height is inside the
    // disc.
    EXPECT_EQ(image.pixelColor(int(sh + 4), int(side / 2)), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(int(side / 2), int(side / 2)), QColor(Qt::green));
    // The frame is square and the drawing round, which leaves the corners transparent.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

    // The guide circle shows only while the canvas drags this watermark.
    record->opacity2 = record->opacity3 = 0;
    const QImage plain = KwLayerRenderer::RenderToImage(*layer);
    // The query is global. It is taken out again right after the guided picture, or later drawings
    // would show the guide too.
    gArcTextGuideQuery.Install(&Guide);
    const QImage guided = KwLayerRenderer::RenderToImage(*layer);
    gArcTextGuideQuery.Install(nullptr);
    EXPECT_NE(plain, guided);
    // The guide runs along the middle of the text band: ink there that the plain picture lacks.
    int added = 0;
    for (int y = 0; y < guided.height(); ++y)
        for (int x = 0; x < guided.width(); ++x) {
            // Measured from the centre of the pixel, hence the 0.5, to the centre of the circle.
            const double r = std::hypot(x + 0.5 - side / 2, y + 0.5 - side / 2);
            // Only pixels empty in the plain picture count, so the text's own ink cannot pass for
            // the guide.
            if (qAlpha(plain.pixel(x, y)) == 0 && qAlpha(guided.pixel(x, y)) > 0) {
                // The band reaches inward from the edge by the text's height, so its middle lies
                // half a height in. The tolerance covers the line's thickness and soft edges.
                EXPECT_NEAR(r, side / 2 - sh / 2, 2.5);
                ++added;
            }
        }
    // Without this the loop would pass even if no guide pixel had been found.
    EXPECT_GT(added, 100);
}

TEST_F(ArcLayerTest, GoldenPictures)
{
    items.canvasSize = KwGSize{400, 300};
    struct Case
    {
        const char* name;
        bool outward;
        float angle;
    };
    // The two cases differ in direction and start on opposite sides of the top, at -60 and 150
    // degrees.
    for (const Case& c : {Case{"arc-inward", false, -60}, Case{"arc-outward", true, 150}}) {
        Watermark* record = NewArc();
        record->textArcOutward = c.outward;
        record->textArcAngle0 = c.angle;
        record->textArcRadius = 0.35f;
        record->colorR2 = 0.1f;
        record->colorG2 = 0.2f;
        record->colorB2 = 0.5f;
        record->opacity2 = 0.8f;
        record->colorR3 = 1;
        record->colorG3 = 1;
        record->colorB3 = 1;
        record->opacity3 = 0.3f;
        auto layer =
            Layer(record, CanvasTestText(QStringLiteral("Tessaro watermark"), 24, QColor(255, 230, 120)));
        // Ring and disc are partly transparent (0.8 and 0.3), so the picture is taken over a solid
        // backdrop and records the blending as well.
        ExpectGolden(RenderOver(layer, QColor(60, 70, 60)), c.name);
    }
}

TEST_F(ArcLayerTest, AnotherThreadDrawsWhatTheLastUpdateFound)
{
    items.canvasSize = KwGSize{300, 300};
    Watermark* record = NewArc();
    record->textArcRadius = 0.5f;
    record->colorR2 = 1;
    record->opacity2 = 1;
    auto layer = Layer(record, CanvasTestText(QStringLiteral("Export thread"), 18));
    const QImage onMain = KwLayerRenderer::RenderToImage(*layer);
    QImage elsewhere;
    // Joined at once, so the two threads never draw the layer at the same time and the picture is
    // complete before it is compared.
    std::thread([&] { elsewhere = KwLayerRenderer::RenderToImage(*layer); }).join();
    EXPECT_EQ(elsewhere, onMain);
    // The main thread reads the record at every drawing: a deleted record draws nothing there.
    const double id = record->id;
    // Deletes by an id copied beforehand, as record must not be used after this. The layer itself
    // lives on and is drawn once more.
    store->DeleteWatermark(id);
    const QImage gone = KwLayerRenderer::RenderToImage(*layer);
    // This point lies in the ring, which was opaque red until now, so an alpha of 0 means that the
    // ring is no longer drawn.
    EXPECT_EQ(qAlpha(gone.pixel(2, gone.height() / 2)), 0);
}
