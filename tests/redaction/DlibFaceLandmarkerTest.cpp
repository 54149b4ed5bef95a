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

namespace {

// A 24-megapixel group photo (6000 x 4000) composed from the test portrait: each face is placed so that
// the detector's face box is the given fraction of the long side (the portrait's box is 88 of its 240
// pixels), centred at the given point. The background is a soft gradient with some texture.
struct PlacedFace
{
    double fraction;
    QPointF centre;
};

QImage GroupPhoto(const std::vector<PlacedFace>& faces)
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient wall(0, 0, 6000, 4000);
    wall.setColorAt(0, QColor(178, 170, 160));
    wall.setColorAt(1, QColor(120, 132, 140));
    painter.fillRect(photo.rect(), wall);
    painter.setPen(QPen(QColor(100, 100, 110, 60), 6));
    for (int x = 0; x < 6000; x += 150) painter.drawLine(x, 0, x + 400, 4000);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage portrait = FacePhoto();
    for (const PlacedFace& face : faces) {
        const double side = 240 * face.fraction * 6000 / 88;
        painter.drawImage(QRectF(face.centre.x() - side / 2, face.centre.y() - side / 2, side, side),
                          portrait);
    }
    return photo;
}

} // namespace

// Faces of 1 %, 2 % and 3 % of the long side of a 24-megapixel photo are all found, each once (the small
// ones by the fine tiles, which overlap), where they are.
TEST(DlibFaceLandmarkerTest, SmallFacesOfALargePhotoAreFound)
{
    VisionFaceDetector::InstallLandmarker(nullptr);
    // The 1 % face straddles the first tiles' overlap; the others lie apart.
    const std::vector<PlacedFace> placed = {
        {0.01, QPointF(1560, 1400)}, {0.02, QPointF(3200, 2600)}, {0.03, QPointF(4800, 900)}};
    const QImage photo = GroupPhoto(placed);
    if (const QByteArray dir = qgetenv("TESSARO_FACES_PNG_DIR"); !dir.isEmpty())
        photo.scaled(1500, 1000, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(QString::fromLocal8Bit(dir) + "/group-photo.png");
    const FaceScanResult found = VisionFaceDetector::DetectFacesSync(photo);
    ASSERT_FALSE(found.failed);
    EXPECT_EQ(found.Count(), 3);
    for (const PlacedFace& face : placed) {
        const QPointF at(face.centre.x() / 6000, face.centre.y() / 4000);
        const auto near = [&](const DetectedFaceRegion& f) {
            return std::fabs(f.faceCenterX() - at.x()) < face.fraction / 2 &&
                   std::fabs(f.faceCenterY() - at.y()) < face.fraction * 1.5 / 2 &&
                   std::fabs(f.faceWidthPercent() * 6000 - face.fraction * 6000) < face.fraction * 6000 / 3;
        };
        EXPECT_EQ(std::count_if(found.faces.begin(), found.faces.end(), near), 1) << face.fraction;
    }
}
