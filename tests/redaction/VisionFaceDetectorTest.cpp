#include "redaction/VisionFaceDetector.h"
#include "redaction/FaceLandmarker.h"

#include "core/KwAsyncQueue.h"
#include "imaging/KwImage.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace {

// Answers the programmed results in turn (no faces once they run out) and keeps the pictures it was
// asked about.
class FakeLandmarker : public FaceLandmarker
{
public:
    FaceLandmarkResult Detect(const QImage& picture) override
    {
        std::lock_guard<std::mutex> guard(lock);
        pictures.push_back(picture);
        if (results.empty()) return FaceLandmarkResult();
        FaceLandmarkResult r = results.front();
        results.pop_front();
        return r;
    }

    std::mutex lock;
    std::deque<FaceLandmarkResult> results;
    std::vector<QImage> pictures;
};

FaceLandmarkResult Faces(std::vector<FaceObservation> faces)
{
    FaceLandmarkResult r;
    r.faces = std::move(faces);
    return r;
}

FaceLandmarkResult Failure()
{
    FaceLandmarkResult r;
    r.failed = true;
    r.error = QStringLiteral("model missing");
    return r;
}

// A square eye region of four points around a centre.
std::vector<QPointF> Eye(double x, double y)
{
    const double d = 0.005;
    return {{x - d, y}, {x + d, y}, {x, y - d}, {x, y + d}};
}

class VisionFaceDetectorTest : public ::testing::Test
{
protected:
    void SetUp() override { VisionFaceDetector::InstallLandmarker(fake); }
    void TearDown() override { VisionFaceDetector::InstallLandmarker(nullptr); }

    FaceScanResult Scan(const FaceObservation& face)
    {
        fake->results.push_back(Faces({face}));
        return VisionFaceDetector::DetectFacesSync(QImage(100, 100, QImage::Format_RGB32));
    }

    std::shared_ptr<FakeLandmarker> fake = std::make_shared<FakeLandmarker>();
};

} // namespace

TEST_F(VisionFaceDetectorTest, AnalysisCopyIsAtMost960PixelsLong)
{
    struct Case
    {
        int w, h, wantW, wantH;
    };
    for (const Case& c : {Case{4000, 3000, 960, 720},
                          {6000, 1, 960, 1},
                          {640, 480, 640, 480},
                          {1, 6000, 1, 960},
                          {1921, 10, 960, 5},
                          {960, 960, 960, 960}}) {
        QImage bitmap(c.w, c.h, QImage::Format_RGB32);
        bitmap.fill(Qt::gray);
        const QImage copy = VisionFaceDetector::VisionImage(bitmap, 960, false);
        EXPECT_EQ(copy.size(), QSize(c.wantW, c.wantH)) << c.w << "x" << c.h;
    }
    // The flipped copy is upside down.
    QImage marked(20, 10, QImage::Format_RGB32);
    marked.fill(Qt::white);
    marked.setPixel(3, 0, qRgb(255, 0, 0));
    const QImage flipped = VisionFaceDetector::VisionImage(marked, 960, true);
    EXPECT_EQ(flipped.pixel(3, 9), qRgb(255, 0, 0));
    EXPECT_EQ(flipped.pixel(3, 0), qRgb(255, 255, 255));
}

TEST_F(VisionFaceDetectorTest, OrientationsMapToFileOrientationNumbers)
{
    const int expected[8] = {1, 3, 8, 6, 2, 4, 5, 7};
    for (int o = 0; o < 8; ++o) EXPECT_EQ(VisionFaceDetector::OrientationNumber(o), expected[o]) << o;
    EXPECT_EQ(VisionFaceDetector::OrientationNumber(8), 1);
    EXPECT_EQ(VisionFaceDetector::OrientationNumber(-1), 1);
}

