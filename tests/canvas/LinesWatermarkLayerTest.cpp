// The lines layer: segments, widths, corner marks, the shadow and the size written back, on the canvas
// and in an export.
#include "canvas/LinesWatermarkLayer.h"

#include "CanvasTestUtil.h"

#include "platform/KwShapeLayer.h"
#include "support/FakeWatermarkItemServices.h"
#include "support/StoreTestFixture.h"

namespace {

// A straight line read back from a shape layer, in the watermark layer's coordinates.
struct Segment
{
    QPointF a, b;
    qreal width;
};

class LinesLayerTest : public StoreTest
{
protected:
    // The layers are made from the record's id, so a test changes the record through this pointer
    // and calls Update to see the effect. The shadow is off here; tests that need one turn it on.
    Watermark* NewLines()
    {
        Watermark* record = store->NewWatermark(Watermark::TYPE_LINES);
        record->colorR = 1;
        record->colorG = 0.2f;
        record->colorB = 0.1f;
        record->opacity = 1;
        record->shadowK = 0;
        return record;
    }
    // The segments of the layer, the two corner dots left out.
    static std::vector<Segment> Segments(const KwLayer& layer)
    {
        std::vector<Segment> segments;
        const auto& subs = layer.GetSublayers();
        // The two dots are the last sublayers. Writing i + 2 < size() instead of i < size() - 2
        // matters because the size is unsigned: with no sublayers the subtraction would wrap round
        // to a huge number.
        for (size_t i = 0; i + 2 < subs.size(); ++i) {
            const auto* line = dynamic_cast<const KwShapeLayer*>(subs[i].get());
            if (!line) continue;
            const QPainterPath& path = line->GetPath();
            // Elements 0 and 1 are the start and the end of the line, so this holds for paths made
            // of one move and one line.
            segments.push_back({path.elementAt(0), path.elementAt(1), line->GetLineWidth()});
        }
        return segments;
    }

    FakeWatermarkItemServices items;
};

bool NearPoint(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 2e-3 && std::abs(a.y() - b.y()) < 2e-3;
}

} // namespace

TEST_F(LinesLayerTest, DefaultsOnTheCanvas)
{
    Watermark* record = NewLines();
    EXPECT_EQ(record->linesType, 2);
    EXPECT_FLOAT_EQ(record->linesSize, 0.9f);
    EXPECT_FLOAT_EQ(record->linesWidth, 0.13f);
    // Wrong values on purpose, to see who corrects them. The scale is put right as soon as the
    // layer is made, before Update; Update then resets the position and writes the size.
    record->imageScale = 0;
    record->x = record->y = 5;
    items.canvasSize = KwGSize{1000, 800};
    auto layer = KwLayer::Make<LinesWatermarkLayer>(record->id);
    EXPECT_EQ(record->imageScale, 1);
    layer->Update();

    EXPECT_EQ(layer->GetFrame(), QRectF(0, 0, 1000, 800));
    EXPECT_TRUE(layer->GetMasksToBounds());
    EXPECT_EQ(record->x, 0);
    EXPECT_EQ(record->y, 0);
    EXPECT_EQ(record->imageWidth, 1000);
    EXPECT_EQ(record->imageHeight, 800);
    const std::vector<Segment> segments = Segments(*layer);
    // Type 2 draws four straight segments and four diagonal ones.
    ASSERT_EQ(segments.size(), 8u);
    // The sum used for the export below, with 800 in place of 4000: 0.03 * 800 * 0.13 = 3.12, plus
    // 2.4, gives 5.52.
    EXPECT_NEAR(segments[0].width, 5.52, 1e-4);
    // Half the canvas is 500 wide and the line takes 0.9 of it, 450, centred on 250. That gives
    // 250 - 225 = 25 and 250 + 225 = 475, at the middle height of 400.
    EXPECT_TRUE(NearPoint(segments[0].a, QPointF(25, 400)));
    EXPECT_TRUE(NearPoint(segments[0].b, QPointF(475, 400)));
    auto* first = dynamic_cast<KwShapeLayer*>(layer->GetSublayers().front().get());
    EXPECT_EQ(first->GetLineCap(), Qt::RoundCap);
    EXPECT_FALSE(first->GetFillColor().isValid());
    EXPECT_EQ(first->GetStrokeColor(), QColor::fromRgbF(1, 0.2f, 0.1f, 1));
    // The two dots at the corners.
    auto* last = dynamic_cast<KwShapeLayer*>(layer->GetSublayers().back().get());
    EXPECT_EQ(last->GetLineWidth(), 0.25);
    EXPECT_EQ(QPointF(last->GetPath().elementAt(0)), QPointF(1000, 800));
    EXPECT_EQ(layer->GetShadowOpacity(), 0);
}

