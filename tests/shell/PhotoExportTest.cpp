#include "shell/AppSettingsPanel.h"
#include "shell/MainPanel.h"
#include "shell/PhotoExportJob.h"

#include "support/ExifTool.h"
#include "support/HeicTestUtil.h"
#include "support/StoreTestFixture.h"

#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "model/ExportRun.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>

#include "support/WatermarkPixelProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

bool IsNear(QRgb pixel, const QColor& colour, int tolerance = 48)
{
    return IsNearColour(pixel, colour, tolerance);
}

// A camera photo: 600 x 400 stored pixels shown turned a quarter clockwise (EXIF orientation 6, so 400 x
// 600 upright), grey with the stored top-left quarter red, saved 4:4:4, with a GPS position and a capture
// date written by exiftool.
QString MakeCameraPhoto(const QString& folder, int width = 600, int height = 400, int orientation = 6,
                        const QString& name = QStringLiteral("IMG_0042.JPG"),
                        QSize lumaSampling = QSize(1, 1))
{
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(QColor(90, 90, 90));
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) pixels.setPixel(x, y, qRgb(220, 20, 20));
    const QString path = folder + "/" + name;
    KwPropDict options;
    options.insert(kKwJpegLumaSampling, lumaSampling); // 4:4:4 unless asked, which the export keeps
    if (!KwImageEncoder::SaveImage(KwImage(pixels), KwFilePath(path), 0.08f, KwStr(kUTTypeJPEG), &options,
                                   nullptr))
        return QString();
    if (!WriteWithExifTool(path, {QStringLiteral("-Orientation#=%1").arg(orientation), "-GPSLatitude=48.8584",
                                  "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E",
                                  "-Make=Canon", "-DateTimeOriginal=2024:05:01 14:32:00"}))
        return QString();
    return path;
}

// A main page whose current item is a camera photo, with a text, a logo and a frame active.
class PhotoExportTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        source = MakeCameraPhoto(folder.path());
        ASSERT_FALSE(source.isEmpty());
        page = std::make_unique<MainPanel>();
        page->imageFilePath0 = page->imageFilePath = source;
        page->imageWidth = 400;
        page->imageHeight = 600;
        page->currPhotoMetadata = std::make_shared<KwImageMetadata>();
        ASSERT_TRUE(page->currPhotoMetadata->Load(KwFilePath(source)));
        services.imageWidth = 400;
        services.imageHeight = 600;
        KwUIProgressPage::ResetDidCancelFlag();

        Watermark* text = store->NewWatermark(Watermark::TYPE_TEXT);
        MakePlain(text);
        text->selected = true;
        text->text = "(c) Ann";
        text->textFontSize = 0.12f;
        text->colorR = text->colorG = text->colorB = 1;
        text->opacity2 = text->opacity3 = 0;
        text->fx3d = 0;
        text->horPosPin = text->verPosPin = 3;
        text->x = 0.1f;
        text->y = 0.45f;

        Watermark* logo = store->NewWatermark(Watermark::TYPE_GRAPHIC);
        MakePlain(logo);
        logo->selected = true;
        logo->imageScale = 0.5f; // 200 x 100 on the 400-pixel side
        logo->imageTinted = false;
        logo->horPosPin = logo->verPosPin = 1;
        logo->x = logo->y = 0.05f;
        ASSERT_TRUE(SetBlueLogo(*store, logo->id));

        Watermark* border = store->NewWatermark(Watermark::TYPE_BORDER);
        MakePlain(border);
        border->selected = true;
        MakeGreenSolidFrame(border);
    }
    void TearDown() override
    {
        _KwAsyncYield(0.05);
        page.reset();
        StoreTest::TearDown();
    }

    // WatermarkPhoto as the export queue runs it, with the main thread's event loop turning.
    bool ExportOnWorker(const KwFilePath& path)
    {
        std::atomic<bool> done{false};
        bool result = false;
        std::thread worker([&] {
            result = page->WatermarkPhoto(path);
            done = true;
        });
        _KwAsyncYieldWhile([&] { return !done; });
        worker.join();
        return result;
    }

    // The page's export request for a photo file of the upright size given, with nothing taken from the
    // photo shown (no metadata, no working size), so that the export reads everything from the file.
    PhotoExportRequest FileRequest(const QString& path, QSize upright)
    {
        services.imageWidth = upright.width();
        services.imageHeight = upright.height();
        PhotoExportRequest request = page->TakePhotoExportRequest();
        request.sourcePath = KwFilePath(path);
        request.metadata.reset();
        request.snapshot.workingSize = request.snapshot.realSize = KwGSize{0, 0};
        return request;
    }

    // The request exported into the folder by the streamed road (when allowed) or the whole-photo road, read
    // back; *streamed, when given, says which road the export took.
    QImage ExportThrough(PhotoExportRequest& request, bool streaming, const QString& name,
                         bool* streamed = nullptr)
    {
        request.allowStreaming = streaming;
        KwStatus status;
        PhotoExportOutcome outcome;
        const KwFilePath path(folder.filePath(name));
        EXPECT_TRUE(PhotoExportJob_Run(request, path, &status, {}, &outcome))
            << status.GetMessage().toStdString();
        if (streamed) *streamed = outcome.streamed;
        return QImage(path.GetQString()).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir folder;
    QString source;
    std::unique_ptr<MainPanel> page;
};

} // namespace

