// Video frames: the integer blend, the overlay drawn once per frame size, direct drawing when a
// watermark needs the frame, and covers refreshed from every frame.
#include "canvas/VideoFrameRenderer.h"

#include "model/Watermark.h"
#include "platform/KwLayer.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A frame in the decoder's layout: premultiplied BGRA over memory with a row length of its own.
struct Frame
{
    Frame(int width, int height, QRgb fill, int padding = 16)
        : stride(width * 4 + padding), memory(size_t(stride) * height, 0xEE),
          image(memory.data(), width, height, stride, QImage::Format_ARGB32_Premultiplied)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = fill;
    }
    int stride;
    std::vector<uchar> memory;
    QImage image;
};

QImage Pixel(QRgb premultiplied)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    reinterpret_cast<QRgb*>(image.scanLine(0))[0] = premultiplied;
    return image;
}

TEST(VideoFrameRenderer, BlendTable)
{
    struct Case
    {
        QRgb overlay, frame, result;
    };
    const Case cases[] = {
        {qRgba(128, 128, 128, 128), qRgba(0, 0, 0, 255), qRgba(128, 128, 128, 255)},
        {qRgba(0, 0, 0, 0), qRgba(10, 20, 30, 255), qRgba(10, 20, 30, 255)}, // transparent: untouched
        {qRgba(0, 0, 0, 0), qRgba(10, 20, 30, 40), qRgba(10, 20, 30, 40)},
        {qRgba(200, 100, 50, 255), qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 255)}, // opaque: replaces
        {qRgba(64, 0, 32, 128), qRgba(200, 100, 50, 255), qRgba(64 + 100, 50, 32 + 25, 255)},
        {qRgba(10, 10, 10, 10), qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 255)},
        {qRgba(50, 50, 50, 100), qRgba(0, 0, 0, 0), qRgba(50, 50, 50, 100)},
    };
    for (const Case& c : cases) {
        QImage frame = Pixel(c.frame);
        ASSERT_TRUE(VideoFrameRenderer::BlendOverlay(frame, Pixel(c.overlay)));
        EXPECT_EQ(reinterpret_cast<const QRgb*>(frame.constScanLine(0))[0], c.result)
            << std::hex << c.overlay << " over " << c.frame;
    }
    // The alpha is byte 3 of each pixel in memory, as the decoder's BGRA frames have it.
    QImage frame = Pixel(qRgba(0, 0, 0, 255));
    VideoFrameRenderer::BlendOverlay(frame, Pixel(qRgba(128, 64, 32, 128)));
    const uchar* bytes = frame.constScanLine(0);
    EXPECT_EQ(bytes[0], 32);
    EXPECT_EQ(bytes[2], 128);
    EXPECT_EQ(bytes[3], 255);

    QImage small = Pixel(0);
    QImage other(2, 1, QImage::Format_ARGB32_Premultiplied);
    EXPECT_FALSE(VideoFrameRenderer::BlendOverlay(small, other)); // sizes differ: left as it is
}

TEST(VideoFrameRenderer, DirectDrawingWhenAWatermarkNeedsTheFrame)
{
    auto record = [](int type, int blend = 0, int placement = 0, int fill = 0) {
        Watermark w;
        w.type = type;
        w.blendMode = blend;
        w.coverPlacement = placement;
        w.coverFillMode = fill;
        return w;
    };
    struct Case
    {
        Watermark record;
        bool direct;
    };
    const Case cases[] = {
        {record(Watermark::TYPE_TEXT), false},
        {record(Watermark::TYPE_GRAPHIC, 4), false},
        {record(Watermark::TYPE_GRAPHIC, 2), true},
        {record(Watermark::TYPE_CROP), true},
        {record(Watermark::TYPE_FILTER), true},
        {record(Watermark::TYPE_COVER), false},          // a solid hand-placed cover
        {record(Watermark::TYPE_COVER, 0, 0, 3), false}, // sunglasses by hand
        {record(Watermark::TYPE_COVER, 0, 1), true},     // on the faces of each frame
        {record(Watermark::TYPE_COVER, 0, 0, 1), true},  // blur
        {record(Watermark::TYPE_COVER, 0, 0, 2), true},  // pixelate
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoFrameRenderer::NeedsDirectDrawing({c.record}), c.direct) << c.record.type;
    EXPECT_FALSE(VideoFrameRenderer::NeedsDirectDrawing({}));
}

// A layer that counts how often it is drawn: a half-transparent red square at (2, 2).
class CountingLayer : public KwLayer
{
public:
    void Draw(QPainter& painter) const override
    {
        ++draws;
        painter.fillRect(GetBounds(), QColor(255, 0, 0, 128));
    }
    mutable int draws = 0;
};

std::shared_ptr<CountingLayer> Square()
{
    auto layer = std::make_shared<CountingLayer>();
    layer->SetFrame(QRectF(2, 2, 4, 4));
    return layer;
}

TEST(VideoFrameRenderer, OverlayDrawnOncePerFrameSize)
{
    auto layer = Square();
    VideoFrameRenderer renderer({{layer, {}}}, false);
    QImage first;
    for (int i = 0; i < 3; ++i) {
        Frame frame(8, 8, qRgba(0, 0, 255, 255));
        renderer.WatermarkFrame(frame.image);
        if (i == 0) first = frame.image.copy();
        EXPECT_EQ(frame.image, first) << i;   // the same watermark pixels every frame
        EXPECT_EQ(frame.memory.back(), 0xEE); // the padding past each row is left alone
    }
    EXPECT_EQ(layer->draws, 1);
    EXPECT_EQ(renderer.GetLayerDrawCount(), 1);
    EXPECT_EQ(first.pixel(3, 3), qRgb(128, 0, 127));
    EXPECT_EQ(first.pixel(0, 0), qRgb(0, 0, 255));

    Frame larger(10, 6, qRgba(0, 0, 0, 255)); // a new size: a new overlay
    renderer.WatermarkFrame(larger.image);
    EXPECT_EQ(layer->draws, 2);
    EXPECT_EQ(renderer.GetOverlay().size(), QSize(10, 6));
    EXPECT_EQ(larger.image.pixel(3, 3), qRgb(128, 0, 0));

    QImage empty; // nothing to draw on: nothing happens
    renderer.WatermarkFrame(empty);
    EXPECT_EQ(renderer.GetOverlay().size(), QSize(10, 6));
}

TEST(VideoFrameRenderer, DirectDrawingRefreshesCoversFromEveryFrame)
{
    auto layer = Square();
    std::vector<QRgb> seen;
    VideoFrameLayer cover{layer, [&seen](const QImage& frame) { seen.push_back(frame.pixel(3, 3)); }};
    VideoFrameRenderer renderer({cover}, true);
    const QRgb colours[] = {qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    for (QRgb colour : colours) {
        Frame frame(8, 8, colour | 0xff000000);
        renderer.WatermarkFrame(frame.image);
        EXPECT_NE(frame.image.pixel(3, 3), colour); // drawn over
    }
    EXPECT_EQ(layer->draws, 3);
    EXPECT_TRUE(renderer.GetOverlay().isNull());
    // Each cover saw its own frame, not a picture from before the export.
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[i], colours[i]);
}

} // namespace
