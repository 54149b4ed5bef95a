// The still-photo render: the photo pass (upright source, crop, filters, burned-in covers, the face
// counter) and the watermark layers drawn over the full photo.
#include "canvas/StillPhotoRenderer.h"

#include "canvas/CensorWatermarkLayer.h"
#include "canvas/StillPhotoLayerBuilder.h"

#include "CanvasTestUtil.h"

#include "imaging/KwBitmap.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwJpegReader.h"
#include "platform/KwTextLayer.h"
#include "redaction/FaceLandmarker.h"
#include "redaction/VisionFaceDetector.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// Answers the programmed faces (fractions of the picture) for every request; fails when told.
class FixedLandmarker : public FaceLandmarker
{
public:
    // Ignores the picture. On failure the list of faces stays empty even if some are programmed,
    // so a failed scan and a scan that finds nothing differ in the flag alone.
    FaceLandmarkResult Detect(const QImage&) override
    {
        FaceLandmarkResult result;
        result.failed = fail;
        if (!fail) result.faces = faces;
        return result;
    }
    // Tests change these two between renders; the detector holds the same object through the
    // shared pointer, so the next scan sees the new values.
    std::vector<FaceObservation> faces;
    bool fail = false;
};

// Each eye is four points 0.004 left, right, above and below its centre, so the box around them is
// centred on the given point. For an eye at 0.4, 0.35 it runs from 0.396 to 0.404 across and from
// 0.346 to 0.354 down.
FaceObservation FaceWithEyes(QRectF box, QPointF left, QPointF right)
{
    const double d = 0.004;
    FaceObservation face;
    face.box = box;
    face.leftEye = {{left.x() - d, left.y()},
                    {left.x() + d, left.y()},
                    {left.x(), left.y() - d},
                    {left.x(), left.y() + d}};
    face.rightEye = {{right.x() - d, right.y()},
                     {right.x() + d, right.y()},
                     {right.x(), right.y() - d},
                     {right.x(), right.y() + d}};
    return face;
}

Watermark Record(int32_t type, double id)
{
    Watermark record;
    record.type = type;
    record.id = id;
    // Marks the record as active.
    record.selected = true;
    return record;
}

// A blue, opaque cover whose place and size are fractions of the picture. With shape 1, the
// rectangle, and no turn it is burned into the photo's pixels, so tests can see it without a layer
// builder. A rounded or turned cover is drawn by its layer and needs one.
Watermark ManualCover(double id, float x, float y, float w, float h, int32_t mode = 0)
{
    Watermark record = Record(Watermark::TYPE_COVER, id);
    record.x = x;
    record.y = y;
    record.coverWidth = w;
    record.coverHeight = h;
    record.coverShape = 1;
    record.coverFillMode = mode;
    record.imageScale = 1;
    record.colorR = 0;
    record.colorG = 0;
    record.colorB = 1;
    record.coverStrength = 0.5f;
    record.opacity = 1;
    return record;
}

// Four quadrants: red, green / blue, white.
QImage Quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h / 2, Qt::red);
    painter.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    painter.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
    return image;
}

// Loads at the image's own size and at scale 1, so a pixel position in the image is the same
// position in the bitmap, which the probes below rely on.
bool LoadPhoto(KwBitmap& bitmap, const QImage& image)
{
    return bitmap.Load(KwImage(image), KwGSize{float(image.width()), float(image.height())},
                       BITMAP_ARGB32 | BITMAP_SCALE_1);
}

// The tolerance applies to each channel by itself, alpha included, so a clear pixel does not pass
// for an opaque one of the same colour.
bool NearColour(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// The landmarker is installed for the whole process, not for one render. Each test gets a new one,
// and TearDown takes it out again so that the programmed faces do not leak into later tests.
class StillPhotoTest : public ::testing::Test
{
protected:
    void SetUp() override { VisionFaceDetector::InstallLandmarker(landmarker); }
    void TearDown() override { VisionFaceDetector::InstallLandmarker(nullptr); }

    std::shared_ptr<FixedLandmarker> landmarker = std::make_shared<FixedLandmarker>();
};

} // namespace

