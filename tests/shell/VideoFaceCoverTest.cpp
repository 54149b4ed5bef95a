// Covers on faces in the video export, measured from the exported frames' pixels: clips made by ffmpeg
// from the group photos of dlib's documentation, checked against the faces the photo export of the same
// picture covers. The cover is solid magenta, a colour none of the photos shows.
#include "shell/ExportActivityProvider.h"
#include "shell/MainPanel.h"
#include "shell/ShellWatermarkServices.h"

#include "support/FaceClips.h"
#include "support/StoreTestFixture.h"
#include "support/TestClip.h"

#include "canvas/CanvasView.h"
#include "canvas/StillPhotoRenderer.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFilePath.h"
#include "media/KwMediaInstall.h"
#include "media/VideoInfoPanel.h"
#include "redaction/FaceLandmarker.h"
#include "redaction/VisionFaceDetector.h"
#include "shell/CatalystPhotoTray.h"
#include "shell/ShellMediaInfoHost.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDropEvent>
#include <QtGui/QImageReader>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

bool IsCover(QRgb p)
{
    return qRed(p) > 170 && qBlue(p) > 170 && qGreen(p) < 100;
}

// The share of the rectangle's pixels (those inside the picture) in the cover's colour.
double Covered(const QImage& picture, const QRectF& rect)
{
    const QRect area = rect.toAlignedRect().intersected(picture.rect());
    if (area.isEmpty()) return 0;
    int covered = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) covered += IsCover(picture.pixel(x, y));
    return double(covered) / (double(area.width()) * area.height());
}

// The slope of the top edge of the cover over the middle of the rectangle, in degrees (y downward): 0 for
// a level bar.
double TopEdgeDegrees(const QImage& picture, const QRectF& rect)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int x = int(rect.left() + 0.2 * rect.width()); x < int(rect.right() - 0.2 * rect.width()); ++x) {
        for (int y = std::max(0, int(rect.top() - rect.height()));
             y < std::min(picture.height(), int(rect.bottom())); ++y) {
            if (x < 0 || x >= picture.width() || !IsCover(picture.pixel(x, y))) continue;
            n += 1, sx += x, sy += y, sxx += double(x) * x, sxy += double(x) * y;
            break;
        }
    }
    const double d = n * sxx - sx * sx;
    return n < 3 || d == 0 ? 0 : std::atan((n * sxy - sx * sy) / d) * 180 / M_PI;
}

QRectF Shrunk(const QRectF& rect, double fraction)
{
    return rect.adjusted(rect.width() * fraction, rect.height() * fraction, -rect.width() * fraction,
                         -rect.height() * fraction);
}

// A face that the photo export covers: its face box and its cover, in the picture's pixels.
struct CoveredFace
{
    QRectF box, cover;
};

// How well one face kept its cover over the frames in which it was visible.
struct Coverage
{
    int visible = 0, covered = 0, longestGap = 0, gap = 0;
    void Add(bool isCovered)
    {
        ++visible;
        covered += isCovered;
        gap = isCovered ? 0 : gap + 1;
        longestGap = std::max(longestGap, gap);
    }
};

class VideoFaceCoverTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QFile::exists(DlibFacePhoto("bald_guys.jpg")))
            << "the face samples of dlib's documentation (Debian's libdlib19.1) are missing";
        ExportActivityProvider::ClearLastActivity();
        InstallWatermarkServices(&shellServices);
        page = std::make_unique<MainPanel>();
        page->resize(640, 480);
        page->show();
    }
    void TearDown() override
    {
        KwUIProgressPage::Dismiss(false);
        page.reset();
        InstallWatermarkServices(&services);
        StoreTest::TearDown();
    }

    // A picture of the size made from a face sample, in the test's folder.
    QString Picture(const QString& sample, QSize size, const QString& name)
    {
        const QString path = folder.filePath(name);
        QString error;
        EXPECT_TRUE(ScalePhoto(DlibFacePhoto(sample), size, path, &error)) << error.toStdString();
        return path;
    }

    // The active solid magenta cover on faces: 1 the eyes, 2 the whole face.
    Watermark* AddFaceCover(int placement)
    {
        Watermark* cover = store->NewWatermark(Watermark::TYPE_COVER);
        cover->selected = true;
        cover->coverPlacement = placement;
        cover->coverFillMode = 0;
        cover->colorR = cover->colorB = 1;
        cover->colorG = 0;
        cover->opacity = 1;
        return cover;
    }

    // The photo export of the picture as the main page runs it, read back.
    QImage ExportPhoto(const QString& picture, const QString& output)
    {
        const QImage pixels(picture);
        page->didPickVideo = false;
        page->imageFilePath0 = page->imageFilePath = picture;
        page->imageWidth = float(pixels.width());
        page->imageHeight = float(pixels.height());
        page->currPhotoMetadata.reset();
        EXPECT_TRUE(RunOnWorker([&] { return page->WatermarkPhoto(KwFilePath(output)); }))
            << page->watermarkingStatus.GetMessage().toStdString();
        return QImage(output).convertToFormat(QImage::Format_RGB32);
    }

    // The faces the photo export of the picture covers: the detector's faces with the covers the photo pass
    // gives them, each one checked in the exported pixels.
    std::vector<CoveredFace> PhotoCovers(const QString& picture, int placement, QImage* exported = nullptr)
    {
        const QImage photo =
            ExportPhoto(picture, folder.filePath("photo-" + QString::number(placement) + ".jpg"));
        if (exported) *exported = photo;
        const QImage pixels = QImage(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        std::vector<CoveredFace> faces;
        for (const RedactionFace& face :
             StillPhotoRenderer::FacesOfScan(VisionFaceDetector::DetectFacesSync(pixels), pixels.size())) {
            const QRectF cover = StillPhotoRenderer::FaceCoverRect(face, placement);
            if (Covered(photo, cover.adjusted(2, 2, -2, -2)) > 0.95) faces.push_back({face.face, cover});
        }
        return faces;
    }

    // The video export of the clip as the main page runs it; its frames, read back.
    bool ExportVideo(const QString& clip, const QString& output, TestClipInfo* frames = nullptr)
    {
        page->didPickVideo = true;
        page->importedMovieUrl = QUrl::fromLocalFile(clip);
        page->watermarkingStatus.Clear();
        const bool exported = RunOnWorker([&] { return page->WatermarkVideo(KwFilePath(output)); });
        if (exported && frames) {
            std::string error;
            EXPECT_TRUE(ReadTestClip(output, frames, &error)) << error;
        }
        return exported;
    }

    bool RunOnWorker(const std::function<bool()>& work)
    {
        std::atomic<bool> done = false;
        bool result = false;
        std::thread worker([&] {
            result = work();
            done = true;
        });
        _KwAsyncYieldWhile([&] { return !done; });
        worker.join();
        return result;
    }

    // Keeps a picture for a person to look at when TESSARO_TEST_LOOK names a folder.
    static void Look(const QImage& picture, const QString& name)
    {
        if (const QByteArray look = qgetenv("TESSARO_TEST_LOOK"); !look.isEmpty())
            picture.save(QString::fromLocal8Bit(look) + "/" + name);
    }

    QTemporaryDir folder;
    ShellWatermarkServices shellServices;
    std::unique_ptr<MainPanel> page;
};

} // namespace

