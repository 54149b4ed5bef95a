// A video export on a hosted canvas: the layers leave the screen, are drawn over frames from a worker
// thread, and come back as they were.
#include "CanvasTestFixture.h"

#include "canvas/CanvasLayout.h"
#include "canvas/CanvasVideoExport.h"
#include "canvas/StillPhotoLayerBuilder.h"
#include "imaging/KwBitmap.h"

#include "support/WatermarkPixelProbe.h"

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

// The frames of a video export on a worker, each 800 x 600 and black before the watermarks.
std::vector<QImage> ExportFrames(CanvasView& canvas, int count)
{
    std::atomic<bool> done = false;
    std::vector<QImage> frames;
    std::thread writer([&] {
        auto renderer = CanvasVideoExport::WatermarkVideoBegin(canvas);
        for (int i = 0; i < count; ++i) {
            QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            renderer->WatermarkFrame(image);
            frames.push_back(image);
        }
        CanvasVideoExport::WatermarkVideoEnd(canvas);
        done = true;
    });
    _KwAsyncYieldWhile([&] { return !done; });
    writer.join();
    return frames;
}

// The share of the pixels where two pictures of one size differ by more than the tolerance.
double DifferingShare(const QImage& a, const QImage& b, int tolerance)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!IsNearColour(a.pixel(x, y), QColor(b.pixel(x, y)), tolerance)) ++differing;
    return double(differing) / (a.width() * a.height());
}

} // namespace

// A text turned by 35 degrees and flipped both ways comes out of a video frame as it comes out of the
// photo export of the same picture (and as the canvas shows it), not upright.
TEST_F(CanvasVideoExportTest, FramesKeepTheTurnAndFlipsOfTheExport)
{
    CanvasLayerKinds_Register(Watermark::TYPE_TEXT, previousText); // the real text layer
    services.editedId = 0;
    Watermark* text = Add(Watermark::TYPE_TEXT);
    MakeRedText(text, "Turn F7");
    text->textFontSize = 0.12f;
    text->x = 0.2f;
    text->y = 0.3f;
    text->angle = 35;
    text->hFlip = true;
    text->vFlip = false;
    canvas->SyncWatermarks(true);
    canvas->UpdateAllWatermarks();
    WaitForCanvas();
    const QTransform onScreen = canvas->GetCanvasWatermark(text->id)->layer->GetTransform();

    const std::vector<QImage> frames = ExportFrames(*canvas, 1);
    ASSERT_EQ(frames.size(), 1u);

    const StillPhotoSnapshot snapshot = StillPhotoLayerBuilder_TakeSnapshot();
    QImage still;
    std::thread exporter([&] {
        KwBitmap photo;
        ASSERT_TRUE(photo.Init(KwGSize{800, 600}, BITMAP_ARGB32 | BITMAP_SCALE_1));
        QImage pixels(photo.pixels, photo.width, photo.height, photo.bytesPerRow,
                      KwBitmap::GetQImageFormat(photo.flags));
        pixels.fill(Qt::black);
        StillPhotoResult result =
            StillPhotoRenderer::RenderPhoto(snapshot, photo, false, &StillPhotoLayerBuilder_Build);
        still = result.picture.GetQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    });
    exporter.join();
    ASSERT_EQ(still.size(), QSize(800, 600));
    const QImage frame = frames[0].convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (const QByteArray dir = qgetenv("TESSARO_CANVAS_PNG_DIR"); !dir.isEmpty()) {
        frame.save(QString::fromLocal8Bit(dir) + "/video-frame-turned-text.png");
        still.save(QString::fromLocal8Bit(dir) + "/still-export-turned-text.png");
    }

    // Both show the text (red), at the same pixels give or take the antialiasing of the edges.
    int red = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) red += IsNearColour(still.pixel(x, y), QColor(255, 0, 0), 40);
    EXPECT_GT(red, 2000);
    EXPECT_LT(DifferingShare(frame, still, 60), 0.002);
    // The canvas shows the turn again after the export.
    EXPECT_EQ(canvas->GetCanvasWatermark(text->id)->layer->GetTransform(), onScreen);
    EXPECT_FALSE(onScreen.isIdentity());
}
