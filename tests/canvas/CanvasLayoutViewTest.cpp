#include "CanvasTestFixture.h"

#include "support/WatermarkPixelProbe.h"

#include <gtest/gtest.h>

#include <QtCore/QThread>

#include <atomic>
#include <cmath>

namespace {

QRect Rounded(const QRectF& frame)
{
    return QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
}

} // namespace

// Layout over an image 1000 points wide and 600 high, with a 100 x 100 picture watermark.
class CanvasDragTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        canvas->GetImageLayer()->SetFrame(QRectF(0, 0, 1000, 600));
        Watermark* record = Add(Watermark::TYPE_GRAPHIC);
        record->imageWidth = record->imageHeight = 100;
        record->imageScale = 100.0f / 600;
        record->angle = 0;
        record->tile = false;
        record->horPinAuto = record->verPinAuto = false;
        record->horPosPin = record->verPosPin = 3;
        record->x = record->y = 0.1f;
        id = record->id;
        services.editedId = 0;
        canvas->SyncWatermarks();
        services.editedId = id;
        canvas->selectedWatermarkId = id;
    }
    Watermark& Record() { return *store->FindWatermark(id); }
    QRect Frame() { return Rounded(canvas->GetCanvasWatermark(id)->layer->GetFrame()); }
    void DragStep(QPointF delta)
    {
        canvas->tracking = 1;
        canvas->panning = true;
        canvas->panDelta = delta;
        canvas->UpdateWatermark(canvas->GetCanvasWatermark(id));
        canvas->tracking = 0;
    }

    double id = 0;
};

TEST_F(CanvasDragTest, PinsPlaceTheWatermarkFromTheirEdge)
{
    Record().horPosPin = 1;
    Record().x = 0.1f;
    canvas->UpdateWatermark(canvas->GetCanvasWatermark(id));
    EXPECT_EQ(Frame().left(), 800);
    EXPECT_EQ(Frame().size(), QSize(100, 100));
    Record().horPosPin = Record().verPosPin = 2;
    canvas->UpdateWatermark(canvas->GetCanvasWatermark(id));
    EXPECT_EQ(Frame(), QRect(450, 250, 100, 100));
}

TEST_F(CanvasDragTest, ADragStepNearTheOtherEdgeSwitchesThePin)
{
    Record().horPosPin = 1;
    Record().horPinAuto = true;
    Record().x = 0.8f; // spans 100 to 200: before the near limit 210 and the far limit 790
    canvas->UpdateWatermark(canvas->GetCanvasWatermark(id));
    ASSERT_EQ(Frame().left(), 100);

    const int pops = mainPage.pinIconPops;
    DragStep(QPointF(30, 0));
    EXPECT_EQ(Record().horPosPin, 3);
    EXPECT_NEAR(Record().x, 0.13, 1e-5); // the left edge where the step put it, over 1000
    EXPECT_EQ(Frame().left(), 130);
    EXPECT_EQ(mainPage.pinIconPops, pops + 1);
    EXPECT_FALSE(canvas->panning);
}

TEST_F(CanvasDragTest, ACentredWatermarkKeepsItsPlaceWhenDragged)
{
    Record().horPosPin = Record().verPosPin = 2;
    canvas->UpdateWatermark(canvas->GetCanvasWatermark(id));
    DragStep(QPointF(10, -5));
    EXPECT_EQ(Record().horPosPin, 3);
    EXPECT_EQ(Record().verPosPin, 3);
    EXPECT_EQ(Frame(), QRect(460, 245, 100, 100));
    EXPECT_NEAR(Record().x, 0.46, 1e-5);
}

TEST_F(CanvasDragTest, TheDraggedWatermarksCentreStaysOnThePhoto)
{
    DragStep(QPointF(-2000, 5000));
    EXPECT_EQ(Frame().topLeft(), QPoint(-50, 550)); // centre at the left and bottom edges
    EXPECT_NEAR(Record().x, -0.05, 1e-5);
    EXPECT_NEAR(Record().y, 550.0 / 600, 1e-5);

    // Not the edited watermark: nothing holds it.
    services.editedId = 0;
    DragStep(QPointF(-1000, 0));
    EXPECT_EQ(Frame().left(), -1050);
}