TEST_F(StillPhotoTest, NothingActiveGivesTheSourceItself)
{
    KwBitmap photo;
    ASSERT_TRUE(LoadPhoto(photo, Quadrants(40, 20)));
    // Remembered before the render, to be compared with the address of the result's pixels.
    const uint8_t* pixels = photo.pixels;
    StillPhotoSnapshot snapshot;
    const StillPhotoResult result = StillPhotoRenderer::RenderPhoto(snapshot, photo, true, nullptr);
    ASSERT_FALSE(result.picture.IsNull());
    // -1 stands for no scan: there is no automatic cover to look for. That also keeps the demand
    // for faces, passed as true here, from failing the render.
    EXPECT_EQ(result.faceScanCount, -1);
    EXPECT_EQ(result.picture.GetQImage().size(), QSize(40, 20));
    // The picture shares the decoded pixels: no frame was copied.
    EXPECT_EQ(result.picture.GetQImage().constBits(), pixels);
}

TEST_F(StillPhotoTest, OrientationSixIsRenderedUpright)
{
    // A landscape picture stored on its side, as a camera held upright writes it.
    QImage stored = Quadrants(60, 40).transformed(QTransform().rotate(-90));
    KwImageMetadata metadata;
    // Orientation 6 asks the reader to turn the stored picture 90 degrees clockwise, which undoes
    // the turn of -90 above. The stored picture is 40 x 60, with the red quadrant at its bottom
    // left.
    metadata.SetOrientation(KwImageMetadata::ORIENT_RIGHT); // EXIF orientation 6
    QTemporaryDir dir;
    const QString path = dir.filePath("six.jpg");
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(stored), KwFilePath(path), 0.05f, KwStr(kUTTypeJPEG),
                                          metadata.GetProperties(), nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    KwBitmap photo;
    ASSERT_TRUE(photo.LoadEncoded(file.readAll(), {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    const StillPhotoResult result =
        StillPhotoRenderer::RenderPhoto(StillPhotoSnapshot(), photo, false, nullptr);
    const QImage picture = result.picture.GetQImage();
    // The size alone shows that the turn was applied, as the stored picture is 40 wide and 60
    // high. The colours then show that it went the right way round.
    ASSERT_EQ(picture.size(), QSize(60, 40));
    // JPEG is lossy, hence the wide tolerance; the probes keep at least 10 pixels away from the
    // borders between the quadrants.
    EXPECT_TRUE(NearColour(picture.pixelColor(10, 10), Qt::red, 40));
    EXPECT_TRUE(NearColour(picture.pixelColor(50, 10), Qt::green, 40));
    EXPECT_TRUE(NearColour(picture.pixelColor(10, 30), Qt::blue, 40));
}

// Zoom 0 fits and zoom 1 fills; dx runs from -1 at the photo's left edge to 1 at its right.
// Fitted, the photo covers rows 5 to 14, so the probe at 10, 2 meets the frame's own colour.
// Filled with dx 1, the frame shows the photo from x = 20 on, so the probe at 2, 2 lands on photo
// pixel 22, 2, which is green.
TEST_F(StillPhotoTest, CropPlacesThePhotoInTheWorkingFrame)
{
    struct Case
    {
        const char* name;
        float zoom, dx, opacity;
        QPoint probe;
        QColor expected;
    };
    // A 40 x 20 photo in a 20 x 20 frame: fit is 20 x 10 centred, fill 40 x 20.
    const Case cases[] = {
        {"fit, opaque frame", 0, 0, 1, {10, 2}, QColor(255, 255, 0)},
        {"fit, clear frame", 0, 0, 0, {10, 2}, QColor(0, 0, 0, 0)},
        {"fit shows the whole photo", 0, 0, 1, {2, 7}, Qt::red},
        {"fill at the left edge", 1, -1, 1, {2, 2}, Qt::red},
        {"fill at the left edge ends mid-photo", 1, -1, 1, {18, 2}, Qt::red},
        {"fill at the right edge", 1, 1, 1, {2, 2}, Qt::green},
    };
    for (const Case& c : cases) {
        StillPhotoSnapshot snapshot;
        snapshot.workingSize = KwGSize{20, 20};
        Watermark crop = Record(Watermark::TYPE_CROP, 1);
        crop.sizeZoom = c.zoom;
        crop.sizeDx = c.dx;
        crop.opacity = c.opacity;
        crop.colorR = crop.colorG = 1;
        // This crop differs from the real one enough to be noticed: it fills the frame and is
        // clear, so if it counted, the first case would show the photo at 10, 2 instead of yellow.
        Watermark earlier = crop;
        earlier.id = 2;
        earlier.sizeZoom = 1;
        earlier.opacity = 0;
        snapshot.records = {earlier, crop}; // only the later crop counts
        KwBitmap photo;
        ASSERT_TRUE(LoadPhoto(photo, Quadrants(40, 20)));
        const QImage picture =
            StillPhotoRenderer::RenderPhoto(snapshot, photo, false, nullptr).picture.GetQImage();
        ASSERT_EQ(picture.size(), QSize(20, 20)) << c.name;
        EXPECT_TRUE(NearColour(picture.pixelColor(c.probe), c.expected)) << c.name;
    }
}

TEST_F(StillPhotoTest, ManualCoversAreKeptInsideThePhoto)
{
    StillPhotoSnapshot snapshot;
    snapshot.records = {ManualCover(1, 0.95f, 0, 0.2f, 0.5f)}; // moved left to x = 0.8
    KwBitmap photo;
    ASSERT_TRUE(LoadPhoto(photo, Quadrants(100, 100)));
    const QImage picture =
        StillPhotoRenderer::RenderPhoto(snapshot, photo, false, nullptr).picture.GetQImage();
    // The cover would reach 0.95 + 0.2 = 1.15, so it is moved to 0.8 with its width kept: pixels
    // 80 to 99 across and 0 to 49 down. Column 78 is just outside it and row 60 is below it.
    EXPECT_TRUE(NearColour(picture.pixelColor(81, 10), Qt::blue));
    EXPECT_TRUE(NearColour(picture.pixelColor(78, 10), Qt::green));
    EXPECT_TRUE(NearColour(picture.pixelColor(90, 60), Qt::white));
}

TEST_F(StillPhotoTest, BlurAndPixelateSampleTheRegion)
{
    for (int mode : {1, 2}) {
        StillPhotoSnapshot snapshot;
        // The region spans pixels 25 to 74 both ways, so the probes at 10, 10 and 90, 90 lie well
        // outside it and have to keep their plain colours.
        snapshot.records = {ManualCover(1, 0.25f, 0.25f, 0.5f, 0.5f, mode)};
        KwBitmap photo;
        ASSERT_TRUE(LoadPhoto(photo, Quadrants(100, 100)));
        const QImage picture =
            StillPhotoRenderer::RenderPhoto(snapshot, photo, false, nullptr).picture.GetQImage();
        // The middle mixes the four quadrants; the corners of the photo are untouched.
        const QColor middle = picture.pixelColor(50, 50);
        EXPECT_GT(middle.red(), 40) << mode;
        EXPECT_GT(middle.green(), 40) << mode;
        EXPECT_GT(middle.blue(), 40) << mode;
        EXPECT_TRUE(NearColour(picture.pixelColor(10, 10), Qt::red)) << mode;
        EXPECT_TRUE(NearColour(picture.pixelColor(90, 90), Qt::white)) << mode;
    }
}

TEST_F(StillPhotoTest, FaceCounterAndRequiredFaces)
{
    Watermark automatic = ManualCover(1, 0, 0, 0.1f, 0.1f);
    // Placement 1 puts the cover on the eyes, so the render has to scan for faces first.
    automatic.coverPlacement = 1;
    struct Case
    {
        const char* name;
        bool fail, withFace, requireFaces;
        int64_t count;
        bool rendered;
    };
    // The count is the number of faces found, or -2 when the scan failed, which is kept apart from
    // the 0 of a scan that found none. With no face, the picture is withheld if faces are required
    // and rendered if they are not.
    const Case cases[] = {
        {"export without faces", false, false, true, 0, false},
        {"preview without faces", false, false, false, 0, true},
        {"failed scan", true, false, false, -2, true},
        {"one face", false, true, true, 1, true},
    };
    for (const Case& c : cases) {
        landmarker->fail = c.fail;
        // The landmarker is shared by the rows of this test, so a face left over from one row
        // would be found in the next.
        landmarker->faces.clear();
        if (c.withFace)
            landmarker->faces.push_back(FaceWithEyes({0.3, 0.2, 0.4, 0.5}, {0.4, 0.35}, {0.6, 0.35}));
        StillPhotoSnapshot snapshot;
        snapshot.records = {automatic};
        KwBitmap photo;
        ASSERT_TRUE(LoadPhoto(photo, Quadrants(100, 100)));
        const StillPhotoResult result =
            StillPhotoRenderer::RenderPhoto(snapshot, photo, c.requireFaces, nullptr);
        EXPECT_EQ(result.faceScanCount, c.count) << c.name;
        EXPECT_EQ(!result.picture.IsNull(), c.rendered) << c.name;
        if (c.withFace) {
            // The eye bar: 0.82 of the face width, centred between the eyes.
            const QImage picture = result.picture.GetQImage();
            // The face spans pixels 30 to 70 across and 20 to 70 down, with the eyes at 40 and 60
            // on row 35. The bar is 0.82 x 40 = 32.8 wide, about 33.6 to 66.4, and the probe is
            // its middle.
            EXPECT_TRUE(NearColour(picture.pixelColor(50, 35), Qt::blue)) << c.name;
            EXPECT_TRUE(NearColour(picture.pixelColor(50, 60), Qt::blue, 255) &&
                        !NearColour(picture.pixelColor(50, 60), Qt::blue))
                << c.name;
        }
    }
}

TEST_F(StillPhotoTest, EyeBarFallsBackToTheFullFace)
{
    const QRectF box(100, 100, 100, 120);
    // Turns two eye centres into a face with a fixed box of 100 x 120 at 100, 100 and an eye box
    // of 2 x 2 around each centre.
    auto eyes = [](QPointF l, QPointF r) {
        return RedactionFace{QRectF(100, 100, 100, 120), QRectF(l - QPointF(1, 1), QSizeF(2, 2)),
                             QRectF(r - QPointF(1, 1), QSizeF(2, 2))};
    };
    struct Case
    {
        const char* name;
        RedactionFace face;
        int32_t placement;
        bool eyeBar;
    };
    // The bar needs both eyes, a plausible distance between them and a place in the upper part of
    // the face. In a face 100 wide, 40 apart passes while 22 and 90 do not. The box's centre is at
    // y = 160, so eyes at 170 are too low. Placement 2 asks for the full face even where the eyes
    // would do.
    const Case cases[] = {
        {"eyes fine", eyes({130, 140}, {170, 140}), 1, true},
        {"full face asked", eyes({130, 140}, {170, 140}), 2, false},
        {"too close", eyes({140, 140}, {162, 140}), 1, false},
        {"too far", eyes({105, 140}, {195, 140}), 1, false},
        {"below the centre", eyes({130, 170}, {170, 170}), 1, false},
        {"one eye missing", RedactionFace{box, QRectF(129, 139, 2, 2), QRectF()}, 1, false},
    };
    for (const Case& c : cases) {
        bool usable = false;
        const QRectF rect = StillPhotoRenderer::FaceCoverRect(c.face, c.placement, &usable);
        // The bar is 0.82 of the face's width, 82 here, and is centred on the height of the eyes
        // rather than on the face.
        if (c.eyeBar) {
            EXPECT_NEAR(rect.width(), 82, 1e-6) << c.name;
            EXPECT_NEAR(rect.height(), 33.6, 1e-6) << c.name;
            EXPECT_NEAR(rect.center().y(), 140, 1e-6) << c.name;
        } else {
            // The full-face cover is larger than the detected box: 9 more on the left and right,
            // which makes 118, and 14.4 more above and below, which makes 148.8. QRectF's
            // comparison allows for rounding.
            EXPECT_EQ(rect, QRectF(91, 85.6, 118, 148.8)) << c.name;
        }
    }
}

TEST_F(StillPhotoTest, GlassesSitOnTheEyes)
{
    landmarker->faces = {FaceWithEyes({0.3, 0.2, 0.4, 0.5}, {0.4, 0.35}, {0.6, 0.35})};
    Watermark glasses = ManualCover(1, 0, 0, 0.1f, 0.1f, 3);
    glasses.coverPlacement = 1;
    // ManualCover sets blue; with this channel at 0 too the glasses are black, and on the white
    // photo a dark pixel can come from nothing else.
    glasses.colorB = 0;
    StillPhotoSnapshot snapshot;
    snapshot.records = {glasses};
    KwBitmap photo;
    QImage white(100, 100, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    ASSERT_TRUE(LoadPhoto(photo, white));
    const QImage picture =
        StillPhotoRenderer::RenderPhoto(snapshot, photo, true, nullptr).picture.GetQImage();
    EXPECT_TRUE(NearColour(picture.pixelColor(40, 35), Qt::black)); // a lens
    EXPECT_LT(picture.pixelColor(50, 35).red(), 80);                // the bridge, thinner than two pixels
    EXPECT_TRUE(NearColour(picture.pixelColor(50, 42), Qt::white)); // below the bridge, between the lenses
    EXPECT_TRUE(NearColour(picture.pixelColor(40, 60), Qt::white));
}

// Mode 7 is none of the known effects. The render gives no picture at all rather than a photo in
// which the area meant to be covered is still visible.
TEST_F(StillPhotoTest, UnknownCoverModeFailsTheRender)
{
    StillPhotoSnapshot snapshot;
    snapshot.records = {ManualCover(1, 0.1f, 0.1f, 0.2f, 0.2f, 7)};
    KwBitmap photo;
    ASSERT_TRUE(LoadPhoto(photo, Quadrants(40, 40)));
    EXPECT_TRUE(StillPhotoRenderer::RenderPhoto(snapshot, photo, false, nullptr).picture.IsNull());
}

// A cover drawn by its layer (a rounded or turned one) that holds a value that is not a number fails the
// render, instead of letting the photo out without the cover; the same cover with numbers covers.
TEST_F(StillPhotoTest, ACoverWithAValueThatIsNotANumberFailsTheRender)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        // A pointer to a member, so that one loop can spoil a different field of the record in
        // each case.
        float Watermark::*field;
    };
    for (const Case& c :
         {Case{"width", &Watermark::coverWidth}, {"x", &Watermark::x}, {"angle", &Watermark::angle}}) {
        // The run with proper numbers comes first and shows that the same cover does render, so
        // the failure in the second run is due to the spoilt field.
        for (const bool spoilt : {false, true}) {
            Watermark cover = ManualCover(1, 0.25f, 0.25f, 0.5f, 0.5f);
            cover.coverShape = 0; // rounded: drawn by the cover's layer, not burned in
            if (spoilt) cover.*c.field = nan;
            StillPhotoSnapshot snapshot;
            snapshot.records = {cover};
            snapshot.stackingIds = {1};
            KwBitmap photo;
            ASSERT_TRUE(LoadPhoto(photo, Quadrants(100, 100)));
            // The real layer builder is passed because this cover is drawn by its layer.
            const StillPhotoResult result =
                StillPhotoRenderer::RenderPhoto(snapshot, photo, false, &StillPhotoLayerBuilder_Build);
            EXPECT_EQ(result.picture.IsNull(), spoilt) << c.what;
            // Guards the probe: if the expectation above has failed, there is no picture to read a
            // pixel from. The probe at 50, 50 would be white without the cover.
            if (!spoilt && !result.picture.IsNull()) {
                EXPECT_TRUE(NearColour(result.picture.GetQImage().pixelColor(50, 50), Qt::blue)) << c.what;
            }
        }
    }
}

// With an empty bitmap, PreparePhoto makes one of the canvas's size. A canvas of 0 x 0 leaves
// nothing to make, which is reported through the same flag as a lack of memory.
TEST_F(StillPhotoTest, NoPhotoGivesABlankCanvasAndNoSizeRunsOutOfMemory)
{
    StillPhotoSnapshot snapshot;
    snapshot.canvasSize = KwGSize{30, 20};
    StillPhotoResult result;
    KwBitmap photo;
    ASSERT_TRUE(StillPhotoRenderer::PreparePhoto(snapshot, photo, false, false, 1, &result));
    EXPECT_EQ(photo.width, 30);
    EXPECT_FALSE(result.outOfMemory);
    snapshot.canvasSize = KwGSize{0, 0};
    KwBitmap none;
    EXPECT_FALSE(StillPhotoRenderer::PreparePhoto(snapshot, none, false, false, 1, &result));
    EXPECT_TRUE(result.outOfMemory);
}

// A crop that asks for more pixels than the budget is refused as out of memory, at once and without
// asking for its picture's memory, in the export as in the preview (whose frame is fitted to the canvas).
TEST_F(StillPhotoTest, ACropBeyondThePixelBudgetIsRefusedWithoutAllocating)
{
    struct Case
    {
        int32_t sizeMode;
        float width, height;
        bool within;
    };
    // In mode 2 the limit falls between 16384 x 16384, which is 268,435,456 pixels, and one column
    // more. In mode 0 the height plays no part: 16384 passes with a height of 99999, and 100000 is
    // refused with a height of 64, although 100000 x 64 would be just 6.4 million. A value that is
    // not a number fails every comparison, so a plain test for too large would let it through.
    for (const Case& c : {Case{2, 6400, 6400, true},
                          {0, 16384, 99999, true},
                          {2, 16384, 16384, true},
                          {2, 16385, 16384, false},
                          {2, 100000, 100000, false},
                          {0, 100000, 64, false},
                          {2, std::numeric_limits<float>::infinity(), 64, false},
                          {2, std::numeric_limits<float>::quiet_NaN(), 64, false}}) {
        Watermark crop = Record(Watermark::TYPE_CROP, 1);
        crop.sizeMode = c.sizeMode;
        crop.imageWidth = c.width;
        crop.imageHeight = c.height;
        EXPECT_EQ(StillPhotoRenderer::IsCropWithinPixelBudget(crop), c.within)
            << c.width << " x " << c.height;
    }
    // The second frame is small by itself, so that refusal has to come from the crop's own numbers
    // and not from the size of the frame.
    for (const KwGSize frame : {KwGSize{100000, 100000}, KwGSize{120, 120}}) {
        Watermark crop = Record(Watermark::TYPE_CROP, 1);
        crop.sizeMode = 2;
        crop.imageWidth = 100000;
        crop.imageHeight = 100000;
        StillPhotoSnapshot snapshot;
        snapshot.workingSize = frame;
        snapshot.records = {crop};
        KwBitmap photo;
        ASSERT_TRUE(LoadPhoto(photo, Quadrants(160, 120)));
        StillPhotoResult result;
        // Created after the photo is loaded, so that the photo's own memory is not counted.
        AllocationProbe probe;
        EXPECT_FALSE(StillPhotoRenderer::PreparePhoto(snapshot, photo, true, false, 1, &result));
        EXPECT_TRUE(result.outOfMemory);
        // Where allocations cannot be watched, this check is skipped; the refusal itself has been
        // tested above in either case.
        if (AllocationProbe::Available()) {
            EXPECT_LT(probe.Largest(), AllocationProbe::kLargeBlock);
        }
    }
}

TEST_F(StillPhotoTest, PhotoWithEveryKindOfWorkMatchesItsGoldenPicture)
{
    // A 160 x 120 photo cropped into a 120 x 120 frame, sepia, a solid cover burned in, a turned
    // pixelate cover drawn by its layer, a frame, a half-transparent logo and a text with a shadow.
    StillPhotoSnapshot snapshot;
    snapshot.workingSize = KwGSize{120, 120};
    Watermark crop = Record(Watermark::TYPE_CROP, 1);
    crop.sizeZoom = 0.5f;
    crop.opacity = 1;
    crop.colorR = 0.2f, crop.colorG = 0.3f, crop.colorB = 0.4f;
    Watermark filter = Record(Watermark::TYPE_FILTER, 2);
    filter.filter.name = "CISepiaTone";
    filter.filterBlendLevel = 1;
    Watermark burned = ManualCover(3, 0.1f, 0.6f, 0.25f, 0.1f);
    Watermark turned = ManualCover(4, 0.55f, 0.55f, 0.3f, 0.2f, 2);
    turned.angle = 20;
    turned.coverShape = 0;
    Watermark border = Record(Watermark::TYPE_BORDER, 5);
    Watermark logo = Record(Watermark::TYPE_GRAPHIC, 6);
    Watermark text = Record(Watermark::TYPE_TEXT, 7);
    snapshot.records = {crop, filter, burned, turned, border, logo, text};
    // Names just the records that have a layer. The crop, the filter and the burned-in cover
    // belong to the photo pass and are missing here on purpose. The builder below returns its
    // layers in this same order.
    snapshot.stackingIds = {5, 6, 4, 7};

    // Makes fixed layers by hand in place of StillPhotoLayerBuilder_Build. Each one points to its
    // record inside the snapshot, so the snapshot has to outlive the layers.
    const auto build = [](const StillPhotoSnapshot& shot, QSizeF size) {
        std::vector<StillPhotoLayer> layers;
        auto frame = KwLayer::Create();
        frame->SetFrame(QRectF(QPointF(0, 0), size));
        frame->SetBorderWidth(6);
        frame->SetBorderColor(QColor(250, 250, 250));
        layers.push_back({shot.Find(5), frame, nullptr});
        QImage mark(40, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the ellipse leaves the corners untouched, so
        // they have to be cleared first.
        mark.fill(Qt::transparent);
        {
            // Lives in a block of its own so that it has finished with the picture before
            // SetContents takes it.
            QPainter painter(&mark);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(240, 200, 40));
            painter.drawEllipse(QRectF(2, 2, 36, 36));
        }
        auto picture = KwLayer::Create();
        picture->SetFrame(QRectF(10, 10, 40, 40));
        picture->SetContents(mark);
        picture->SetOpacity(0.5);
        layers.push_back({shot.Find(6), picture, nullptr});
        // The layer is made for id 4, the same id as the record of the turned cover it is paired
        // with.
        layers.push_back({shot.Find(4), KwLayer::Make<CensorWatermarkLayer>(4.0), nullptr});
        auto caption = KwLayer::Make<KwTextLayer>();
        caption->SetFont(CanvasTestFont(14));
        caption->SetText(QStringLiteral("Tessaro"));
        caption->SetForegroundColor(Qt::white);
        caption->SetAlignment(Qt::AlignCenter);
        caption->SetFrame(QRectF(20, 90, 80, 22));
        caption->SetShadowColor(Qt::black);
        caption->SetShadowOpacity(0.8);
        caption->SetShadowOffset(QSizeF(2, 2));
        caption->SetShadowRadius(3);
        layers.push_back({shot.Find(7), caption, nullptr});
        return layers;
    };
    KwBitmap photo;
    QImage source(160, 120, QImage::Format_ARGB32_Premultiplied);
    // Red rises to the right, up to 253, and green downwards, up to 238, while blue switches
    // between 0 and 200 in squares of 8 pixels. A shift, a wrong scale or a missing effect
    // therefore changes the picture almost anywhere.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            source.setPixel(x, y, qRgb(x * 255 / 160, y * 2, ((x / 8 + y / 8) & 1) * 200));
    ASSERT_TRUE(LoadPhoto(photo, source));
    const StillPhotoResult result = StillPhotoRenderer::RenderPhoto(snapshot, photo, false, build);
    ASSERT_FALSE(result.picture.IsNull());
    const QImage picture = result.picture.GetQImage();
    ASSERT_EQ(picture.size(), QSize(120, 120));
    // These probes come before the golden comparison so that a failure names the part that is
    // wrong.
    EXPECT_TRUE(NearColour(picture.pixelColor(20, 78), Qt::blue));             // the burned-in cover
    EXPECT_TRUE(NearColour(picture.pixelColor(2, 60), QColor(250, 250, 250))); // the frame
    ExpectGolden(picture, "still-photo-everything");
}

TEST(StillPhotoBandRenderer, LayersDrawnAheadWhileTheDecodeIsBehindMatchLayersDrawnAtOnce)
{
    // A shadowed half-transparent layer low in the photo: drawn offscreen, so drawn ahead when the
    // encoder waits for rows the decode has not reached.
    Watermark record;
    const StillPhotoLayerBuilder build = [&record](const StillPhotoSnapshot&, QSizeF) {
        KwLayerRef layer = KwLayer::Create();
        // The fractions put the layer's edges between pixels, where they blend with the photo, so
        // a small difference in position between the two ways of drawing would change colours.
        // Starting at row 300 of 400, it is far from decoded when a slow run begins.
        layer->SetFrame(QRectF(30.5, 300.25, 140, 40));
        layer->SetBackgroundColor(QColor(230, 60, 20));
        layer->SetOpacity(0.7);
        layer->SetShadowOpacity(0.9);
        layer->SetShadowRadius(5);
        layer->SetShadowOffset(QSizeF(4, 6));
        return std::vector<StillPhotoLayer>{{&record, layer, {}}};
    };
    QImage source(200, 400, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) source.setPixel(x, y, qRgb(x, y / 2, (x * y) & 255));
    // Plays both sides of an export: a thread that delivers the photo's rows and, on this thread,
    // an encoder that asks for finished ones. The layers are drawn into the photo itself, which is
    // then returned.
    const auto render = [&](bool slowDecode) {
        QImage photo(source.size(), QImage::Format_RGB32);
        photo.fill(Qt::black);
        KwRowProgress progress;
        std::atomic<bool> stop{false};
        std::thread decoder([&] {
            // Rows copied in steps, each published once the consumer waits for it when slow.
            for (int y = 0; y < photo.height() && !stop; y += 16) {
                const int rows = std::min(16, photo.height() - y);
                // Both images have the same size and format, so their lines are equally long and
                // whole blocks can be copied. The photo is not shared with another QImage, so
                // scanLine here and bits() below reach the same memory; a copy of it held during
                // the render would make them detach.
                std::memcpy(photo.scanLine(y), source.constScanLine(y), size_t(photo.bytesPerLine()) * rows);
                if (slowDecode) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // Published after the copy, since the other thread may read and draw on these rows
                // as soon as the number is out.
                progress.Publish(y + rows);
            }
            // Also reached when the loop was stopped early, so a thread waiting for more rows is
            // released.
            progress.Finish(true);
        });
        // The photo has far fewer rows than this, so it is Finish that ends the wait. In the fast
        // run the decode is complete before the band renderer exists.
        if (!slowDecode) progress.WaitFor(INT_MAX);
        StillPhotoBandRenderer bands(StillPhotoSnapshot(), photo.bits(), photo.width(), photo.height(),
                                     photo.bytesPerLine(), &progress, build);
        for (int row = 0; row < photo.height();) {
            const int ready = bands.RowsReady(row);
            if (ready < 0) break;
            // Goes forward by at least one row per turn, so the loop ends even if the answer is no
            // further than the row asked for.
            row = std::max(row + 1, ready);
        }
        // Set before the join so that a decoder still at work after an early break stops at its
        // next step. The join has to come before the return: the thread uses the photo, the
        // progress and the flag, all of which belong to this call.
        stop = true;
        decoder.join();
        EXPECT_FALSE(bands.DecodeFailed());
        return photo;
    };
    const QImage atOnce = render(false);
    // Without this, two runs that both left out the layer would agree and the comparison below
    // would pass.
    EXPECT_NE(atOnce, source); // the layer was drawn
    EXPECT_EQ(render(true), atOnce);
}
