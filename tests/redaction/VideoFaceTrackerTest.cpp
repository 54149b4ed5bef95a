#include "redaction/VideoFaceTracker.h"
#include "redaction/FaceLandmarker.h"

#include "support/FaceClips.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include <atomic>
#include <functional>

namespace {

// Finds the face it is told to (fractions of the picture it is shown), or none, or fails.
class SteeredLandmarker : public FaceLandmarker
{
public:
    FaceLandmarkResult Detect(const QImage&) override
    {
        ++requests;
        FaceLandmarkResult result;
        result.failed = fail;
        if (!fail && face) result.faces.push_back(FaceObservation{*face, {}, {}});
        return result;
    }
    std::optional<QRectF> face;
    bool fail = false;
    std::atomic<int> requests{0};
};

// A real photo (three faces), moved and enlarged as a camera would: shift in pixels, zoom about the centre.
QImage Frame(const QImage& photo, QPointF shift = {}, double zoom = 1)
{
    QImage frame(640, 480, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(QPointF(320, 240) + shift);
    painter.scale(zoom, zoom);
    painter.translate(-320, -240);
    painter.drawImage(QRectF(0, 0, 640, 480), photo);
    return frame;
}

class VideoFaceTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        photo = QImage(DlibFacePhoto("2008_002506.jpg"));
        other = QImage(DlibFacePhoto("2008_001322.jpg"));
        ASSERT_FALSE(photo.isNull()) << "the face samples of dlib's documentation are missing";
        ASSERT_FALSE(other.isNull());
        VisionFaceDetector::InstallLandmarker(finder);
    }
    void TearDown() override { VisionFaceDetector::InstallLandmarker(nullptr); }

    QImage photo, other;
    std::shared_ptr<SteeredLandmarker> finder = std::make_shared<SteeredLandmarker>();
};

} // namespace

// A face found once follows the picture beneath it (here a pan, then a zoom) in the frames between scans.
TEST_F(VideoFaceTrackerTest, AFaceFoundOnceMovesWithThePicture)
{
    VideoFaceTracker::Cadence rare;
    rare.wholeScanFrames = rare.quickScanFrames = rare.minWholeScanGap = 1000;
    rare.newViewFraction = 1;
    rare.zoomChange = 100;
    VideoFaceTracker tracker(rare);
    // The middle friend's face: 120 x 150 pixels round (275, 160).
    finder->face = QRectF(215 / 640.0, 85 / 480.0, 120 / 640.0, 150 / 480.0);
    ASSERT_EQ(tracker.Next(Frame(photo)).Count(), 1);
    finder->face.reset();
    const int requests = finder->requests;
    FaceScanResult faces;
    for (int n = 1; n <= 10; ++n) faces = tracker.Next(Frame(photo, QPointF(-3 * n, 2 * n)));
    EXPECT_EQ(finder->requests, requests); // followed, not scanned
    ASSERT_EQ(faces.Count(), 1);
    EXPECT_NEAR(faces.faces[0].faceCenterX() * 640, 275 - 30, 1.5);
    EXPECT_NEAR(faces.faces[0].faceCenterY() * 480, 160 + 20, 1.5);
    for (int n = 1; n <= 10; ++n) faces = tracker.Next(Frame(photo, QPointF(-30, 20), 1 + 0.02 * n));
    ASSERT_EQ(faces.Count(), 1);
    // Enlarged 1.2 times about the frame's middle.
    EXPECT_NEAR(faces.faces[0].faceCenterX() * 640, 320 + 1.2 * (275 - 320) - 30, 2.5);
    EXPECT_NEAR(faces.faces[0].faceCenterY() * 480, 240 + 1.2 * (160 - 240) + 20, 2.5);
    EXPECT_NEAR(faces.faces[0].faceWidthPercent() * 640, 1.2 * 120, 4);
    EXPECT_EQ(tracker.FacesFound(), 1);
}

// Scans that miss a face do not take its cover away at once: it goes when two whole scans in a row have
// missed it, or at once when the shot changes and the new shot's first scan does not find it.
TEST_F(VideoFaceTrackerTest, AFaceStaysUntilTwoWholeScansMissItOrTheShotChanges)
{
    VideoFaceTracker::Cadence cadence;
    cadence.wholeScanFrames = 10;
    cadence.quickScanFrames = 3;
    VideoFaceTracker tracker(cadence);
    finder->face = QRectF(0.3, 0.2, 0.2, 0.3);
    std::vector<int64_t> counts;
    for (int n = 0; n < 25; ++n) {
        counts.push_back(tracker.Next(Frame(photo)).Count());
        finder->face.reset(); // found in the first frame only
    }
    // Whole scans at 0, 10 and 20: the second miss is at frame 20.
    for (int n = 0; n < 25; ++n) EXPECT_EQ(counts[size_t(n)], n < 20 ? 1 : 0) << "frame " << n;
    EXPECT_EQ(tracker.GetCounts().wholeScans, 3);

    VideoFaceTracker cut(cadence);
    finder->face = QRectF(0.3, 0.2, 0.2, 0.3);
    EXPECT_EQ(cut.Next(Frame(photo)).Count(), 1);
    finder->face.reset();
    EXPECT_EQ(cut.Next(Frame(photo)).Count(), 1);
    EXPECT_EQ(cut.Next(Frame(other)).Count(), 0);
    EXPECT_EQ(cut.GetCounts().cuts, 1);
    EXPECT_EQ(cut.GetCounts().wholeScans, 2);
}

// A scan that cannot run fails the frame: it must not go out uncovered.
TEST_F(VideoFaceTrackerTest, AScanThatCannotRunFailsTheFrame)
{
    VideoFaceTracker tracker;
    finder->fail = true;
    EXPECT_TRUE(tracker.Next(Frame(photo)).failed);
    EXPECT_TRUE(tracker.Next(QImage()).failed);
}