TEST_F(CanvasDragTest, PositionsInLogicalUnitsMeasureFromTheNearEdges)
{
    Record().horPosPin = 1;
    Record().x = 0.1f;
    canvas->UpdateWatermark(canvas->GetCanvasWatermark(id));
    const QPointF logical = canvas->GetWatermarkPosInLogicalUnits();
    EXPECT_NEAR(logical.x(), 0.8, 1e-5);
    EXPECT_NEAR(logical.y(), 0.1, 1e-5);
    canvas->SetWatermarkPosInLogicalUnits(QPointF(0.5, 0.25));
    EXPECT_EQ(Frame().topLeft(), QPoint(500, 150));
    EXPECT_EQ(Rounded(canvas->GetSelectedWatermarkSafePositionRange(false)), QRect(-50, -50, 1000, 600));
    const QRectF fractions = canvas->GetSelectedWatermarkSafePositionRange(true);
    EXPECT_NEAR(fractions.x(), -0.05, 1e-5);
    EXPECT_NEAR(fractions.y(), -50.0 / 600, 1e-5);
    EXPECT_EQ(fractions.size(), QSizeF(1, 1));
}

TEST_F(CanvasDragTest, ACoverDraggedPastTheEdgeStopsThere)
{
    Watermark* cover = Add(Watermark::TYPE_COVER);
    cover->coverPlacement = 0;
    cover->coverShape = 0;
    cover->x = 0.9f;
    cover->y = 0.05f;
    const double coverId = cover->id;
    canvas->SyncWatermarks();
    ASSERT_NE(canvas->GetCanvasWatermark(coverId), nullptr);
    canvas->panning = true;
    canvas->panDelta = QPointF(500, -100);
    canvas->UpdateWatermark(canvas->GetCanvasWatermark(coverId));
    EXPECT_EQ(store->FindWatermark(coverId)->x, 1);
    EXPECT_EQ(store->FindWatermark(coverId)->y, 0);
    EXPECT_EQ(Rounded(canvas->GetCanvasWatermark(coverId)->layer->GetFrame()), QRect(0, 0, 1000, 600));
}

TEST_F(CanvasDragTest, PictureRequestsForOneIdAreNotQueuedTwiceOver)
{
    WaitForCanvas();
    for (int i = 0; i < 3; ++i) canvas->UpdateWatermarkImage(canvas->GetCanvasWatermark(id));
    // One loader task, or two when the loader took the first capture before the later requests came.
    EXPECT_GE(CanvasPendingIds::CountOf(CanvasPendingIds::Image, id), 1);
    EXPECT_LE(CanvasPendingIds::CountOf(CanvasPendingIds::Image, id), 2);
    EXPECT_TRUE(CanvasView::DoWatermarksLoadStill());
    WaitForCanvas();
    EXPECT_EQ(CanvasPendingIds::Count(CanvasPendingIds::Image), 0);
}

