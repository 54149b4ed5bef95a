#include "redaction/DlibFaceLandmarker.h"
#include "redaction/RedactionRenderer.h"
#include "redaction/RedactionWatermark.h"
#include "redaction/VisionFaceDetector.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include <sys/stat.h>

namespace {

QImage FacePhoto()
{
    return QImage(QStringLiteral(TESSARO_REDACTION_FIXTURES "/face.jpg"));
}

// A picture without a face: a gradient with a few shapes.
QImage NoFacePhoto()
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(90, 140, 220));
    sky.setColorAt(1, QColor(230, 220, 200));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(60, 120, 50));
    p.drawEllipse(QRectF(-40, 160, 400, 160));
    p.setBrush(QColor(250, 220, 80));
    p.drawEllipse(QRectF(240, 30, 40, 40));
    p.end();
    return image;
}

} // namespace

// The real detector with the model of libdlib-data, once for the whole test (reading it takes seconds).
TEST(DlibFaceLandmarkerTest, FindsTheFaceAndTheEyeBarCoversBothEyes)
{
    VisionFaceDetector::InstallLandmarker(nullptr);
    const QImage photo = FacePhoto();
    ASSERT_FALSE(photo.isNull());
    const FaceScanResult found = VisionFaceDetector::DetectFacesSync(photo);
    ASSERT_EQ(found.Count(), 1);
    const DetectedFaceRegion& face = found.faces[0];
    EXPECT_NEAR(face.eyeAngleRadians(), 0, 0.15);
    EXPECT_GT(face.eyeDistancePercent(), 0.12);
    EXPECT_LT(face.eyeDistancePercent(), 0.25);

    // A solid red eye bar drawn over the photo hides both eyes (centres read off the picture) and not
    // the mouth.
    QImage covered = photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    RedactionWatermark cover;
    cover.autoCoverFaces = true;
    cover.detectedFaces = found.faces;
    cover.red = 1;
    QPainter painter(&covered);
    ASSERT_TRUE(RedactionRenderer::Render(&painter, covered.size(), cover, photo));
    painter.end();
    for (const QPoint eye : {QPoint(102, 100), QPoint(148, 101), QPoint(96, 101), QPoint(155, 104)})
        EXPECT_EQ(covered.pixel(eye), qRgb(255, 0, 0)) << eye.x() << "," << eye.y();
    EXPECT_NE(covered.pixel(122, 146), qRgb(255, 0, 0));

    // No face: 0, not a failure; the same through the asynchronous path's steps.
    EXPECT_EQ(VisionFaceDetector::DetectFacesSync(NoFacePhoto()).Count(), 0);
}

TEST(DlibFaceLandmarkerTest, MissingOrBadModelFailsTheScan)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString junk = dir.filePath(QStringLiteral("junk.dat"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x7f'));
    file.close();
    const QString pipe = dir.filePath(QStringLiteral("pipe.dat"));
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);

    for (const QString& path : {dir.filePath(QStringLiteral("missing.dat")), junk, pipe, dir.path()}) {
        auto landmarker = std::make_shared<DlibFaceLandmarker>(path);
        VisionFaceDetector::InstallLandmarker(landmarker);
        const FaceScanResult result = VisionFaceDetector::DetectFacesSync(FacePhoto());
        EXPECT_TRUE(result.failed) << path.toStdString();
        EXPECT_EQ(result.Count(), -2);
        EXPECT_FALSE(landmarker->LoadModel());
    }
    VisionFaceDetector::InstallLandmarker(nullptr);
}
