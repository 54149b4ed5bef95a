// A video export beside a hosted canvas: the layers are built from a snapshot on a worker thread and
// drawn over its frames; the canvas's own layers stay on the screen.
#include "CanvasTestFixture.h"

#include "canvas/CanvasLayout.h"
#include "canvas/CanvasVideoExport.h"
#include "canvas/StillPhotoLayerBuilder.h"
#include "imaging/KwBitmap.h"

#include "support/WatermarkPixelProbe.h"

#include <QtCore/QSignalBlocker>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

// The frames of a video export: the snapshot taken here, the layers built and drawn on a worker over
// frames of 800 x 600, black before the watermarks. between runs here once the snapshot is taken.
struct ExportRun
{
    std::vector<QImage> frames;
    bool direct = true;
    int draws = -1;
};

ExportRun ExportFrames(int count, const std::function<void()>& between = {})
{
    auto snapshot = std::make_shared<const StillPhotoSnapshot>(StillPhotoLayerBuilder_TakeSnapshot());
    if (between) between();
    ExportRun run;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        auto renderer = CanvasVideoExport::MakeRenderer(snapshot, QSize(800, 600));
        run.direct = renderer->IsDirect();
        for (int i = 0; i < count; ++i) {
            QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            renderer->WatermarkFrame(image);
            run.frames.push_back(image);
        }
        run.draws = renderer->GetLayerDrawCount();
        done = true;
    });
    _KwAsyncYieldWhile([&] { return !done; });
    writer.join();
    return run;
}

TEST_F(CanvasVideoExportTest, FramesFromAWorkerGetTheWatermarksOfTheSnapshotAndTheScreenKeepsItsLayers)
{
    const double id = Text(0.25f, 0.25f);
    canvas->SyncWatermarks(true);
    canvas->ReloadWatermarks();
    WaitForCanvas();
    const KwLayerRef onScreen = canvas->GetCanvasWatermark(id)->layer;
    const QRectF frame = onScreen->GetFrame();
    ASSERT_FALSE(frame.isEmpty());
    const KwLayer* superlayer = onScreen->GetSuperlayer();
    ASSERT_NE(superlayer, nullptr);

    // The record changes and goes once the snapshot is taken: the export draws what it copied.
    // The store stays quiet, so the canvas keeps its layer and the test sees whether the export touched it.
    const ExportRun run = ExportFrames(3, [&] {
        const QSignalBlocker quiet(&*store);
        store->FindWatermark(id)->colorG = 1;
        store->DeleteWatermark(id);
    });

    EXPECT_FALSE(run.direct);
    EXPECT_EQ(run.draws, 1); // drawn once, blended into every frame
    ASSERT_EQ(run.frames.size(), 3u);
    // The text in red, the copy's colour (the export's text layer is the real one, not the canvas's
    // block stand-in, so where it lies is the still export's test below).
    int red = 0, yellow = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            red += IsNearColour(run.frames[0].pixel(x, y), QColor(255, 0, 0), 60);
            yellow += IsNearColour(run.frames[0].pixel(x, y), QColor(255, 255, 0), 60);
        }
    EXPECT_GT(red, 50);
    EXPECT_EQ(yellow, 0);
    EXPECT_EQ(run.frames[0].pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(run.frames[1], run.frames[0]);
    EXPECT_EQ(run.frames[2], run.frames[0]);

    // The screen's layer was never the export's: where it was, as it was.
    EXPECT_EQ(onScreen->GetFrame(), frame);
    EXPECT_EQ(onScreen->GetSuperlayer(), superlayer);
}

TEST_F(CanvasVideoExportTest, AFilterSendsEveryFrameToDirectDrawing)
{
    Text(0.25f, 0.25f);
    Add(Watermark::TYPE_FILTER);
    canvas->SyncWatermarks(true);
    WaitForCanvas();
    const ExportRun run = ExportFrames(2);
    EXPECT_TRUE(run.direct);
    EXPECT_EQ(run.draws, 2);
}

// A cover's layer draws nothing until it is given the pixels beneath it: on video the export gives it
// every frame (here a solid hand-placed one, drawn into the overlay).
TEST_F(CanvasVideoExportTest, ACoverOnVideoIsDrawnOverTheFrames)
{
    mainPage.video = true;
    Watermark* cover = Add(Watermark::TYPE_COVER);
    cover->x = cover->y = 0;
    cover->coverWidth = cover->coverHeight = 0.5f;
    cover->coverShape = 1;
    cover->coverFillMode = 0;
    cover->coverPlacement = 0;
    cover->imageScale = 1;
    cover->angle = 0;
    cover->opacity = 1;
    cover->colorR = 1;
    cover->colorG = cover->colorB = 0;
    canvas->SyncWatermarks(true);
    WaitForCanvas();
    const ExportRun run = ExportFrames(1);
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_FALSE(run.direct);
    int red = 0;
    for (int y = 0; y < 600; y += 4)
        for (int x = 0; x < 800; x += 4)
            red += IsNearColour(run.frames[0].pixel(x, y), QColor(255, 0, 0), 40);
    EXPECT_GT(red, 1000);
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

    const std::vector<QImage> frames = ExportFrames(1).frames;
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