// A logo resized while its earlier picture is loaded but not yet handed over (behind another
// watermark's picture) gets the picture of its new size, not none and not the old one.
TEST_F(CanvasTest, AResizedLogoGetsThePictureOfItsNewSize)
{
    double ids[2] = {0, 0};
    for (double& logoId : ids) {
        Watermark* logo = Add(Watermark::TYPE_GRAPHIC);
        MakePlain(logo);
        logo->imageScale = 0.5f;
        logo->imageTinted = false;
        logo->horPosPin = logo->verPosPin = 3;
        logo->x = logo->y = 0.1f;
        logoId = logo->id;
        // Larger than it is shown, so that its picture is made at the layer's size.
        QImage blue(2000, 1000, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255));
        ASSERT_TRUE(store->SetWatermarkImage(logoId, KwImage(blue), KwStr("logo.png")));
    }
    services.editedId = 0;
    canvas->SyncWatermarks();
    canvas->UpdateAllWatermarks();
    WaitForCanvas();

    for (int round = 0; round < 3; ++round) {
        // Both pictures requested; the loader makes them and leaves them for the main queue, which does
        // not turn meanwhile.
        for (double logoId : ids) canvas->UpdateWatermarkImage(canvas->GetCanvasWatermark(logoId));
        std::atomic<bool> loaded = false;
        _KwAsyncCreateTask("test", __FILE__, __LINE__, KwAsyncQueue::GetQueue("Load watermark images", true),
                           0, false, true, [&loaded] { loaded = true; });
        for (int i = 0; i < 60000 && !loaded; ++i) QThread::msleep(1);
        ASSERT_TRUE(loaded);

        // Now the second logo changes size and asks for its picture again.
        Watermark* record = store->FindWatermark(ids[1]);
        record->imageScale = round % 2 == 0 ? 0.3f : 0.4f;
        canvas->UpdateWatermark(canvas->GetCanvasWatermark(ids[1]), true);
        WaitForCanvas();

        const KwLayerRef& layer = canvas->GetCanvasWatermark(ids[1])->layer;
        const QSize bounds(int(std::ceil(layer->GetBounds().width())),
                           int(std::ceil(layer->GetBounds().height())));
        EXPECT_NEAR(bounds.width(), round % 2 == 0 ? 180 : 240, 1) << round;
        // (The picture keeps the logo's proportions: its height may be a pixel short of the layer's.)
        EXPECT_EQ(layer->GetContents().width(), bounds.width()) << round;
        EXPECT_NEAR(layer->GetContents().height(), bounds.height(), 1) << round;
    }
}

