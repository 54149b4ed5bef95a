// The cover layer: its picture on the canvas and for an export, the face cache and the hit test.
#include "canvas/CensorWatermarkLayer.h"
#include "canvas/CanvasLayerKinds.h"

#include "canvas/CanvasShownPhoto.h"

#include "redaction/FaceLandmarker.h"
#include "redaction/VisionFaceDetector.h"
#include "support/StoreTestFixture.h"

#include <QtCore/QCoreApplication>

#include <QtCore/QElapsedTimer>

#include <atomic>

namespace {

// Finds one face with both eyes in every picture, counting the requests.
class OneFaceLandmarker : public FaceLandmarker
{
public:
    FaceLandmarkResult Detect(const QImage&) override
    {
        ++requests;
        FaceLandmarkResult result;
        FaceObservation face;
        face.box = QRectF(0.3, 0.2, 0.4, 0.5);
        face.leftEye = {{0.39, 0.35}, {0.41, 0.35}, {0.40, 0.34}, {0.40, 0.36}};
        face.rightEye = {{0.59, 0.35}, {0.61, 0.35}, {0.60, 0.34}, {0.60, 0.36}};
        result.faces.push_back(face);
        return result;
    }
    std::atomic<int> requests{0};
};

// Turns the event loop while the condition holds, at most 5 s.
template <class Condition>
void TurnWhile(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (condition() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class CensorLayerTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        VisionFaceDetector::InstallLandmarker(landmarker);
        CensorWatermarkLayer::ClearFaceDetectionCache();
    }
    void TearDown() override
    {
        gFacesDetectedHandler = nullptr;
        CensorWatermarkLayer::ClearFaceDetectionCache();
        VisionFaceDetector::InstallLandmarker(nullptr);
        StoreTest::TearDown();
    }
    Watermark* NewCover(float x, float y, float w, float h)
    {
        Watermark* record = store->NewWatermark(Watermark::TYPE_COVER);
        record->selected = true;
        record->x = x;
        record->y = y;
        record->coverWidth = w;
        record->coverHeight = h;
        record->coverShape = 1;
        record->coverFillMode = 0;
        record->coverPlacement = 0;
        record->opacity = 1;
        record->colorR = 1;
        record->colorG = 0;
        record->colorB = 0;
        record->imageScale = 1;
        record->angle = 0;
        return record;
    }
    static QImage Grey(int w, int h)
    {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(128, 128, 128));
        return image;
    }

    std::shared_ptr<OneFaceLandmarker> landmarker = std::make_shared<OneFaceLandmarker>();
};

} // namespace

TEST_F(CensorLayerTest, InitGivesAZeroScaleOne)
{
    Watermark* record = NewCover(0.1f, 0.1f, 0.2f, 0.2f);
    record->imageScale = 0;
    CensorWatermarkLayer layer(record->id);
    EXPECT_FLOAT_EQ(record->imageScale, 1);
}

TEST_F(CensorLayerTest, CanvasPictureCoversTheRegionOverTheWholeImage)
{
    Watermark* record = NewCover(0.5f, 0.25f, 0.25f, 0.5f);
    CensorWatermarkLayer layer(record->id);
    layer.Update(QSizeF(200, 100), Grey(200, 100), 1);
    EXPECT_EQ(layer.GetBounds(), QRectF(0, 0, 200, 100));
    const QImage picture = layer.GetContents();
    ASSERT_EQ(picture.size(), QSize(200, 100));
    EXPECT_EQ(picture.pixelColor(125, 50), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(90, 50).alpha(), 0);
    EXPECT_EQ(picture.pixelColor(125, 10).alpha(), 0);

    // A missing record leaves the picture as it was; an empty size clears it.
    layer.Update(QSizeF(0, 100), Grey(200, 100), 1);
    EXPECT_TRUE(layer.GetContents().isNull());
}

