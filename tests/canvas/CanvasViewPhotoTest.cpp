// The canvas's photo: a photo made current shows inside the canvas's frame under its watermarks, the
// face-scan notice, the busy indicator's timing and the reduced decode of the preview.
#include "CanvasTestFixture.h"
#include "CanvasTestUtil.h"
#include "support/ExifTool.h"

#include "appkit/KwAnimationClock.h"
#include "canvas/CanvasEyeDropper.h"
#include "canvas/CanvasPhotoDisplay.h"
#include "canvas/FaceScanNotifier.h"
#include "canvas/StillPhotoLayerBuilder.h"
#include "canvas/StillPhotoRenderer.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "model/ExportRun.h"
#include "redaction/FaceLandmarker.h"
#include "redaction/VisionFaceDetector.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cstdlib>

namespace {

// A red photo with a blue square in its middle, written as JPEG.
QString WritePhoto(const QTemporaryDir& dir, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(220, 0, 0));
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 2 - 40, size.height() / 2 - 40, 80, 80), QColor(0, 0, 230));
    painter.end();
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG", 95));
    return path;
}

bool NearPixel(QRgb pixel, QColor colour, int tolerance = 40)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

class CanvasPhotoTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        (void)QTest::qWaitFor([&] { return !canvas->IsUpdatingImage(); }, 10000);
        CanvasTest::TearDown();
    }
    // Renders the file on the canvas and waits until it shows.
    bool Show(const QString& path)
    {
        // The flag outlives a wait that ran out: the render may still end later.
        auto shown = std::make_shared<bool>(false);
        canvas->UpdateImageWithSourcePhotoPath(path, false, [shown] { *shown = true; });
        return QTest::qWaitFor([&] { return *shown && !canvas->IsUpdatingImage(); }, 60000);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(CanvasPhotoTest, APhotoMadeCurrentShowsInsideTheFrameUnderItsWatermarks)
{
    const QString path = WritePhoto(dir, "current.jpg", QSize(600, 400));
    mainPage.previewPath = path;
    services.imageWidth = 600;
    services.imageHeight = 400;
    const double textId = AddText("Mark");
    Watermark* text = store->FindWatermark(textId);
    text->colorR = text->colorB = 0;
    text->colorG = 1;
    text->horPosPin = text->verPosPin = 3;
    text->x = 0.05f;
    text->y = 0.05f;
    canvas->SyncWatermarks();
    ASSERT_TRUE(Show(path));
    WaitForCanvas();

    // The frame inside the 800 x 600 canvas is (21, 29, 758, 550); the photo keeps its size, centred.
    EXPECT_EQ(canvas->GetImageLayer()->GetFrame(), QRectF(100, 104, 600, 400));
    EXPECT_FALSE(canvas->GetImage().isNull());
    EXPECT_FALSE(canvas->GetImageLayer()->IsHidden());
    EXPECT_FALSE(canvas->isHidden());
    EXPECT_FALSE(canvas->IsOutOfMemory());

    const QImage image = Render();
    if (const char* out = std::getenv("TESSARO_CANVAS_PNG_DIR"))
        image.save(QString::fromLocal8Bit(out) + QStringLiteral("/canvas-photo-current.png"));
    EXPECT_TRUE(NearPixel(image.pixel(400, 304), QColor(0, 0, 230))) << std::hex << image.pixel(400, 304);
    EXPECT_TRUE(NearPixel(image.pixel(600, 450), QColor(220, 0, 0))) << std::hex << image.pixel(600, 450);
    EXPECT_TRUE(NearPixel(image.pixel(50, 50), QColor(0, 0, 0), 2));
    // The text lies 5 % in from the photo's top-left corner, on the photo.
    const QRectF textFrame = canvas->GetCanvasWatermark(textId)->layer->GetFrame();
    EXPECT_NEAR(textFrame.x(), 130, 1);
    EXPECT_NEAR(textFrame.y(), 124, 1);
    EXPECT_TRUE(NearPixel(image.pixel(int(textFrame.x()) + 2, int(textFrame.y()) + 2), QColor(0, 255, 0)));

    // A file that cannot be decoded leaves no photo but a blank picture of the canvas's size.
    const QString damaged = dir.filePath("damaged.jpg");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, '\x5a'));
    file.close();
    ASSERT_TRUE(Show(damaged));
    EXPECT_TRUE(NearPixel(Render().pixel(400, 304), QColor(0, 0, 0), 2));
}