// The camera photo comes out upright with every watermark in place, its metadata edited: orientation
// reset, the rendered size, the application tag, the capture date kept, and GPS stripped or kept.
TEST_F(PhotoExportTest, ACameraPhotoExportsUprightWithItsWatermarksAndEditedMetadata)
{
    for (const bool stripGps : {false, true}) {
        Watermark* options = store->NewWatermark(Watermark::TYPE_EXPORT_OPS);
        options->selected = true;
        options->exportPhotoQuality = 0.9f;
        options->exportStripGPSMetadata = stripGps;
        const KwFilePath path(folder.filePath(stripGps ? "IMG_0042-(W2).jpeg" : "IMG_0042-(W).jpeg"));
        ASSERT_TRUE(ExportOnWorker(path)) << page->watermarkingStatus.GetMessage().toStdString();
        EXPECT_FALSE(page->IsWatermarking());
        EXPECT_TRUE(page->watermarkingStatus.IsSuccess());

        QImageReader reader(path.GetQString());
        reader.setAutoTransform(false); // the pixels as stored: upright already
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(400, 600));
        if (const QByteArray dir = qgetenv("TESSARO_SHELL_PNG_DIR"); !dir.isEmpty() && !stripGps)
            image.save(QString::fromLocal8Bit(dir) + "/photo-export.png");
        EXPECT_TRUE(IsNear(image.pixel(300, 150), QColor(220, 20, 20))); // the red quarter, turned
        EXPECT_TRUE(IsNear(image.pixel(100, 150), QColor(90, 90, 90)));  // grey beside it
        EXPECT_TRUE(IsNear(image.pixel(250, 520), QColor(0, 0, 255)));   // the logo, bottom right
        EXPECT_TRUE(IsNear(image.pixel(2, 300), QColor(0, 255, 0)));     // the frame
        int white = 0;                                                   // the text, at 40, 270
        for (int y = 270; y < 360; ++y)
            for (int x = 40; x < 360; ++x)
                if (const QRgb p = image.pixel(x, y); qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200)
                    ++white;
        EXPECT_GT(white, 300);

        const QJsonObject tags = ReadWithExifTool(path.GetQString());
        EXPECT_NE(tags.value("EXIF:Orientation").toInt(1), 6);
        EXPECT_EQ(tags.value("EXIF:ExifImageWidth").toInt(), 400);
        EXPECT_EQ(tags.value("EXIF:ExifImageHeight").toInt(), 600);
        EXPECT_EQ(tags.value("EXIF:Make").toString(), "Canon");
        EXPECT_EQ(tags.value("EXIF:Software").toString(), "Tessaro+\ntessaro.app");
        EXPECT_EQ(tags.value("EXIF:DateTimeOriginal").toString(), "2024:05:01 14:32:00");
        EXPECT_EQ(tags.contains("EXIF:GPSLatitude"), !stripGps);
        if (!stripGps) {
            EXPECT_NEAR(tags.value("EXIF:GPSLatitude").toDouble(), 48.8584, 0.001);
        }
        // The source's subsampling (4:4:4) is kept.
        EXPECT_EQ(tags.value("File:YCbCrSubSampling").toString(), "1 1");
        options->selected = false;
    }
}