TEST_F(CensorLayerTest, ExportPictureIsDrawnOverTheGivenPixels)
{
    Watermark* record = NewCover(0, 0, 0.5f, 0.5f);
    Watermark copy = *record;
    CensorWatermarkLayer layer(record->id);
    layer.UpdateForSourceImage(QImage(), &copy);
    layer.UpdateForSourceImage(QImage(0, 0, QImage::Format_ARGB32), &copy);
    EXPECT_TRUE(layer.GetContents().isNull());
    layer.UpdateForSourceImage(Grey(80, 60), &copy);
    EXPECT_EQ(layer.GetBounds(), QRectF(0, 0, 80, 60));
    EXPECT_EQ(layer.GetContents().pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_EQ(landmarker->requests.load(), 0);

    // Automatic covers scan the pixels on the calling thread and leave the canvas's cache alone.
    copy.coverPlacement = 2;
    layer.UpdateForSourceImage(Grey(100, 100), &copy);
    EXPECT_EQ(landmarker->requests.load(), 1);
    EXPECT_EQ(layer.GetContents().pixelColor(50, 40), QColor(255, 0, 0));
    EXPECT_EQ(CensorWatermarkLayer::CachedFaces(0), nullptr);
    EXPECT_FALSE(CensorWatermarkLayer::IsDetectingFaces());
}

TEST_F(CensorLayerTest, FacesAreFoundOncePerShownPhoto)
{
    Watermark* record = NewCover(0, 0, 0.1f, 0.1f);
    record->coverPlacement = 2;
    static int detected;
    detected = 0;
    gFacesDetectedHandler = [] { ++detected; };
    const quint64 generation = CanvasShownPhoto_Set(Grey(100, 100));
    CensorWatermarkLayer layer(record->id);
    const QImage photo = CanvasShownPhoto_Get().picture;
    layer.Update(QSizeF(100, 100), photo, generation);
    EXPECT_TRUE(CensorWatermarkLayer::IsDetectingFaces());
    layer.Update(QSizeF(100, 100), photo, generation); // no second scan while one runs
    TurnWhile([&] { return detected == 0; });
    EXPECT_EQ(detected, 1);
    EXPECT_EQ(landmarker->requests.load(), 1);
    ASSERT_NE(CensorWatermarkLayer::CachedFaces(generation), nullptr);
    EXPECT_EQ(CensorWatermarkLayer::CachedFaces(generation)->size(), 1u);

    // The cached faces are drawn; another photo's generation does not match them.
    layer.Update(QSizeF(100, 100), CanvasShownPhoto_Get().picture, generation);
    EXPECT_EQ(layer.GetContents().pixelColor(50, 40), QColor(255, 0, 0));
    EXPECT_EQ(CensorWatermarkLayer::CachedFaces(generation + 1), nullptr);
    CanvasShownPhoto_Set(QImage());
}

TEST_F(CensorLayerTest, HitTest)
{
    Watermark* record = NewCover(0.5f, 0.5f, 0.02f, 0.2f); // 4 points wide on a 200-point image
    CensorWatermarkLayer layer(record->id);
    layer.Update(QSizeF(200, 200), QImage(), 0);
    const QPointF centre(102, 120);
    struct Case
    {
        float scale, angle;
        QPointF offset;
        bool hit;
    };
    const Case cases[] = {
        {1, 0, {12.9, 0}, true}, // narrower than 8 points: 13 points either way
        {1, 0, {13.1, 0}, false},
        {1, 0, {0, 28.9}, true}, // 40 high: half plus 9
        {1, 0, {0, 29.1}, false},
        {10, 0, {0, 88.9}, true}, // scale 10 counts as 4: 160 high
        {10, 0, {0, 89.1}, false},
        {0.1f, 0, {0, 12.9}, true}, // scale 0.1 counts as 0.15: 6 high, so 13 either way
        {0.1f, 0, {0, 13.1}, false},
        {1, 90, {28, 0}, true}, // turned a quarter: the long side lies along x
        {1, 90, {0, 28}, false},
    };
    for (const Case& c : cases) {
        record->imageScale = c.scale;
        record->angle = c.angle;
        EXPECT_EQ(layer.ContainsCanvasPoint(centre + c.offset), c.hit)
            << c.scale << " " << c.angle << " " << c.offset.x() << "," << c.offset.y();
    }
}

TEST_F(CensorLayerTest, AutomaticCoverIsHitOnItsFacesOnceKnown)
{
    Watermark* record = NewCover(0, 0, 0.2f, 0.2f);
    record->coverPlacement = 2;
    const quint64 generation = CanvasShownPhoto_Set(Grey(100, 100));
    CensorWatermarkLayer layer(record->id);
    layer.Update(QSizeF(100, 100), CanvasShownPhoto_Get().picture, generation);
    // Before the scan has finished: the stored region.
    EXPECT_TRUE(layer.ContainsCanvasPoint(QPointF(10, 10)));
    TurnWhile([] { return CensorWatermarkLayer::IsDetectingFaces(); });
    // Afterwards only the face (centre 50, 45; 43 by 54 at scale 1, plus 9).
    EXPECT_FALSE(layer.ContainsCanvasPoint(QPointF(10, 10)));
    EXPECT_TRUE(layer.ContainsCanvasPoint(QPointF(50, 45)));
    EXPECT_TRUE(layer.ContainsCanvasPoint(QPointF(50 + 21 + 8, 45)));
    EXPECT_FALSE(layer.ContainsCanvasPoint(QPointF(50 + 21 + 10, 45)));
    CanvasShownPhoto_Set(QImage());
}

// The video export redraws a cover from each frame with the record copy of its snapshot: the store's
// record may have changed since.
TEST_F(CensorLayerTest, VideoFramesRedrawCoversFromTheRecordCopy)
{
    Watermark* record = NewCover(0, 0, 0.5f, 0.5f);
    const Watermark copy = *record;
    record->colorR = 0;
    record->colorB = 1;
    auto layer = KwLayer::Make<CensorWatermarkLayer>(record->id);
    layer->UpdateForVideoFrameImage(Grey(64, 48), &copy);
    EXPECT_EQ(layer->GetBounds(), QRectF(0, 0, 64, 48));
    EXPECT_EQ(layer->GetContents().pixelColor(8, 8), QColor(255, 0, 0));
}