// The canvas's layout passes place the watermarks from their records and write nothing back: before a
// photo gives the canvas a size (at start-up) the edited watermark keeps its offsets and a border its
// size, and with a photo a watermark whose centre lies off it is shown where an export draws it.
TEST_F(CanvasPhotoTest, ALayoutPassMovesNoRecord)
{
    const double textId = AddText("Edited");
    Watermark* text = store->FindWatermark(textId);
    text->horPosPin = 1;
    text->verPosPin = 1;
    text->x = 0.05f;
    text->y = 0.1f;
    Watermark* border = Add(Watermark::TYPE_BORDER);
    border->imageWidth = 1234;
    border->imageHeight = 567;
    const double borderId = border->id;
    const auto unchanged = [&](const char* when) {
        const Watermark* t = store->FindWatermark(textId);
        const Watermark* b = store->FindWatermark(borderId);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(t->x, 0.05f) << when;
        EXPECT_EQ(t->y, 0.1f) << when;
        EXPECT_EQ(t->horPosPin, 1) << when;
        EXPECT_EQ(t->verPosPin, 1) << when;
        EXPECT_EQ(b->imageWidth, 1234) << when;
        EXPECT_EQ(b->imageHeight, 567) << when;
    };

    // Start-up: the edited watermark is selected while no photo has given the canvas a size.
    services.imageWidth = services.imageHeight = 0;
    services.editedId = textId;
    canvas->GetImageLayer()->SetFrame(QRectF());
    canvas->SyncWatermarks();
    canvas->SelectWatermark(store->FindWatermark(textId));
    services.editedId = textId;
    canvas->ShowImage(KwImage());
    WaitForCanvas();
    ASSERT_TRUE(canvas->GetImageLayer()->GetFrame().isEmpty());
    unchanged("without a photo size");
    canvas->resize(700, 500); // the window settles
    QCoreApplication::processEvents();
    WaitForCanvas();
    unchanged("after a resize without a photo");

    // A photo comes, and the edited watermark lies with its centre off it (far beyond the right edge).
    const QString path = WritePhoto(dir, "off.jpg", QSize(600, 400));
    mainPage.previewPath = path;
    services.imageWidth = 600;
    services.imageHeight = 400;
    store->FindWatermark(textId)->x = -0.6f;
    ASSERT_TRUE(Show(path));
    WaitForCanvas();
    canvas->resize(800, 600);
    QCoreApplication::processEvents();
    WaitForCanvas();
    const Watermark* shown = store->FindWatermark(textId);
    EXPECT_EQ(shown->x, -0.6f) << "the pass does not pull the watermark back onto the photo";
    EXPECT_EQ(shown->y, 0.1f);
    const QRectF image = canvas->GetImageLayer()->GetFrame();
    const QRectF frame = canvas->GetCanvasWatermark(textId)->layer->GetFrame();
    // Pinned right: the gap between the watermark's right edge and the photo's is x photo widths.
    EXPECT_NEAR(image.right() - frame.right(), -0.6 * image.width(), 1);
    if (const char* out = std::getenv("TESSARO_CANVAS_PNG_DIR"))
        Render().save(QString::fromLocal8Bit(out) + QStringLiteral("/canvas-layout-pass.png"));
}

TEST_F(CanvasPhotoTest, TheFaceScanNoticeTellsTheCountForTheCurrentPhotoOnly)
{
    const QString path = WritePhoto(dir, "faces.jpg", QSize(200, 150));
    services.imageWidth = 200;
    services.imageHeight = 150;
    std::vector<QVariant> notices;
    const QMetaObject::Connection connection =
        QObject::connect(&FaceScanNotifier::Instance(), &FaceScanNotifier::didFinish,
                         [&notices](const QVariant& object) { notices.push_back(object); });

    // No cover burned in: no scan, no notice.
    mainPage.previewPath = path;
    ASSERT_TRUE(Show(path));
    QCoreApplication::processEvents();
    EXPECT_TRUE(notices.empty());

    // A cover on every pair of eyes is burned in: one scan, no face found.
    Watermark* cover = Add(Watermark::TYPE_COVER);
    cover->coverPlacement = 1;
    ASSERT_TRUE(Show(path));
    QCoreApplication::processEvents();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].toLongLong(), 0);

    // The photo is no longer current when its render ends: nothing is told.
    mainPage.previewPath = dir.filePath("another.jpg");
    ASSERT_TRUE(Show(path));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.size(), 1u);
    QObject::disconnect(connection);
}

// A landmark finder that sees a face in the middle of every picture longer than the detector's small
// copy, that is in each tile of a whole photo's fine pass, and none in a small picture.
class TileFaceLandmarker : public FaceLandmarker
{
public:
    FaceLandmarkResult Detect(const QImage& picture) override
    {
        FaceLandmarkResult result;
        if (std::max(picture.width(), picture.height()) > 960)
            result.faces.push_back(FaceObservation{QRectF(0.45, 0.44, 0.1, 0.12), {}, {}});
        return result;
    }
};