// A still clip of a group photo, larger than the detector's small copy: every face the photo export of
// that photo covers is covered in every frame, the eye bars level as the photo export draws them. (The
// photo is the clip's own first frame, so that both see the same picture.)
TEST_F(VideoFaceCoverTest, AStillClipCoversInEveryFrameWhatThePhotoExportCovers)
{
    QString error;
    const QString clip = folder.filePath("still group 50%.mp4");
    ASSERT_TRUE(MakeStillClip(Picture("bald_guys.jpg", QSize(1280, 996), "group.png"), 8, 8, clip, &error))
        << error.toStdString();
    const QString picture = folder.filePath("group photo 50%.png");
    ASSERT_TRUE(FirstFrame(clip, picture, &error)) << error.toStdString();
    Watermark* cover = AddFaceCover(2);
    for (const int placement : {2, 1}) {
        SCOPED_TRACE(placement == 2 ? "whole faces" : "eye bars");
        cover->coverPlacement = placement;
        QImage photo;
        const std::vector<CoveredFace> faces = PhotoCovers(picture, placement, &photo);
        ASSERT_GE(faces.size(), 20u);

        TestClipInfo out;
        ASSERT_TRUE(ExportVideo(clip, folder.filePath(QStringLiteral("OUT-%1.mp4").arg(placement)), &out))
            << page->watermarkingStatus.GetMessage().toStdString();
        ASSERT_EQ(out.frames.size(), 8u);
        for (size_t n = 0; n < out.frames.size(); ++n) {
            const QImage& frame = out.frames[n];
            for (size_t f = 0; f < faces.size(); ++f) {
                // The middle of the photo export's cover (a face's box and a bar's may differ a little
                // with the scale the scan found the face at).
                const QRectF middle = Shrunk(placement == 2 ? faces[f].box : faces[f].cover, 0.2);
                EXPECT_GT(Covered(frame, middle), 0.9) << "frame " << n << ", face " << f << " at "
                                                       << faces[f].box.x() << ", " << faces[f].box.y();
                if (placement == 1)
                    EXPECT_NEAR(TopEdgeDegrees(frame, faces[f].cover), TopEdgeDegrees(photo, faces[f].cover),
                                2)
                        << "frame " << n << ", face " << f;
            }
        }
        Look(photo, QStringLiteral("still-photo-%1.png").arg(placement));
        Look(out.frames[4], QStringLiteral("still-frame-%1.png").arg(placement));
    }
}

// A clip that zooms and pans slowly across the group photo, and a clip that cuts between two group photos:
// a face the photo export covers carries its cover in at least 98 % of the frames in which it is visible,
// and never loses it for more than 2 frames in a row.
TEST_F(VideoFaceCoverTest, FacesKeepTheirCoversWhileTheViewMovesAndAcrossCuts)
{
    const QSize size(1280, 996);
    const QString group = Picture("bald_guys.jpg", size, "group.png");
    const QString friends = Picture("2008_002506.jpg", size, "three friends.png");
    AddFaceCover(2);
    const std::vector<CoveredFace> groupFaces = PhotoCovers(group, 2);
    const std::vector<CoveredFace> friendFaces = PhotoCovers(friends, 2);
    ASSERT_GE(groupFaces.size(), 20u);
    ASSERT_EQ(friendFaces.size(), 3u);

    struct Case
    {
        const char* name;
        // The faces of frame n and where they lie in it.
        std::function<std::vector<QRectF>(int n)> facesOf;
    };
    ZoomPan pan;
    QString error;
    const QString panClip = folder.filePath("zoom and pan.mp4");
    ASSERT_TRUE(MakeZoomPanClip(group, size, pan, panClip, &error)) << error.toStdString();
    const QString cutClip = folder.filePath("cuts.mp4");
    ASSERT_TRUE(MakeCutClip({group, friends, group}, {8, 8, 8}, 12, cutClip, &error)) << error.toStdString();
    const auto boxes = [](const std::vector<CoveredFace>& faces) {
        std::vector<QRectF> out;
        for (const CoveredFace& face : faces) out.push_back(face.box);
        return out;
    };
    const std::vector<std::pair<Case, QString>> cases = {
        {{"zoom and pan",
          [&](int n) {
              std::vector<QRectF> out;
              for (const QRectF& box : boxes(groupFaces)) out.push_back(pan.InFrame(size, n, box));
              return out;
          }},
         panClip},
        {{"cuts", [&](int n) { return boxes(n >= 8 && n < 16 ? friendFaces : groupFaces); }}, cutClip},
    };
    for (const auto& [c, clip] : cases) {
        SCOPED_TRACE(c.name);
        TestClipInfo out;
        ASSERT_TRUE(ExportVideo(clip, folder.filePath(QStringLiteral("OUT %1.mp4").arg(c.name)), &out))
            << page->watermarkingStatus.GetMessage().toStdString();
        ASSERT_EQ(out.frames.size(), 24u);
        std::map<std::pair<int, int>, Coverage> coverage; // by the face's place in its photo
        int visible = 0, covered = 0;
        for (int n = 0; n < int(out.frames.size()); ++n) {
            const std::vector<QRectF> faces = c.facesOf(n);
            for (size_t f = 0; f < faces.size(); ++f) {
                // Visible: the whole face box inside the frame.
                if (!QRectF(out.frames[n].rect()).adjusted(2, 2, -2, -2).contains(faces[f])) continue;
                const bool isCovered = Covered(out.frames[n], Shrunk(faces[f], 0.2)) > 0.8;
                coverage[{n >= 8 && n < 16 && clip == cutClip ? 1 : 0, int(f)}].Add(isCovered);
                ++visible;
                covered += isCovered;
            }
        }
        EXPECT_GE(covered, 0.98 * visible) << covered << " of " << visible;
        for (const auto& [face, seen] : coverage)
            EXPECT_LE(seen.longestGap, 2) << "face " << face.second << " of photo " << face.first << ": "
                                          << seen.covered << " of " << seen.visible;
        Look(out.frames[12], QStringLiteral("%1-frame-12.png").arg(c.name));
        Look(out.frames[23], QStringLiteral("%1-frame-23.png").arg(c.name));
    }
}