TEST_F(VisionFaceDetectorTest, ImageIsAnalysedUprightAndAnsweredOnTheMainThread)
{
    // A 40 x 20 bitmap shown turned left: upright it is 20 x 40.
    QImage pixels(40, 20, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    pixels.setPixel(0, 0, qRgb(255, 0, 0));
    const KwImage image(pixels, 1, KwImage::Left);
    fake->results.push_back(Faces({FaceObservation{QRectF(0.1, 0.2, 0.3, 0.4), {}, {}}}));

    std::atomic<bool> done{false};
    FaceScanResult answer;
    bool onMainThread = false;
    VisionFaceDetector::DetectFaces(image, [&](const FaceScanResult& r) {
        answer = r;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        done = true;
    });
    _KwAsyncYieldWhile([&] { return !done.load(); });
    ASSERT_TRUE(done);
    EXPECT_TRUE(onMainThread);
    ASSERT_EQ(fake->pictures.size(), 1u);
    const QImage seen = fake->pictures[0].convertToFormat(QImage::Format_RGB32);
    const QImage upright = image.GetUprightQImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(seen.size(), QSize(20, 40));
    EXPECT_EQ(seen, upright);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_NEAR(answer.faces[0].faceCenterX(), 0.25, 1e-9);
    EXPECT_NEAR(answer.faces[0].faceCenterY(), 0.4, 1e-9);

    // A null image answers at once, on the calling thread, with no faces.
    bool called = false;
    VisionFaceDetector::DetectFaces(KwImage(), [&](const FaceScanResult& r) {
        called = true;
        EXPECT_EQ(r.Count(), 0);
    });
    EXPECT_TRUE(called);
}

TEST_F(VisionFaceDetectorTest, FaceWithoutEyesGetsEstimatedEyes)
{
    // Box from (0.2, 0.1), 0.4 wide and 0.5 high, top-left origin.
    const FaceScanResult r = Scan(FaceObservation{QRectF(0.2, 0.1, 0.4, 0.5), {}, Eye(0.5, 0.3)});
    ASSERT_EQ(r.Count(), 1);
    const DetectedFaceRegion& f = r.faces[0];
    EXPECT_NEAR(f.faceCenterX(), 0.4, 1e-9);
    EXPECT_NEAR(f.faceCenterY(), 0.35, 1e-9);
    EXPECT_NEAR(f.faceWidthPercent(), 0.4, 1e-9);
    EXPECT_NEAR(f.faceHeightPercent(), 0.5, 1e-9);
    EXPECT_NEAR(f.eyeMidX(), 0.4, 1e-9);
    EXPECT_NEAR(f.eyeMidY(), 0.1 + 0.35 * 0.5, 1e-9); // 35 % of the box below its top
    EXPECT_NEAR(f.eyeDistancePercent(), 0.38 * 0.4, 1e-9);
    EXPECT_EQ(f.eyeAngleRadians(), 0);
}

TEST_F(VisionFaceDetectorTest, MeasuredEyesGiveMidpointDistanceAndAngle)
{
    const QRectF box(0.2, 0.1, 0.4, 0.5);
    // The right-hand eye sits lower: a positive angle, y downward.
    const FaceScanResult tilted = Scan(FaceObservation{box, Eye(0.3, 0.3), Eye(0.5, 0.4)});
    ASSERT_EQ(tilted.Count(), 1);
    EXPECT_NEAR(tilted.faces[0].eyeMidX(), 0.4, 1e-9);
    EXPECT_NEAR(tilted.faces[0].eyeMidY(), 0.35, 1e-9);
    EXPECT_NEAR(tilted.faces[0].eyeDistancePercent(), std::hypot(0.2, 0.1), 1e-9);
    EXPECT_NEAR(tilted.faces[0].eyeAngleRadians(), std::atan2(0.1, 0.2), 1e-9);

    // Regions that arrive swapped give the same angle.
    const FaceScanResult swapped = Scan(FaceObservation{box, Eye(0.5, 0.4), Eye(0.3, 0.3)});
    EXPECT_NEAR(swapped.faces[0].eyeAngleRadians(), std::atan2(0.1, 0.2), 1e-9);
    EXPECT_NEAR(swapped.faces[0].eyeMidY(), 0.35, 1e-9);

    // Eyes 0.01 apart stay 0.01 apart (the small faces of a group photo); 0.001 apart are taken as 0.002.
    const FaceScanResult close = Scan(FaceObservation{box, Eye(0.4, 0.3), Eye(0.41, 0.3)});
    EXPECT_NEAR(close.faces[0].eyeDistancePercent(), 0.01, 1e-12);
    const FaceScanResult closer = Scan(FaceObservation{box, Eye(0.4, 0.3), Eye(0.401, 0.3)});
    EXPECT_NEAR(closer.faces[0].eyeDistancePercent(), 0.002, 1e-12);
}

TEST_F(VisionFaceDetectorTest, BoxSizesAndCentresAreClamped)
{
    const FaceScanResult wide = Scan(FaceObservation{QRectF(-0.3, 0.2, 1.6, 0.3), {}, {}});
    EXPECT_EQ(wide.faces[0].faceWidthPercent(), 1);
    EXPECT_NEAR(wide.faces[0].faceCenterX(), 0.5, 1e-9);
    const FaceScanResult small = Scan(FaceObservation{QRectF(0.9, 0.99, 0.002, 0.01), {}, {}});
    EXPECT_EQ(small.faces[0].faceWidthPercent(), 0.005);
    EXPECT_NEAR(small.faces[0].faceHeightPercent(), 0.01, 1e-12);
    const FaceScanResult outside = Scan(FaceObservation{QRectF(1.2, -0.6, 0.2, 0.2), {}, {}});
    EXPECT_EQ(outside.faces[0].faceCenterX(), 1);
    EXPECT_EQ(outside.faces[0].faceCenterY(), 0);
    EXPECT_EQ(outside.faces[0].eyeMidY(), 0);
}

TEST_F(VisionFaceDetectorTest, FlippedPassFindsFacesAndMapsThemBack)
{
    fake->results.push_back(Faces({}));
    fake->results.push_back(
        Faces({FaceObservation{QRectF(0.4, 0.2, 0.2, 0.2), Eye(0.45, 0.25), Eye(0.55, 0.27)}}));
    QImage bitmap(50, 40, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    bitmap.setPixel(10, 0, qRgb(0, 0, 255));
    const FaceScanResult r = VisionFaceDetector::DetectFacesSync(bitmap);
    ASSERT_EQ(r.Count(), 1);
    const DetectedFaceRegion& f = r.faces[0];
    EXPECT_NEAR(f.faceCenterY(), 0.7, 1e-9); // found at 0.3 upside down
    EXPECT_NEAR(f.faceCenterX(), 0.5, 1e-9);
    EXPECT_NEAR(f.eyeMidY(), 1 - 0.26, 1e-9);
    EXPECT_NEAR(f.eyeAngleRadians(), -std::atan2(0.02, 0.1), 1e-9);
    EXPECT_NEAR(f.eyeDistancePercent(), std::hypot(0.1, 0.02), 1e-9);
    // The second pass saw the picture upside down.
    ASSERT_EQ(fake->pictures.size(), 2u);
    EXPECT_EQ(fake->pictures[1].pixel(10, 39), qRgb(0, 0, 255));

    // No face in either pass: no faces, not a failure.
    fake->pictures.clear();
    EXPECT_EQ(VisionFaceDetector::DetectFacesSync(bitmap).Count(), 0);
    EXPECT_EQ(fake->pictures.size(), 2u);
}

TEST_F(VisionFaceDetectorTest, FailedRequestIsAFailedScanNeverNoFaces)
{
    const QImage bitmap(30, 30, QImage::Format_RGB32);
    fake->results.push_back(Failure());
    const FaceScanResult first = VisionFaceDetector::DetectFacesSync(bitmap);
    EXPECT_TRUE(first.failed);
    EXPECT_EQ(first.Count(), -2);
    EXPECT_EQ(fake->pictures.size(), 1u); // no second pass after a failure

    fake->results.push_back(Faces({}));
    fake->results.push_back(Failure());
    EXPECT_EQ(VisionFaceDetector::DetectFacesSync(bitmap).Count(), -2);
}

namespace {

// A landmark finder whose first request waits until the test lets it go.
class HeldLandmarker : public FakeLandmarker
{
public:
    FaceLandmarkResult Detect(const QImage& picture) override
    {
        if (!held.exchange(true)) {
            std::unique_lock<std::mutex> guard(gate);
            released.wait(guard, [this] { return go; });
        }
        return FakeLandmarker::Detect(picture);
    }
    // Wakes the held request under the lock: the scan holds the last reference and may delete the finder as
    // soon as the request returns, so nothing of it may be touched after the lock is given up.
    void Release()
    {
        std::lock_guard<std::mutex> guard(gate);
        go = true;
        released.notify_all();
    }
    std::atomic<bool> held{false};
    std::mutex gate;
    std::condition_variable released;
    bool go = false;
};

} // namespace

// The finder is a service of the start-up log; a scan keeps the finder it started with to its end, alive
// and for both passes, while another is installed meanwhile.
TEST_F(VisionFaceDetectorTest, AScanKeepsItsFinderWhenAnotherIsInstalled)
{
    EXPECT_FALSE(gFaceLandmarkerSource.IsDefault());
    auto first = std::make_shared<HeldLandmarker>();
    std::weak_ptr<HeldLandmarker> firstAlive = first;
    first->results.push_back(Faces({}));
    first->results.push_back(
        Faces({FaceObservation{QRectF(0.4, 0.2, 0.2, 0.2), Eye(0.45, 0.25), Eye(0.55, 0.27)}}));
    VisionFaceDetector::InstallLandmarker(first);

    std::optional<FaceScanResult> result;
    QImage bitmap(50, 40, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    VisionFaceDetector::DetectFaces(bitmap, [&](const FaceScanResult& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->held.load(); }, 20000));

    // Another finder (one that fails every request) replaces it while the scan runs.
    HeldLandmarker* const running = first.get();
    first.reset();
    fake->results.push_back(Failure());
    fake->results.push_back(Failure());
    VisionFaceDetector::InstallLandmarker(fake);
    EXPECT_FALSE(firstAlive.expired());
    running->Release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    EXPECT_FALSE(result->failed);
    EXPECT_EQ(result->Count(), 1);
    EXPECT_TRUE(fake->pictures.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstAlive.expired(); }, 20000));

    VisionFaceDetector::InstallLandmarker(nullptr);
    EXPECT_TRUE(gFaceLandmarkerSource.IsDefault());
}