// The preview covers the faces the export covers: those of the whole photo, not of the preview's own
// smaller picture, where small faces are lost.
TEST_F(CanvasPhotoTest, ThePreviewCoversTheFacesTheExportCovers)
{
    VisionFaceDetector::InstallLandmarker(std::make_shared<TileFaceLandmarker>());
    const QString path = WritePhoto(dir, "group.jpg", QSize(4000, 3000));
    mainPage.previewPath = path;
    services.imageWidth = 4000;
    services.imageHeight = 3000;
    Watermark* cover = Add(Watermark::TYPE_COVER);
    cover->coverPlacement = 2; // every whole face
    cover->coverFillMode = 0;
    cover->colorR = cover->colorB = 0;
    cover->colorG = 1;
    std::vector<QVariant> notices;
    const QMetaObject::Connection connection =
        QObject::connect(&FaceScanNotifier::Instance(), &FaceScanNotifier::didFinish,
                         [&](const QVariant& object) { notices.push_back(object); });
    canvas->SyncWatermarks();
    ASSERT_TRUE(Show(path));
    QCoreApplication::processEvents();
    QObject::disconnect(connection);

    // The export of the same photo.
    const StillPhotoSnapshot snapshot = StillPhotoLayerBuilder_TakeSnapshot();
    KwBitmap photo;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(photo.LoadEncoded(file.readAll(), {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    const StillPhotoResult exported = StillPhotoRenderer::RenderPhoto(snapshot, photo, false, nullptr);
    VisionFaceDetector::InstallLandmarker(nullptr);
    ASSERT_FALSE(exported.picture.IsNull());
    ASSERT_GT(exported.faceScanCount, 1);

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].toLongLong(), exported.faceScanCount);
    // Where the export has a cover, so has the preview: the first tile's face, near the top-left.
    const QImage image = Render();
    if (const char* out = std::getenv("TESSARO_CANVAS_PNG_DIR")) {
        image.save(QString::fromLocal8Bit(out) + QStringLiteral("/canvas-preview-faces.png"));
        exported.picture.GetQImage()
            .scaled(800, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(QString::fromLocal8Bit(out) + QStringLiteral("/export-faces.png"));
    }
    const QRectF shown = canvas->GetImageLayer()->GetFrame();
    const QImage full = exported.picture.GetQImage();
    int checked = 0;
    for (int y = 0; y < full.height(); y += 8)
        for (int x = 0; x < full.width(); x += 8)
            // Inside a cover, away from its edges.
            if (x >= 24 && y >= 24 && x + 24 < full.width() && y + 24 < full.height() &&
                NearPixel(full.pixel(x, y), QColor(0, 255, 0), 20) &&
                NearPixel(full.pixel(x - 24, y - 24), QColor(0, 255, 0), 20) &&
                NearPixel(full.pixel(x + 24, y + 24), QColor(0, 255, 0), 20)) {
                const QPointF at(shown.x() + (x + 0.5) * shown.width() / full.width(),
                                 shown.y() + (y + 0.5) * shown.height() / full.height());
                const QRgb seen = image.pixel(at.toPoint());
                EXPECT_TRUE(NearPixel(seen, QColor(0, 255, 0), 60))
                    << x << "," << y << std::hex << " " << seen;
                ++checked;
                if (HasFailure()) return;
            }
    EXPECT_GT(checked, 0);
}

TEST_F(CanvasPhotoTest, TheBusyIndicatorWaitsHalfASecondExceptForAnExport)
{
    QWidget* wheel = canvas->GetProgressWheelView();
    ASSERT_NE(wheel, nullptr);
    KwAnimationClock clock; // the wheel's delays and fades move with it alone
    clock.Install();
    // A render that is over within half a second never shows it.
    const QString path = WritePhoto(dir, "quick.jpg", QSize(200, 150));
    mainPage.previewPath = path;
    ASSERT_TRUE(Show(path));
    clock.Advance(0.45);
    QCoreApplication::processEvents();
    clock.Advance(0.6);
    EXPECT_TRUE(wheel->isHidden());

    // An export of the window shows it at once; 1.05 s after it ends it fades out.
    const uint64_t run = ExportRun::TryBegin();
    ASSERT_NE(run, 0u);
    canvas->SetCatalystExportBusy(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wheel->isHidden(); }, 200));
    EXPECT_TRUE(canvas->IsAppBusy());
    ExportRun::End(run);
    EXPECT_FALSE(canvas->IsAppBusy());
    canvas->SetCatalystExportBusy(false);
    QCoreApplication::processEvents(); // the check of the wheel
    clock.Advance(1.0);
    EXPECT_FALSE(wheel->isHidden());
    clock.Advance(0.1);
    clock.Advance(0.6); // the fade
    EXPECT_TRUE(wheel->isHidden());
}