// A video in which no frame shows a face answers as the photo export does, and a scan that cannot run
// stops the export; neither leaves a video at the destination.
TEST_F(VideoFaceCoverTest, NoFaceInTheWholeVideoOrAScanThatCannotRunFailsAsThePhotoExportDoes)
{
    const QString cars = Picture("../mmod_cars_test_image.jpg", QSize(640, 480), "cars.png");
    QString error;
    const QString clip = folder.filePath("no faces.mp4");
    ASSERT_TRUE(MakeStillClip(cars, 6, 6, clip, &error)) << error.toStdString();
    AddFaceCover(2);
    const QString output = folder.filePath("OUT.mp4");
    EXPECT_FALSE(ExportVideo(clip, output));
    EXPECT_EQ(page->watermarkingStatus.GetMessage(),
              "No faces were found. Choose Manual to place a cover before exporting");
    EXPECT_FALSE(QFile::exists(output));

    // The face finder fails (its model cannot be read).
    class Failing : public FaceLandmarker
    {
        FaceLandmarkResult Detect(const QImage&) override { return FaceLandmarkResult{true, "no model", {}}; }
    };
    VisionFaceDetector::InstallLandmarker(std::make_shared<Failing>());
    const QString faces = folder.filePath("faces.mp4");
    ASSERT_TRUE(
        MakeStillClip(Picture("2008_002506.jpg", QSize(500, 374), "friends.png"), 6, 6, faces, &error))
        << error.toStdString();
    EXPECT_FALSE(ExportVideo(faces, output));
    VisionFaceDetector::InstallLandmarker(nullptr);
    EXPECT_EQ(page->watermarkingStatus.GetMessage(),
              "Couldn\u2019t scan this photo for faces. Choose Manual to place a cover before exporting");
    EXPECT_FALSE(QFile::exists(output));
}