// The lines watermark lies over the photo where the window insets it, like every other watermark.
TEST_F(CanvasTest, TheLinesLieOverThePhotoAtItsInset)
{
    const QRectF photo(40, 30, 720, 540);
    canvas->GetImageLayer()->SetFrame(photo);
    items.canvasSize = KwGSize{720, 540};
    Watermark* lines = Add(Watermark::TYPE_LINES);
    lines->linesType = 0; // the cross: four strokes halfway across
    lines->linesCorners = false;
    lines->linesSize = 1;
    lines->linesWidth = 0.5f;
    lines->colorR = 1;
    lines->colorG = lines->colorB = 0;
    lines->opacity = 1;
    lines->shadow = false;
    lines->shadowK = 0;
    const double linesId = lines->id;
    services.editedId = 0;
    canvas->SyncWatermarks();
    canvas->UpdateAllWatermarks();
    WaitForCanvas();
    canvas->UpdateWatermark(canvas->GetCanvasWatermark(linesId)); // a second layout keeps the place
    WaitForCanvas();

    EXPECT_EQ(Rounded(canvas->GetCanvasWatermark(linesId)->layer->GetFrame()), photo.toRect());
    const QImage image = Render();
    if (const QByteArray dir = qgetenv("TESSARO_CANVAS_PNG_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + "/canvas-lines-inset.png");
    // The horizontal stroke runs at the photo's half height, from its left edge to its middle.
    const int midY = int(photo.center().y());
    EXPECT_TRUE(IsNearColour(image.pixel(int(photo.x() + 0.1 * photo.width()), midY), QColor(255, 0, 0)));
    EXPECT_TRUE(IsNearColour(image.pixel(int(photo.x() + 0.4 * photo.width()), midY), QColor(255, 0, 0)));
    // Nothing at the place the strokes take without the inset.
    EXPECT_FALSE(IsNearColour(image.pixel(int(0.5 * photo.width()), int(0.5 * photo.height()) - 12),
                              QColor(255, 0, 0)));
}

TEST_F(CanvasDragTest, TheSelectionOutlineShowsOnlyDuringADrag)
{
    CanvasWatermark* entry = canvas->GetCanvasWatermark(id);
    canvas->UpdateWatermarkSelectionLayer(*entry);
    EXPECT_EQ(entry->selectionLayer, nullptr);
    canvas->tracking = 1;
    canvas->UpdateWatermarkSelectionLayer(*entry);
    ASSERT_NE(entry->selectionLayer, nullptr);
    EXPECT_TRUE(entry->flashed);
    EXPECT_EQ(entry->selectionLayer->GetSuperlayer(), canvas->GetRootLayer().get());
    EXPECT_EQ(Rounded(entry->selectionLayer->GetFrame()).size(), QSize(105, 105));
    canvas->tracking = 0;
    canvas->UpdateWatermark(entry);
    EXPECT_EQ(canvas->GetCanvasWatermark(id)->selectionLayer, nullptr);
}

TEST_F(CanvasTest, TextTakesItsFontSizeAndTurnsAndFlips)
{
    const double id = AddText("abcd", 0.1f); // 60 points: 120 x 62
    Watermark& record = *store->FindWatermark(id);
    record.horPosPin = record.verPosPin = 3;
    record.x = record.y = 0;
    record.angle = 90;
    record.hFlip = true;
    record.shadow = true;
    record.shadowK = 0.5f;
    canvas->SyncWatermarks();
    const CanvasWatermark* entry = canvas->GetCanvasWatermark(id);
    EXPECT_EQ(entry->layer->GetBounds().size(), QSizeF(120, 62));
    const QPointF mapped = entry->layer->GetTransform().map(QPointF(1, 0));
    EXPECT_NEAR(mapped.x(), 0, 1e-9); // flipped, then turned a quarter clockwise
    EXPECT_NEAR(mapped.y(), -1, 1e-9);
    EXPECT_EQ(entry->layer->GetShadowOpacity(), 1);
    EXPECT_FLOAT_EQ(float(entry->layer->GetShadowRadius()), 0.62f);
    EXPECT_FLOAT_EQ(float(entry->layer->GetCornerRadius()), 6.2f);
    EXPECT_EQ(store->FindWatermark(id)->textVSpacing, 1); // 0 reads as 1 and is stored
}

TEST_F(CanvasTest, ATiledWatermarkIsDrawnAsAPatternBelowTheOthers)
{
    QImage pixels(800, 600, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(40, 40, 40));
    canvas->GetImageLayer()->SetContents(pixels);
    const double plain = AddText("x", 0.05f);
    const double id = AddText("Hi", 0.1f); // a 60 x 62 tile: pitch 91 x 93
    Watermark& record = *store->FindWatermark(id);
    record.tile = true;
    record.tileGap = 0;
    record.tileX0 = record.tileY0 = 1;
    record.angle = 0;
    record.opacity = 1;
    record.colorR = 1;
    record.colorG = record.colorB = 0;
    record.shadow = false;
    services.editedId = id;
    canvas->SyncWatermarks();
    WaitForCanvas();

    const CanvasWatermark* entry = canvas->GetCanvasWatermark(id);
    ASSERT_NE(entry->tilesLayer, nullptr);
    EXPECT_EQ(entry->layer->GetSuperlayer(), nullptr);
    EXPECT_FALSE(entry->tilesLayer->GetBackgroundPattern().isNull());
    EXPECT_EQ(canvas->GetCanvasWatermarks().front().watermarkId, id);
    EXPECT_EQ(DrawnOrder(), (std::vector<double>{id, plain}));

    const QImage image = Render();
    if (const QByteArray dir = qgetenv("TESSARO_CANVAS_PNG_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + "/canvas-tiled.png");
    const auto red = [&](int x, int y) {
        return qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 60;
    };
    EXPECT_TRUE(red(5, 30));   // row 0 starts half a pitch to the left
    EXPECT_TRUE(red(75, 30));  // its second tile
    EXPECT_FALSE(red(30, 30)); // the gap between them
    EXPECT_TRUE(red(30, 120)); // row 1 starts at the left edge
    EXPECT_TRUE(red(30 + 91 * 8, 120 + 93 * 4));

    // Untiled, the watermark is one layer again.
    store->FindWatermark(id)->tile = false;
    canvas->UpdateWatermark(canvas->GetCanvasWatermark(id), true);
    WaitForCanvas();
    entry = canvas->GetCanvasWatermark(id);
    EXPECT_EQ(entry->tilesLayer, nullptr);
    EXPECT_EQ(entry->layer->GetSuperlayer(), canvas->GetRootLayer().get());
}