TEST_F(LinesLayerTest, TypesSizesAndCorners)
{
    items.canvasSize = KwGSize{1000, 800};
    struct Case
    {
        int32_t type;
        float size;
        bool corners;
        size_t count;
        QPointF firstA, firstB;
    };
    // The diagonal is shortened about the centre of its quarter, (250, 200), by 225 across and 180
    // down, hence (25, 20) to (475, 380). Corner marks add two lines at each of four corners, so 4
    // becomes 12.
    const Case cases[] = {
        {0, 0.9f, false, 4, {25, 400}, {475, 400}},
        {1, 0.9f, false, 4, {25, 20}, {475, 380}},   // the first diagonal
        {3, 0.9f, false, 8, {25, 400}, {475, 400}},  // any other type draws both
        {2, 1.0f, false, 8, {0, 400}, {500, 400}},   // size 1: the pair joins into one line
        {2, 0.0f, false, 8, {250, 400}, {250, 400}}, // size 0: dots at the quarter points
        {0, 0.9f, true, 12, {25, 400}, {475, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " size " << c.size << " corners " << c.corners);
        // A fresh record for each row, so sizes and marks set by one case do not reach the next.
        Watermark* record = NewLines();
        record->linesType = c.type;
        record->linesSize = c.size;
        record->linesCorners = c.corners;
        auto layer = KwLayer::Make<LinesWatermarkLayer>(record->id);
        layer->Update();
        const std::vector<Segment> segments = Segments(*layer);
        ASSERT_EQ(segments.size(), c.count);
        EXPECT_TRUE(NearPoint(segments[0].a, c.firstA));
        EXPECT_TRUE(NearPoint(segments[0].b, c.firstB));
        if (c.corners) {
            // K = 160, e = 8: the top-left mark runs down to (8, 168) and right to (168, 8).
            EXPECT_TRUE(NearPoint(segments[4].a, QPointF(8, 8)));
            EXPECT_TRUE(NearPoint(segments[4].b, QPointF(8, 168)));
            EXPECT_TRUE(NearPoint(segments[5].b, QPointF(168, 8)));
            EXPECT_TRUE(NearPoint(segments[8].a, QPointF(992, 792)));
            EXPECT_TRUE(NearPoint(segments[8].b, QPointF(992, 632)));
            EXPECT_TRUE(NearPoint(segments[11].b, QPointF(168, 792)));
        }
    }
}

TEST_F(LinesLayerTest, ShadowAndExportSize)
{
    Watermark* record = NewLines();
    record->shadowK = 0.5f;
    record->shadowR = 0.2f;
    record->shadowG = 0.4f;
    record->shadowB = 0.6f;
    // While exporting, the size comes from the image in services and not from the canvas, which
    // this test leaves unset.
    items.SetExporting(true);
    services.imageWidth = 6000;
    services.imageHeight = 4000;
    auto layer = KwLayer::Make<LinesWatermarkLayer>(record->id);
    layer->Update();
    EXPECT_EQ(layer->GetFrame(), QRectF(0, 0, 6000, 4000));
    EXPECT_EQ(record->imageWidth, 6000);
    // The width grows with the picture: 15.6 + 12 = 27.6 for a height of 4000. The shadow radius
    // does too, with 800 being a fifth of that height, so it is 280.
    EXPECT_NEAR(Segments(*layer)[0].width, 0.03 * 4000 * 0.13 + 12, 1e-3);
    EXPECT_EQ(layer->GetShadowOpacity(), 0.5);
    EXPECT_NEAR(layer->GetShadowRadius(), 0.35 * 800, 1e-3);
    EXPECT_EQ(layer->GetShadowColor(), QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1));

    // Without a record nothing changes; without a size the lines collapse to the origin.
    LinesWatermarkLayer orphan(12345);
    orphan.Update();
    EXPECT_TRUE(orphan.GetSublayers().empty());
    // Back on the canvas, whose size was not set here. The lines stay in place with width 0, so
    // reading the first segment is still valid.
    items.SetExporting(false);
    layer->Update();
    EXPECT_EQ(layer->GetFrame(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(Segments(*layer)[0].width, 0);
}

TEST_F(LinesLayerTest, GoldenPicture)
{
    // A small canvas with corner marks and a strong black shadow, so one picture covers the parts
    // that the other tests check by number.
    items.canvasSize = KwGSize{240, 160};
    Watermark* record = NewLines();
    record->linesCorners = true;
    record->shadowK = 0.8f;
    record->shadowR = record->shadowG = record->shadowB = 0;
    auto layer = KwLayer::Make<LinesWatermarkLayer>(record->id);
    layer->Update();
    ExpectGolden(RenderOver(layer, QColor(200, 210, 190)), "lines");
}