// Every failure leaves the file at the path as it was and tells why; a second export while one runs is
// refused; a hidden text cannot go into a JPEG.
TEST_F(PhotoExportTest, FailuresKeepTheFileAtThePathAndSayWhy)
{
    const KwFilePath path(folder.filePath("OUT-(W).jpeg"));
    const QByteArray good("a good file");
    const auto writeGood = [&] { ASSERT_TRUE(KwFileSave(path, good.constData(), good.size())); };
    const auto fileAtPath = [&] {
        QFile file(path.GetQString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // A damaged source.
    writeGood();
    QFile damaged(folder.filePath("BROKEN.JPG"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray::fromHex("ffd8ffe0") + QByteArray(" not really a photo"));
    damaged.close();
    page->imageFilePath0 = page->imageFilePath = damaged.fileName();
    page->currPhotoMetadata.reset();
    EXPECT_FALSE(ExportOnWorker(path));
    EXPECT_TRUE(page->watermarkingStatus.IsFailure());
    EXPECT_EQ(fileAtPath(), good);
    EXPECT_FALSE(page->IsWatermarking());
    page->imageFilePath0 = page->imageFilePath = source;

    // Another export runs.
    const uint64_t other = ExportRun::TryBegin();
    ASSERT_NE(other, 0u);
    EXPECT_FALSE(page->WatermarkPhoto(path));
    EXPECT_TRUE(page->watermarkingStatus.GetMessage().contains("Another export"));
    EXPECT_EQ(fileAtPath(), good);
    ExportRun::End(other);
    EXPECT_FALSE(page->IsWatermarking());

    // An automatic cover over a photo without faces.
    Watermark* cover = store->NewWatermark(Watermark::TYPE_COVER);
    cover->selected = true;
    cover->coverPlacement = 2;
    EXPECT_FALSE(ExportOnWorker(path));
    EXPECT_EQ(page->watermarkingStatus.GetMessage(),
              "No faces were found. Choose Manual to place a cover before exporting");
    EXPECT_EQ(fileAtPath(), good);
    cover->selected = false;

    // A hidden text: refused for a JPEG, the PNG goes through.
    Watermark* hidden = store->NewWatermark(Watermark::TYPE_STEGO);
    hidden->selected = true;
    EXPECT_FALSE(ExportOnWorker(path));
    const KwFilePath png(folder.filePath("OUT-(W).png"));
    EXPECT_TRUE(ExportOnWorker(png));
    EXPECT_EQ(QImageReader(png.GetQString()).format(), "png");
}

// A HEIC photo whose first byte is damaged fails at once with the reason, its metadata never read by a
// reader that goes round for ever, and the next export runs.
TEST_F(PhotoExportTest, ADamagedHeicFailsAtOnceAndTheNextExportRuns)
{
    QImage pixels(64, 48, QImage::Format_RGB32);
    pixels.fill(QColor(30, 140, 60));
    QByteArray heic = EncodeHeic(pixels, 6);
    if (heic.isEmpty()) GTEST_SKIP() << "libheif has no HEVC encoder";
    heic[0] = char(heic[0] ^ 0x5A);
    QFile damaged(folder.filePath("IMG_0043.HEIC"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(heic);
    damaged.close();
    page->imageFilePath0 = page->imageFilePath = damaged.fileName();
    page->currPhotoMetadata.reset();

    const KwFilePath path(folder.filePath("OUT.jpeg"));
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<std::atomic<bool>>(true);
    MainPanel* panel = page.get();
    std::thread worker([=] {
        *result = panel->WatermarkPhoto(path);
        *done = true;
    });
    QElapsedTimer clock;
    clock.start();
    _KwAsyncYieldWhile([&] { return !*done && clock.elapsed() < 60000; });
    if (!*done) {
        worker.detach();
        FAIL() << "the export of the damaged HEIC never ended";
    }
    worker.join();
    EXPECT_FALSE(*result);
    EXPECT_TRUE(page->watermarkingStatus.IsFailure());
    EXPECT_FALSE(page->watermarkingStatus.GetMessage().isEmpty());
    EXPECT_FALSE(page->IsWatermarking());
    EXPECT_FALSE(QFile::exists(path.GetQString()));

    page->imageFilePath0 = page->imageFilePath = source;
    EXPECT_TRUE(ExportOnWorker(path));
    EXPECT_EQ(QImageReader(path.GetQString()).size(), QSize(400, 600));
}

// The job itself runs on several threads at once (a batch), each with its own request and status.
TEST_F(PhotoExportTest, JobsRunSideBySide)
{
    PhotoExportRequest request = page->TakePhotoExportRequest();
    request.metadata.reset(); // read from the file
    request.batch = true;
    std::vector<std::thread> workers;
    std::atomic<int> written{0};
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] {
            KwStatus status;
            const KwFilePath path(folder.filePath(QStringLiteral("BATCH-%1.jpeg").arg(i)));
            if (PhotoExportJob_Run(request, path, &status, {}, nullptr) &&
                QImageReader(path.GetQString()).size() == QSize(400, 600))
                ++written;
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(written, 4);
}

// An upright JPEG is decoded on a second thread while its watermarks are drawn band by band and its rows
// encoded: the file is the one the whole-photo render makes. A photo damaged in the middle of its data
// fails that way too and leaves the file at the path alone.
TEST_F(PhotoExportTest, TheStreamedExportMatchesTheWholePhotoRender)
{
    const QString upright = MakeCameraPhoto(folder.path(), 900, 1200, 1, QStringLiteral("UPRIGHT.JPG"));
    ASSERT_FALSE(upright.isEmpty());
    PhotoExportRequest request = FileRequest(upright, QSize(900, 1200));
    const QImage whole = ExportThrough(request, false, "WHOLE.jpeg");
    const QImage streamed = ExportThrough(request, true, "STREAMED.jpeg");
    ASSERT_EQ(whole.size(), QSize(900, 1200));
    ASSERT_EQ(streamed.size(), whole.size());
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb a = whole.pixel(x, y), b = streamed.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 2);
    if (const QByteArray dir = qgetenv("TESSARO_SHELL_PNG_DIR"); !dir.isEmpty())
        streamed.save(QString::fromLocal8Bit(dir) + "/photo-export-streamed.png");
    EXPECT_TRUE(
        IsNear(streamed.pixel(630, 1030), QColor(0, 0, 255)));      // the logo, 450 x 225 at the bottom right
    EXPECT_TRUE(IsNear(streamed.pixel(2, 600), QColor(0, 255, 0))); // the frame
    const QJsonObject tags = ReadWithExifTool(folder.filePath("STREAMED.jpeg"));
    EXPECT_EQ(tags.value("EXIF:ExifImageWidth").toInt(), 900);
    EXPECT_EQ(tags.value("EXIF:Make").toString(), "Canon"); // read from the file with the pixels
    EXPECT_EQ(tags.value("File:YCbCrSubSampling").toString(), "1 1");

    // The same photo with an end-of-image marker in the middle of its data.
    QFile file(upright);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    bytes[bytes.size() / 2] = char(0xFF);
    bytes[bytes.size() / 2 + 1] = char(0xD9);
    const QString damaged = folder.filePath("DAMAGED.JPG");
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    request.sourcePath = KwFilePath(damaged);
    request.allowStreaming = true;
    const KwFilePath target(folder.filePath("STREAMED.jpeg"));
    const QByteArray before = [&] {
        QFile f(target.GetQString());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    KwStatus status;
    EXPECT_FALSE(PhotoExportJob_Run(request, target, &status, {}, nullptr));
    EXPECT_TRUE(status.GetMessage().contains("damaged")) << status.GetMessage().toStdString();
    QFile after(target.GetQString());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// The JPEG's frame is progressive: its start-of-frame marker is SOF2 (baseline files carry SOF0).
bool IsProgressiveJpeg(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    for (qsizetype at = 2; at + 4 <= bytes.size();) {
        if (uchar(bytes[at]) != 0xFF) return false;
        const uchar marker = uchar(bytes[at + 1]);
        if (marker == 0xC2) return true;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xDA) return false;
        at += 2 + ((uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]));
    }
    return false;
}

// With the "Pressito" setting on, an exported JPEG is smaller and progressive, and decodes to exactly the
// pixels of the plain export, on both roads.
TEST_F(PhotoExportTest, PressitoWritesASmallerProgressiveJpegWithTheSamePixels)
{
    const QString photo = MakeCameraPhoto(folder.path(), 900, 1200, 1, QStringLiteral("HARBOUR 50% OFF.JPG"));
    ASSERT_FALSE(photo.isEmpty());
    const bool before = AppSettingsPanel::IsJpegPressitoMode();
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streamed" : "whole photo");
        AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.betterJpegCompression = false; });
        PhotoExportRequest plain = FileRequest(photo, QSize(900, 1200));
        EXPECT_FALSE(plain.smallerJpeg);
        const QImage plainPixels = ExportThrough(plain, streaming, "PLAIN.jpeg");
        AppSettingsPanel::ChangeAppSettings([](AppSettings& s) { s.betterJpegCompression = true; });
        PhotoExportRequest smaller = FileRequest(photo, QSize(900, 1200));
        EXPECT_TRUE(smaller.smallerJpeg);
        const QImage smallerPixels = ExportThrough(smaller, streaming, "SMALLER.jpeg");
        const qint64 plainSize = QFileInfo(folder.filePath("PLAIN.jpeg")).size();
        const qint64 smallerSize = QFileInfo(folder.filePath("SMALLER.jpeg")).size();
        EXPECT_LT(smallerSize, plainSize);
        EXPECT_FALSE(IsProgressiveJpeg(folder.filePath("PLAIN.jpeg")));
        EXPECT_TRUE(IsProgressiveJpeg(folder.filePath("SMALLER.jpeg")));
        ASSERT_EQ(smallerPixels.size(), QSize(900, 1200));
        EXPECT_TRUE(smallerPixels == plainPixels) << "the same pixels";
        EXPECT_EQ(ReadWithExifTool(folder.filePath("SMALLER.jpeg")).value("EXIF:Make").toString(), "Canon");
    }
    AppSettingsPanel::ChangeAppSettings([before](AppSettings& s) { s.betterJpegCompression = before; });
}

// A photo turned a quarter and damaged in the middle of its data fails on the streamed road as an upright
// one does (its bands are decoded side by side, each reading the whole file), with nothing written over
// the file at the path.
TEST_F(PhotoExportTest, ADamagedTurnedPhotoFailsOnTheStreamedRoad)
{
    const QString photo = MakeCameraPhoto(folder.path(), 1200, 900, 6, QStringLiteral("TURNED 50% OFF.JPG"));
    ASSERT_FALSE(photo.isEmpty());
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes[bytes.size() * 2 / 3] = char(0xFF);
    bytes[bytes.size() * 2 / 3 + 1] = char(0xD9);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    PhotoExportRequest request = FileRequest(photo, QSize(900, 1200));
    request.allowStreaming = true;
    const KwFilePath target(folder.filePath("KEPT.jpeg"));
    QFile kept(target.GetQString());
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    KwStatus status;
    PhotoExportOutcome outcome;
    EXPECT_FALSE(PhotoExportJob_Run(request, target, &status, {}, &outcome));
    EXPECT_TRUE(outcome.streamed);
    EXPECT_TRUE(status.GetMessage().contains("damaged")) << status.GetMessage().toStdString();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

// A photo turned by its EXIF orientation (every one of 2 to 8) goes the streamed road too, turned upright
// as it is decoded: the file is the one the whole-photo render makes, upright, with the watermarks where
// the upright photo has them. A large one keeps only a window of its rows in memory on the way (the decode
// held a little ahead of the encoder, the encoded rows given back), which must not change a pixel either.
TEST_F(PhotoExportTest, TurnedAndLargePhotosGoTheStreamedRoadAndMatchTheWholePhotoRender)
{
    struct Case
    {
        int orientation, width, height; // stored pixels
        QSize sampling = QSize(1, 1);
    };
    // The large ones 4:2:0, whose upsampled colours reach across the bands a turned photo is decoded in.
    const Case cases[] = {{2, 600, 400},
                          {3, 600, 400},
                          {4, 600, 400},
                          {5, 600, 400},
                          {6, 600, 400},
                          {7, 600, 400},
                          {8, 600, 400},
                          {6, 2400, 3200, QSize(2, 2)},
                          {8, 2400, 3200, QSize(2, 2)},
                          {1, 2400, 3200, QSize(2, 2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        SCOPED_TRACE(c.width);
        const QString photo = MakeCameraPhoto(folder.path(), c.width, c.height, c.orientation,
                                              QStringLiteral("TURNED %1.JPG").arg(c.orientation), c.sampling);
        ASSERT_FALSE(photo.isEmpty());
        const QSize upright = c.orientation >= 5 ? QSize(c.height, c.width) : QSize(c.width, c.height);
        PhotoExportRequest request = FileRequest(photo, upright);
        bool road = true;
        const QImage whole = ExportThrough(request, false, "WHOLE.jpeg", &road);
        EXPECT_FALSE(road);
        const QImage streamed = ExportThrough(request, true, "STREAMED.jpeg", &road);
        EXPECT_TRUE(road);
        ASSERT_EQ(whole.size(), upright);
        ASSERT_EQ(streamed.size(), upright);
        // The two roads draw the layers over 32-bit pixels with and without alpha: an antialiased edge
        // pixel may round one level apart, which the JPEG encode spreads to a few neighbours.
        int worst = 0, apart = 0;
        QPoint at;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y), b = streamed.pixel(x, y);
                const int most = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                           std::abs(qBlue(a) - qBlue(b))});
                if (most > 2) ++apart;
                if (most > worst) worst = most, at = QPoint(x, y);
            }
        EXPECT_LE(worst, 4) << "at " << at.x() << ", " << at.y();
        EXPECT_LE(apart, 16) << "first at " << at.x() << ", " << at.y();
        if (const QByteArray dir = qgetenv("TESSARO_SHELL_PNG_DIR"); !dir.isEmpty())
            streamed.save(QString::fromLocal8Bit(dir) +
                          QStringLiteral("/photo-export-turned-%1-%2.png").arg(c.orientation).arg(c.width));
        // The stored top-left quarter is red: upright, it lies where the orientation takes that corner.
        const bool right =
            c.orientation == 2 || c.orientation == 3 || c.orientation == 6 || c.orientation == 7;
        const bool bottom =
            c.orientation == 3 || c.orientation == 4 || c.orientation == 7 || c.orientation == 8;
        // (Probed clear of the text at the left and the logo at the bottom right.)
        const QPoint red(upright.width() * (right ? 55 : 45) / 100,
                         upright.height() * (bottom ? 60 : 30) / 100);
        EXPECT_TRUE(IsNear(streamed.pixel(red), QColor(220, 20, 20)));
        EXPECT_TRUE(IsNear(streamed.pixel(2, upright.height() / 2), QColor(0, 255, 0))); // the frame
        const QJsonObject tags = ReadWithExifTool(folder.filePath("STREAMED.jpeg"));
        EXPECT_EQ(tags.value("EXIF:ExifImageWidth").toInt(), upright.width());
        EXPECT_EQ(tags.value("EXIF:Orientation").toInt(1), 1);
    }
}