// The canvas shows the covers of the video frame on the screen before any export, and follows the frame
// when the preview time moves to another shot: a clip dropped on the window, its preview time moved with
// the slider of the information page.
TEST_F(VideoFaceCoverTest, TheCanvasShowsTheCoversOfTheFrameOnScreenAndFollowsThePreviewTime)
{
    const QSize size(640, 498);
    const QString group = Picture("bald_guys.jpg", size, "group.png");
    const QString friends = Picture("2008_002506.jpg", size, "three friends.png");
    AddFaceCover(2);
    std::vector<CoveredFace> groupFaces = PhotoCovers(group, 2), friendFaces = PhotoCovers(friends, 2);
    ASSERT_GE(groupFaces.size(), 15u);
    ASSERT_EQ(friendFaces.size(), 3u);
    QString error;
    const QString clip = folder.filePath("party & friends 50%.mp4");
    ASSERT_TRUE(MakeCutClip({group, friends}, {12, 12}, 12, clip, &error)) << error.toStdString();

    ShellMediaInfoHost host;
    gMediaInfoHost = &host;
    KwMedia_Install(); // the information pages by name
    auto* data = new QMimeData();
    data->setUrls({QUrl::fromLocalFile(clip)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &drop);
    delete data;

    // The share of the faces whose middle is covered in what the canvas shows.
    CanvasView* canvas = page->GetCanvasView();
    const auto coveredOnCanvas = [&](const std::vector<CoveredFace>& faces) {
        const QImage shown = canvas->GetImage().convertToFormat(QImage::Format_RGB32);
        if (shown.isNull() || canvas->IsUpdatingImage()) return 0.0;
        const double sx = shown.width() / double(size.width()), sy = shown.height() / double(size.height());
        int covered = 0;
        for (const CoveredFace& face : faces) {
            const QRectF box(face.box.x() * sx, face.box.y() * sy, face.box.width() * sx,
                             face.box.height() * sy);
            covered += Covered(shown, Shrunk(box, 0.25)) > 0.8;
        }
        return double(covered) / double(faces.size());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return coveredOnCanvas(groupFaces) >= 0.95; }, 60000))
        << coveredOnCanvas(groupFaces);
    Look(canvas->GetImage(), QStringLiteral("canvas-first-shot.png"));

    // The preview time moves into the second shot: the canvas covers its faces, and those only.
    page->UpdateUI();
    QAbstractButton* info = page->GetCustomBottomBarButton(QStringLiteral("Photo (Video) Info"));
    ASSERT_TRUE(info);
    ASSERT_TRUE(QTest::qWaitFor([&] { return info->isEnabled(); }, 20000));
    QTest::mouseClick(info, Qt::LeftButton, {}, info->rect().center());
    VideoInfoPanel* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (panel = page->findChild<VideoInfoPanel*>()) && panel->isVisible(); }, 20000));
    QTabBar* tabs = panel->GetTabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QSlider* slider = panel->GetPreviewTimeSlider();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() >= 1900; }, 20000));
    const int grabs = VideoInfoPanel::GetGrabCount();
    emit slider->sliderPressed();
    slider->setValue(1500);
    emit slider->sliderReleased();
    EXPECT_TRUE(QTest::qWaitFor([&] { return VideoInfoPanel::GetGrabCount() > grabs; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return coveredOnCanvas(friendFaces) == 1.0; }, 60000))
        << coveredOnCanvas(friendFaces);
    // No cover of the first shot is left: every cover-coloured pixel lies on a cover of this shot.
    const QImage shown = canvas->GetImage().convertToFormat(QImage::Format_RGB32);
    const double sx = shown.width() / double(size.width()), sy = shown.height() / double(size.height());
    int stray = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            stray += IsCover(shown.pixel(x, y)) &&
                     std::none_of(friendFaces.begin(), friendFaces.end(), [&](const CoveredFace& face) {
                         const QRectF cover(face.cover.x() * sx, face.cover.y() * sy, face.cover.width() * sx,
                                            face.cover.height() * sy);
                         return cover.adjusted(-4, -4, 4, 4).contains(QPointF(x, y));
                     });
    EXPECT_LT(stray, shown.width() * shown.height() / 100);
    Look(canvas->GetImage(), QStringLiteral("canvas-second-shot.png"));
    Look(page->window()->grab().toImage(), QStringLiteral("canvas-window.png"));
    VideoInfoPanel::ResetPreviewFrame();
    gMediaInfoHost = nullptr;
}
