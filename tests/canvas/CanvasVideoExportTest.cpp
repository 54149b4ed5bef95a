// A video export on a hosted canvas: the layers leave the screen, are drawn over frames from a worker
// thread, and come back as they were.
#include "CanvasTestFixture.h"

#include "canvas/CanvasLayout.h"
#include "canvas/CanvasVideoExport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class CanvasVideoExportTest : public CanvasTest
{
protected:
    double Text(float x, float y)
    {
        const double id = AddText("VIDEO");
        Watermark* record = store->FindWatermark(id);
        record->horPosPin = record->verPosPin = CanvasLayout::kPinNear;
        record->x = x;
        record->y = y;
        record->colorR = 1;
        record->colorG = record->colorB = 0;
        record->opacity = 1;
        return id;
    }
};

TEST_F(CanvasVideoExportTest, FramesFromAWorkerGetTheWatermarks)
{
    const double id = Text(0.25f, 0.25f);
    canvas->SyncWatermarks(true);
    canvas->ReloadWatermarks();
    WaitForCanvas();
    const std::vector<double> drawn = DrawnOrder();
    const QRectF frame = canvas->GetCanvasWatermark(id)->layer->GetFrame();
    ASSERT_FALSE(frame.isEmpty());

    std::atomic<bool> done = false;
    std::vector<QImage> frames;
    bool wasDirect = true, wasExporting = false;
    size_t onScreenDuring = 99;
    int draws = -1;
    std::thread writer([&] {
        auto renderer = CanvasVideoExport::WatermarkVideoBegin(*canvas);
        wasDirect = renderer->IsDirect();
        wasExporting = canvas->IsWatermarking();
        onScreenDuring = DrawnOrder().size();
        for (int i = 0; i < 3; ++i) {
            QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            renderer->WatermarkFrame(image);
            frames.push_back(image);
        }
        draws = renderer->GetLayerDrawCount();
        CanvasVideoExport::WatermarkVideoEnd(*canvas);
        done = true;
    });
    _KwAsyncYieldWhile([&] { return !done; });
    writer.join();

    EXPECT_FALSE(wasDirect);
    EXPECT_TRUE(wasExporting);
    EXPECT_EQ(onScreenDuring, 0u); // off the screen while the export runs
    EXPECT_EQ(draws, 1);           // drawn once, blended into every frame
    ASSERT_EQ(frames.size(), 3u);
    const QPoint inside = frame.center().toPoint();
    EXPECT_EQ(frames[0].pixel(inside), qRgb(255, 0, 0));
    EXPECT_EQ(frames[0].pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2], frames[0]);

    // Back on the screen as before, at screen size.
    EXPECT_FALSE(canvas->IsWatermarking());
    EXPECT_EQ(DrawnOrder(), drawn);
    EXPECT_EQ(canvas->GetCanvasWatermark(id)->layer->GetFrame(), frame);
}

TEST_F(CanvasVideoExportTest, AFilterSendsEveryFrameToDirectDrawing)
{
    Text(0.25f, 0.25f);
    Add(Watermark::TYPE_FILTER);
    canvas->SyncWatermarks(true);
    WaitForCanvas();
    auto renderer = CanvasVideoExport::WatermarkVideoBegin(*canvas);
    EXPECT_TRUE(renderer->IsDirect());
    for (int i = 0; i < 2; ++i) {
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        renderer->WatermarkFrame(image);
    }
    EXPECT_EQ(renderer->GetLayerDrawCount(), 2);
    CanvasVideoExport::WatermarkVideoEnd(*canvas);
}

} // namespace
