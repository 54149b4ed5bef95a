// The frame steps of the main page's video export on short clips, turned and not: the re-encoder composes
// the overlay VideoFrameWatermarker makes from the VideoFrameRenderer into each decoded frame, or hands
// each stored frame (or the part the overlay covers) to the watermarker, which blends the overlay into it,
// wired as MainPanel::WatermarkVideo wires them. The memory check
// (media_video_memcheck) runs these under valgrind, where a write past a frame buffer of FFmpeg's is seen.
#include "shell/VideoFrameWatermarker.h"

#include "support/TestClip.h"

#include "canvas/VideoFrameRenderer.h"
#include "media/KwVideoTranscoder.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QTransform>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A red square in the top-left quarter of the upright picture.
KwLayerRef RedSquare(QSize upright)
{
    KwLayerRef layer = KwLayer::Create();
    layer->SetFrame(QRectF(0, 0, upright.width() / 2.0, upright.height() / 2.0));
    layer->SetBackgroundColor(Qt::red);
    return layer;
}

// Exports the clip with the red square over every frame, as the main page does (composed: the overlay
// composed into the decoded frames by the re-encoder; else drawn into their parts by the watermarker); the
// first output frame upright, or a null picture when the export failed.
QImage ExportWithRedSquare(const QString& source, const QString& output, bool composed, int* frames)
{
    std::unique_ptr<VideoFrameRenderer> renderer;
    std::unique_ptr<VideoFrameWatermarker> watermarker;
    KwVideoTranscoder::Options options;
    options.sourcePath = source;
    options.outputPath = output;
    options.begin = [&](QSize upright, QSize*, QString*) {
        std::vector<VideoFrameLayer> layers;
        layers.push_back({RedSquare(upright), {}});
        renderer = std::make_unique<VideoFrameRenderer>(std::move(layers), false);
        watermarker = std::make_unique<VideoFrameWatermarker>(*renderer);
        return true;
    };
    VideoFrameWatermarker::Connect(&options, watermarker);
    if (!composed) options.overlay = nullptr;
    // The frames handed to be drawn into are counted.
    options.frame = [&, draw = options.frame](QImage& pixels, QPoint origin, int rotation, QString* error) {
        ++*frames;
        return draw(pixels, origin, rotation, error);
    };
    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
    if (result.outcome != KwVideoTranscoder::Outcome::Success) return QImage();
    TestClipInfo info;
    if (!ReadTestClip(output, &info) || info.frames.empty()) return QImage();
    return UprightFrame(info.frames.front(), info.rotation);
}

} // namespace

TEST(VideoFrameWatermarkerTest, ShortClipsTurnedAndNotGetTheOverlayUprightOnEveryFrame)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case
    {
        const char* name;
        int width, height;
        bool turned;
    };
    // Odd sizes: the part the overlay covers ends inside a row of the decoder's frame.
    for (const Case& c : {Case{"plain.mp4", 67, 43, false}, Case{"portrait.mov", 67, 43, true}}) {
        TestClipOptions clip;
        clip.width = c.width;
        clip.height = c.height;
        clip.frames = 6;
        if (c.turned)
            clip.transform[0] = 0, clip.transform[1] = 1, clip.transform[2] = -1, clip.transform[3] = 0;
        const QString source = folder.filePath(c.name);
        std::string error;
        ASSERT_TRUE(MakeTestClip(source, clip, &error)) << error;
        for (const bool composed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (composed ? " composed" : " drawn"));
            int frames = 0;
            const QImage first =
                ExportWithRedSquare(source, folder.filePath(QString("out-") + c.name), composed, &frames);
            ASSERT_FALSE(first.isNull());
            EXPECT_EQ(frames, composed ? 0 : 6); // composed frames are never handed to be drawn into
            // Red in the top-left quarter of the upright picture, not in the bottom-right one.
            const QRgb inside = first.pixel(first.width() / 8, first.height() / 8);
            const QRgb outside = first.pixel(first.width() * 7 / 8, first.height() * 7 / 8);
            EXPECT_GT(qRed(inside), 180);
            EXPECT_LT(qGreen(inside), 90);
            EXPECT_FALSE(qRed(outside) > 180 && qGreen(outside) < 90);
        }
    }
}