// While the colour picker's eyedropper is on, a busy canvas never brings the indicator up over the
// magnifying glass; once it is off, the indicator comes.
TEST_F(CanvasPhotoTest, TheBusyIndicatorStaysAwayInEyedropperMode)
{
    struct EyeDropperOn : CanvasEyeDropper
    {
        bool on = true;
        bool IsInEyeDropperMode() override { return on; }
    } picker;
    CanvasEyeDropper_Install(&picker);
    QWidget* wheel = canvas->GetProgressWheelView();
    ASSERT_NE(wheel, nullptr);
    CanvasPendingIds::Add(CanvasPendingIds::Image, 77); // a picture being loaded: the canvas is busy
    canvas->UpdateProgressWheel();
    bool everShown = false;
    (void)QTest::qWaitFor(
        [&] {
            everShown = everShown || !wheel->isHidden();
            return false;
        },
        1200);
    EXPECT_FALSE(everShown);

    picker.on = false;
    canvas->UpdateProgressWheel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wheel->isHidden(); }, 5000));
    CanvasPendingIds::RemoveOne(CanvasPendingIds::Image, 77);
    canvas->UpdateProgressWheel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return wheel->isHidden(); }, 5000));
    CanvasEyeDropper_Install(nullptr);
}

TEST(CanvasPreviewDecode, TheSmallestReducedDecodeThatCoversTheCanvasUpright)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Stored 1200 x 800 with the top-left quarter blue, shown turned (EXIF orientation 6: 800 x 1200).
    QImage stored(1200, 800, QImage::Format_RGB32);
    stored.fill(QColor(220, 0, 0));
    QPainter(&stored).fillRect(QRect(0, 0, 600, 400), QColor(0, 0, 230));
    const QString path = dir.filePath("turned.jpg");
    ASSERT_TRUE(stored.save(path, "JPEG", 95));
    const QString thumbnail = dir.filePath("thumb.jpg");
    ASSERT_TRUE(stored.scaled(160, 107).save(thumbnail, "JPEG", 90));
    ASSERT_TRUE(WriteWithExifTool(path, {"-Orientation#=6", "-ThumbnailImage<=" + thumbnail}));
    QByteArray bytes;
    ASSERT_TRUE(KwImageDecoder::ReadFile(path, &bytes));

    struct Case
    {
        QSize box, expected;
    };
    // 1/2 (600 long) covers 450 and is smoothed down; 1/8 (150) covers 100 exactly; a larger box never
    // enlarges.
    for (const Case& c :
         {Case{{300, 450}, {300, 450}}, Case{{100, 150}, {100, 150}}, Case{{2000, 2000}, {800, 1200}}}) {
        KwBitmap photo;
        ASSERT_TRUE(CanvasPhotoDisplay::DecodePreview(bytes, c.box, 1, photo));
        EXPECT_EQ(QSize(photo.width, photo.height), c.expected);
        // Upright: the stored top-left corner is now the top-right one.
        const QImage pixels = photo.GetUIImage().GetUprightQImage();
        EXPECT_TRUE(NearPixel(pixels.pixel(pixels.width() - 5, 5), QColor(0, 0, 230)));
        EXPECT_TRUE(NearPixel(pixels.pixel(5, 5), QColor(220, 0, 0)));
    }

    // The EXIF thumbnail, upright.
    const QImage small = CanvasPhotoDisplay::DecodeExifThumbnail(bytes);
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.size(), QSize(107, 160));
    EXPECT_TRUE(NearPixel(small.pixel(small.width() - 5, 5), QColor(0, 0, 230)));
    // A thumbnail of another shape (black bars) and a file without one give none.
    ASSERT_TRUE(stored.scaled(160, 120).save(thumbnail, "JPEG", 90));
    ASSERT_TRUE(WriteWithExifTool(path, {"-ThumbnailImage<=" + thumbnail}));
    ASSERT_TRUE(KwImageDecoder::ReadFile(path, &bytes));
    EXPECT_TRUE(CanvasPhotoDisplay::DecodeExifThumbnail(bytes).isNull());
    ASSERT_TRUE(KwImageDecoder::ReadFile(thumbnail, &bytes));
    EXPECT_TRUE(CanvasPhotoDisplay::DecodeExifThumbnail(bytes).isNull());
}
