/*
 * Checks how KwBitmap takes pictures in: fitting an image into a box, turning it upright, and
 * loading from an image, a file or the resources folder. The fit and orientation tests are tables
 * of geometry worked out by hand. The file tests share a fixture with a temporary folder: bytes
 * are encoded or patched, written there and loaded by path, then size, scale and a few pixels are
 * compared. Damaged input must give a null image or a false result. Screen scale and resources
 * path are shared state that some tests change, so many loads pass a fixed-scale flag to keep
 * pixel counts independent of it.
 */
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwJpegReader.h"
#include "platform/PlatformBundle.h"
#include "support/HeicTestUtil.h"
#include "support/ImagingTestUtil.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageWriter>

#include <zlib.h>

#include <functional>

namespace {

// Uses EXPECT and not ASSERT, so a wrong rectangle reports all its wrong edges at once; the label
// tells which table row they belong to.
void ExpectRect(const KwGRect& rect, float x, float y, float w, float h, const char* what)
{
    EXPECT_FLOAT_EQ(rect.x, x) << what;
    EXPECT_FLOAT_EQ(rect.y, y) << what;
    EXPECT_FLOAT_EQ(rect.w, w) << what;
    EXPECT_FLOAT_EQ(rect.h, h) << what;
}

// A PNG whose header claims width x height pixels (the CRC made to match).
QByteArray PngClaiming(uint32_t width, uint32_t height)
{
    // Only the header is changed afterwards. The image data remains that of a single pixel, so the
    // file stays tiny whatever size it claims.
    QByteArray png = EncodeImage(SolidImage(1, 1, Qt::red, QImage::Format_RGB32), "png");
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4) ...
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian, so the highest byte goes first: 20000 is 0x4E20 and is
        // written as 00 00 4E 20.
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    // A chunk's CRC covers its type and its data but not its length: 4 + 13 = 17 bytes from offset
    // 12, with the CRC itself at 29. If it did not match, the file could be refused for its
    // checksum and the claimed size would never be tested.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

} // namespace

TEST(KwBitmapFit, ModesAsTable)
{
    // One call of FitImage and its expected outcome. The size is both input and output: sizeAfter
    // is the box as the call leaves it, which the shrinking modes reduce to the fitted image.
    struct Case
    {
        const char* what;
        KwGSize image;
        KwGSize size;
        uint32_t flags;
        KwGPoint offset;
        float zoom;
        KwGRect rect;
        KwGSize sizeAfter;
    };
    // Fit takes the smaller of the two ratios and fill the larger. For 200 x 100 in 100 x 100
    // these are 0.5 and 1, giving 100 x 50 at y = 25 and 200 x 100 at x = -50. Zoom 0.5 lies
    // halfway between them: 150 x 75. In the centred rows 50 points are free, so the image starts
    // at 25 without an offset, at 0 for -1 and at 50 for 1. Shrinking never enlarges: the 50 x 50
    // image stays as it is, while plain fit doubles it.
    const Case cases[] = {
        {"fit", {200, 100}, {100, 100}, BITMAP_FIT, {0, 0}, 0, {0, 25, 100, 50}, {100, 100}},
        {"fill", {200, 100}, {100, 100}, BITMAP_FIT_FILL, {0, 0}, 0, {-50, 0, 200, 100}, {100, 100}},
        {"centre", {200, 100}, {100, 100}, BITMAP_FIT_CENTER, {0, 0}, 0, {-50, 0, 200, 100}, {100, 100}},
        {"shrink", {200, 100}, {100, 100}, BITMAP_FIT_SHRINK, {0, 0}, 0, {0, 0, 100, 50}, {100, 50}},
        {"no fit bit", {200, 100}, {100, 100}, 0, {0, 0}, 0, {0, 0, 100, 50}, {100, 50}},
        {"zoom 0.5",
         {200, 100},
         {100, 100},
         BITMAP_FIT_ZOOM,
         {0, 0},
         0.5f,
         {-25, 12.5f, 150, 75},
         {100, 100}},
        {"zoom -1", {200, 100}, {100, 100}, BITMAP_FIT_ZOOM, {0, 0}, -1, {10, 30, 80, 40}, {100, 100}},
        {"small shrink", {50, 50}, {100, 100}, BITMAP_FIT_SHRINK, {0, 0}, 0, {0, 0, 50, 50}, {50, 50}},
        {"small fit", {50, 50}, {100, 100}, BITMAP_FIT, {0, 0}, 0, {0, 0, 100, 100}, {100, 100}},
        {"centre offset", {50, 50}, {100, 100}, BITMAP_FIT_CENTER, {1, 1}, 0, {50, 50, 50, 50}, {100, 100}},
        {"centre offset -1",
         {50, 50},
         {100, 100},
         BITMAP_FIT_CENTER,
         {-1, -1},
         0,
         {0, 0, 50, 50},
         {100, 100}},
        {"inset", {100, 100}, {100, 100}, BITMAP_FIT, {0, 0}, -1, {10, 10, 80, 80}, {100, 100}},
        {"margin", {100, 100}, {100, 100}, BITMAP_FIT, {0, 0}, 0.5f, {-50, -50, 200, 200}, {100, 100}},
        {"tall fit", {100, 200}, {100, 50}, BITMAP_FIT, {0, 0}, 0, {37.5f, 0, 25, 50}, {100, 50}},
        {"tall fill", {100, 400}, {50, 100}, BITMAP_FIT_FILL, {0, 0}, 0, {0, -50, 50, 200}, {50, 100}},
        {"shrink offset", {200, 100}, {100, 100}, BITMAP_FIT_SHRINK, {1, 1}, 0, {0, 25, 100, 50}, {100, 50}},
        // Priority: zoom, centre, fill, shrink, fit.
        {"fit and fill",
         {200, 100},
         {100, 100},
         BITMAP_FIT | BITMAP_FIT_FILL,
         {0, 0},
         0,
         {-50, 0, 200, 100},
         {100, 100}},
        {"shrink and fit",
         {200, 100},
         {100, 100},
         BITMAP_FIT | BITMAP_FIT_SHRINK,
         {0, 0},
         0,
         {0, 0, 100, 50},
         {100, 50}},
    };
    for (const Case& c : cases) {
        // A copy, because FitImage takes the size by reference and may change it, while the table
        // is constant.
        KwGSize size = c.size;
        const KwGRect rect = KwBitmap::FitImage(c.image, size, c.flags, c.offset, c.zoom);
        ExpectRect(rect, c.rect.x, c.rect.y, c.rect.w, c.rect.h, c.what);
        EXPECT_FLOAT_EQ(size.w, c.sizeAfter.w) << c.what;
        EXPECT_FLOAT_EQ(size.h, c.sizeAfter.h) << c.what;
    }
    // A width of zero has no ratio to the box, so the result is a zero rectangle instead of a
    // division by zero.
    KwGSize size{10, 10};
    ExpectRect(KwBitmap::FitImage({0, 5}, size, BITMAP_FIT, {0, 0}, 0), 0, 0, 0, 0, "empty image");
}

TEST(KwBitmapOrient, AllEightOrientations)
{
    // Unequal sides reveal a swapped width and height. As constants with constant initialisers
    // they can be used in the lambdas below without being captured.
    const int W = 4, H = 2;
    const QImage source = MarkerImage(W, H);
    using Place = std::function<QPoint(int u, int v)>;
    // Where pixel (u, v) of the source ends up in the upright result, indexed by orientation. For
    // 3, a turn to the right, (0, 0) goes to (1, 0), the top-right corner of the 2 x 4 result.
    // Entries 4 to 7 are the mirrored ones.
    const Place places[8] = {
        [](int u, int v) { return QPoint(u, v); },
        [](int u, int v) { return QPoint(W - 1 - u, H - 1 - v); },
        [](int u, int v) { return QPoint(v, W - 1 - u); },
        [](int u, int v) { return QPoint(H - 1 - v, u); },
        [](int u, int v) { return QPoint(W - 1 - u, v); },
        [](int u, int v) { return QPoint(u, H - 1 - v); },
        [](int u, int v) { return QPoint(v, u); },
        [](int u, int v) { return QPoint(H - 1 - v, W - 1 - u); },
    };
    for (int o = 0; o < 8; ++o) {
        // Given orientation on an upright image, and the image's own orientation.
        const KwImage given = KwBitmap::OrientImage(KwImage(source, 1), o, float(KW_UNSET));
        // Orientation -1 means the image's own, so both ways must give the same pixels. The unset
        // scale keeps that of the image.
        const KwImage own = KwBitmap::OrientImage(KwImage(source, 1, o), -1, float(KW_UNSET));
        for (const KwImage& result : {given, own}) {
            ASSERT_FALSE(result.IsNull()) << o;
            EXPECT_EQ(result.GetOrientation(), KwImage::Up);
            // Quarter turns, mirrored or not, exchange width and height.
            const bool turned = o == 2 || o == 3 || o == 6 || o == 7;
            ASSERT_EQ(result.GetPixelWidth(), turned ? H : W) << o;
            ASSERT_EQ(result.GetPixelHeight(), turned ? W : H) << o;
            // The comparison is exact: turning only moves pixels and must not blend neighbours.
            for (int v = 0; v < H; ++v)
                for (int u = 0; u < W; ++u)
                    EXPECT_EQ(result.GetQImage().pixel(places[o](u, v)), MarkerColor(u, v))
                        << "orientation " << o << " pixel " << u << "," << v;
        }
    }
    // Nothing to do: the same image object.
    const KwImage upright(source, 2);
    EXPECT_TRUE(KwBitmap::OrientImage(upright, -1, float(KW_UNSET)).IsSameImage(upright));
    EXPECT_TRUE(KwBitmap::OrientImage(upright, 0, 2).IsSameImage(upright));
    EXPECT_TRUE(KwBitmap::OrientImage(KwImage(), -1, 1).IsNull());
    // Another output scale keeps the size in points.
    const KwImage half = KwBitmap::OrientImage(KwImage(MarkerImage(8, 4), 2, KwImage::Right), -1, 1);
    // 8 x 4 pixels at scale 2 are 4 x 2 points, or 2 x 4 once turned. At scale 1 that is one pixel
    // per point, so half the pixels go in each direction.
    EXPECT_EQ(half.GetScale(), 1.0f);
    EXPECT_EQ(half.GetPixelWidth(), 2);
    EXPECT_EQ(half.GetPixelHeight(), 4);
    // Orientation "left" at scale 2 keeps the points: 4 x 2 pixels at scale 2 become 2 x 4 pixels.
    const KwImage left = KwBitmap::OrientImage(KwImage(source, 2), KwImage::Left, float(KW_UNSET));
    EXPECT_EQ(left.GetPixelWidth(), 2);
    EXPECT_EQ(left.GetPixelHeight(), 4);
    EXPECT_EQ(left.GetScale(), 2.0f);
}

TEST(KwBitmapFit, NewFitImage)
{
    const KwImage wide(SolidImage(400, 200, Qt::red), 1);
    // Read as a factor, 0.5 makes 200 x 100 out of 400 x 200.
    const KwImage half = KwBitmap::NewFitImage(wide, {0.5f, 0.5f}, 0);
    EXPECT_EQ(half.GetSize().w, 200.0f);
    EXPECT_EQ(half.GetSize().h, 100.0f);
    EXPECT_EQ(half.GetQImage().pixel(100, 50), qRgb(255, 0, 0));

    const KwImage small(SolidImage(4, 3, Qt::blue), 1);
    // A zero size asks for no resizing; with nothing to do, the same image comes back rather than
    // a copy.
    EXPECT_TRUE(KwBitmap::NewFitImage(small, {0, 0}, 0).IsSameImage(small));
    // A size below 5 points is a factor.
    EXPECT_EQ(KwBitmap::NewFitImage(small, {4, 3}).GetPixelWidth(), 16);

    // Aspect fit into a square, centred, transparent around it; white with the white background.
    const KwImage fitted = KwBitmap::NewFitImage(wide, {100, 100});
    // The factor is 100 / 400, so the picture is 100 x 50 and covers rows 25 to 74. Row 10 lies in
    // the band above it, row 50 inside it.
    ASSERT_EQ(fitted.GetPixelWidth(), 100);
    EXPECT_EQ(qAlpha(fitted.GetQImage().pixel(50, 10)), 0);
    EXPECT_EQ(fitted.GetQImage().pixel(50, 50), qRgb(255, 0, 0));
    const KwImage white = KwBitmap::NewFitImage(wide, {100, 100}, BITMAP_FIT | BITMAP_WHITE_BACKGROUND);
    EXPECT_EQ(white.GetQImage().pixel(50, 10), qRgb(255, 255, 255));

    // Output at the screen scale.
    ScreenScaleScope screen(2);
    // The pixels stay and the points shrink: 4 pixels at scale 2 measure 2 points.
    const KwImage doubled = KwBitmap::NewFitImage(small, {0, 0}, BITMAP_SCREEN_SCALE);
    EXPECT_EQ(doubled.GetScale(), 2.0f);
    EXPECT_EQ(doubled.GetPixelWidth(), 4);
    EXPECT_EQ(doubled.GetSize().w, 2.0f);
}

TEST(KwBitmapLoad, FromImageIntoEveryMode)
{
    const KwImage photo(SolidImage(4000, 3000, Qt::green, QImage::Format_RGB32), 1);
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(photo, {0, 0}, BITMAP_ARGB32));
    EXPECT_EQ(bitmap.width, 4000);
    EXPECT_EQ(bitmap.height, 3000);
    EXPECT_EQ(bitmap.scale, 1.0f);
    // The last pixel of the last row shows that the whole buffer was filled. Index 1 is green.
    EXPECT_EQ(bitmap.GetPixelPtr(3999, 2999)[1], 255);
    // The same bitmap is loaded again, so the new size must replace the old one. The factor is
    // min(400 / 4000, 400 / 3000) = 0.1, which gives 400 x 300.
    ASSERT_TRUE(bitmap.Load(photo, {400, 400}, BITMAP_ARGB32));
    EXPECT_EQ(bitmap.width, 400);
    EXPECT_EQ(bitmap.height, 300);
    EXPECT_EQ(bitmap.GetPixelPtr(399, 299)[1], 255);
    EXPECT_EQ(bitmap.GetPixelPtr(399, 299)[3], 255);

    // Default flags: image-context mode holding the image itself.
    const KwImage small(MarkerImage(4, 2), 1, KwImage::Right);
    ASSERT_TRUE(bitmap.Load(small, {0, 0}, 0));
    EXPECT_TRUE(bitmap.flags & BITMAP_IMAGE_CONTEXT);
    EXPECT_EQ(bitmap.pixels, nullptr);
    // Width and height are those of the upright picture, although the stored image is 4 x 2 and
    // marked as turned.
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 4);
    EXPECT_EQ(bitmap.GetUIImage().GetQImage().pixel(1, 0), MarkerColor(0, 0));

    // Pixel mode of an oriented image, at the screen scale.
    ScreenScaleScope screen(2);
    ASSERT_TRUE(bitmap.Load(small, {0, 0}, BITMAP_ARGB32 | BITMAP_SCREEN_SCALE));
    EXPECT_EQ(bitmap.scale, 2.0f);
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 4);
    uint32_t word;
    // Copied as one word to compare with a QRgb: on a little-endian machine the bytes blue, green,
    // red, alpha read as 0xAARRGGBB. The copy also avoids any question of alignment.
    memcpy(&word, bitmap.GetPixelPtr(1, 0), 4);
    EXPECT_EQ(word, MarkerColor(0, 0));

    // The bitmap was valid until here. A failed load must not leave the earlier picture behind as
    // if it were the new one.
    EXPECT_FALSE(bitmap.Load(KwImage(), {0, 0}, BITMAP_ARGB32));
    EXPECT_FALSE(bitmap.IsValid());
}

// Gives a test its own folder. GoogleTest builds a new fixture for each test, and QTemporaryDir
// deletes the folder with it, so files of one test cannot be found by another.
class KwBitmapFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(KwBitmapFiles, EveryImageFormatLoads)
{
    const QImage source = SolidImage(16, 8, QColor(200, 40, 40), QImage::Format_RGB32);
    struct Sample
    {
        const char* name;
        QByteArray bytes;
        // Largest accepted difference from the source red: 8 for the formats that encode with loss
        // here, 0 where the colour must come back exactly.
        int tolerance;
        int width = 16;
        int height = 8;
    };
    // Qt writes no GIF: a 1 x 1 GIF of the same red, by hand (palette of two, LZW minimum code size 2).
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xC8\x28\x28\x00\x00\x00"
                         ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         35);
    // Rows without a size take the 16 x 8 of the source; only the GIF gives its own.
    std::vector<Sample> samples = {
        {"a.jpg", EncodeImage(source, "jpeg"), 8},
        {"a.png", EncodeImage(source, "png"), 0},
        {"a.gif", gif, 0, 1, 1},
        {"a.tif", EncodeImage(source, "tiff"), 0},
        {"a.webp", EncodeImage(source, "webp"), 8},
        {"a.bmp", EncodeImage(source, "bmp"), 0},
    };
    // No bytes come back where HEVC cannot be encoded. The sample is then left out, and the skip
    // at the very end reports it after the other formats have been checked.
    const QByteArray heic = EncodeHeic(source);
    if (!heic.isEmpty()) samples.push_back({"a.heic", heic, 8});
    for (const Sample& sample : samples) {
        ASSERT_FALSE(sample.bytes.isEmpty()) << sample.name;
        const QString path = Path(sample.name);
        ASSERT_TRUE(WriteBytes(path, sample.bytes));
        const KwImage image = KwBitmap::LoadImage(KwFilePath(path), BITMAP_SCALE_1);
        ASSERT_FALSE(image.IsNull()) << sample.name;
        EXPECT_EQ(image.GetPixelWidth(), sample.width) << sample.name;
        EXPECT_EQ(image.GetPixelHeight(), sample.height) << sample.name;
        EXPECT_TRUE(NearRgb(image.GetQImage().pixel(sample.width / 2, sample.height / 2), qRgb(200, 40, 40),
                            sample.tolerance))
            << sample.name;

        KwBitmap bitmap;
        ASSERT_TRUE(bitmap.Load(KwFilePath(path), {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1)) << sample.name;
        EXPECT_EQ(bitmap.width, sample.width);
        // The source has no alpha channel, so the buffer must come out opaque.
        EXPECT_EQ(bitmap.GetPixelPtr(0, 0)[3], 255) << sample.name;

        // Truncated to half: nothing, never a crash.
        const QString cut = Path(QString("cut-") + sample.name);
        ASSERT_TRUE(WriteBytes(cut, sample.bytes.left(sample.bytes.size() / 2)));
        EXPECT_TRUE(KwBitmap::LoadImage(KwFilePath(cut), BITMAP_SCALE_1).IsNull()) << sample.name;
        // Goes into the bitmap that has just loaded the whole file, so a failed load is also tried
        // on a buffer in use.
        EXPECT_FALSE(bitmap.Load(KwFilePath(cut), {0, 0}, BITMAP_ARGB32)) << sample.name;
    }
    if (heic.isEmpty()) GTEST_SKIP() << "libheif has no HEVC encoder here";
}

TEST_F(KwBitmapFiles, LyingAndBrokenFiles)
{
    const QByteArray png = EncodeImage(SolidImage(6, 4, Qt::blue, QImage::Format_RGB32), "png");
    // The content decides, not the name.
    ASSERT_TRUE(WriteBytes(Path("png.jpg"), png));
    const KwImage image = KwBitmap::LoadImage(KwFilePath(Path("png.jpg")), BITMAP_SCALE_1);
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.GetPixelWidth(), 6);

    // A JPEG with data after its end marker (as motion photos carry) and a progressive one load; a
    // progressive one cut short does not.
    const QImage source = SolidImage(64, 48, Qt::darkCyan, QImage::Format_RGB32);
    const QByteArray jpeg = EncodeImage(source, "jpeg");
    // The added 0xFF bytes look like the start of further JPEG markers; the reader must be content
    // with the picture that ended before them.
    ASSERT_TRUE(WriteBytes(Path("trailer.jpg"), jpeg + QByteArray(4000, '\xFF') + "ftypmp42"));
    EXPECT_EQ(KwBitmap::LoadImage(KwFilePath(Path("trailer.jpg")), BITMAP_SCALE_1).GetPixelWidth(), 64);
    const QByteArray progressive = EncodeImage(MarkerImage(64, 48), "jpeg", true);
    ASSERT_FALSE(progressive.isEmpty());
    ASSERT_TRUE(WriteBytes(Path("progressive.jpg"), progressive));
    EXPECT_EQ(KwBitmap::LoadImage(KwFilePath(Path("progressive.jpg")), BITMAP_SCALE_1).GetPixelWidth(), 64);
    // A progressive file stores the whole picture coarsely first and refines it in later scans.
    // With only the last 10 bytes gone most of the picture could still be decoded, yet the load
    // has to fail.
    ASSERT_TRUE(WriteBytes(Path("progressive-cut.jpg"), progressive.left(progressive.size() - 10)));
    EXPECT_TRUE(KwBitmap::LoadImage(KwFilePath(Path("progressive-cut.jpg")), BITMAP_SCALE_1).IsNull());

    // Lengths are given where the bytes contain zeros, which would otherwise end the string early.
    // The HEIC literal is split after \x18 because the f that follows would be read as another hex
    // digit. One PNG claims 400 million pixels; the other only 700000, but in rows of 70000.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } broken[] = {
        {"text.png", QByteArray("hello, this is not an image\n")},
        {"empty.jpg", QByteArray()},
        {"header.jpg", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11)},
        {"heic.heic", QByteArray("\0\0\0\x18"
                                 "ftypheic\0\0\0\0heicmif1",
                                 24)},
        {"huge.png", PngClaiming(20000, 20000)},
        {"wide.png", PngClaiming(70000, 10)},
    };
    for (const auto& file : broken) {
        ASSERT_TRUE(WriteBytes(Path(file.name), file.bytes));
        EXPECT_TRUE(KwBitmap::LoadImage(KwFilePath(Path(file.name)), BITMAP_SCALE_1).IsNull()) << file.name;
        // The thumbnail path has to refuse the same files as the full load, and so does loading
        // into a buffer below.
        EXPECT_TRUE(KwBitmap::LoadImage(KwFilePath(Path(file.name)), {64, 64}, BITMAP_SCALE_1).IsNull())
            << file.name;
        KwBitmap bitmap;
        EXPECT_FALSE(bitmap.Load(KwFilePath(Path(file.name)), {0, 0}, BITMAP_ARGB32)) << file.name;
    }
    EXPECT_TRUE(KwBitmap::LoadImage(KwFilePath(Path("missing.png")), BITMAP_SCALE_1).IsNull());
    // A path that exists but is a folder must fail like a missing file.
    EXPECT_TRUE(KwBitmap::LoadImage(KwFilePath(dir.path()), BITMAP_SCALE_1).IsNull());
    KwBitmap bitmap;
    EXPECT_FALSE(bitmap.Load(KwFilePath(dir.path()), {0, 0}, 0));
}

TEST_F(KwBitmapFiles, ExifOrientationAndThumbnails)
{
    // A 400 x 200 JPEG shown turned right (EXIF 6): 200 x 400 upright.
    QImage source = SolidImage(400, 200, Qt::white, QImage::Format_RGB32);
    // The mark is 20 pixels wide, so it survives both JPEG blurring and the reduction to a quarter
    // further down.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) source.setPixel(x, y, qRgb(255, 0, 0)); // red top-left corner
    const QByteArray jpeg = WithExifOrientation(EncodeImage(source, "jpeg"), 6);
    ASSERT_TRUE(WriteBytes(Path("turned.jpg"), jpeg));
    const KwImage full = KwBitmap::LoadImage(KwFilePath(Path("turned.jpg")), BITMAP_SCALE_1);
    ASSERT_FALSE(full.IsNull());
    EXPECT_EQ(full.GetPixelWidth(), 200);
    EXPECT_EQ(full.GetPixelHeight(), 400);
    EXPECT_EQ(full.GetOrientation(), KwImage::Up);
    // Turned right: the top-left corner is now the top-right one.
    EXPECT_TRUE(NearRgb(full.GetQImage().pixel(195, 5), qRgb(255, 0, 0), 40));

    // The box is applied to the upright 200 x 400 picture: the factor 100 / 400 gives 50 x 100.
    // The red corner shrinks to 5 x 5 pixels, columns 45 to 49, and (48, 1) lies inside it.
    const KwImage thumb = KwBitmap::LoadImage(KwFilePath(Path("turned.jpg")), {100, 100}, BITMAP_SCALE_1);
    ASSERT_FALSE(thumb.IsNull());
    EXPECT_EQ(thumb.GetPixelWidth(), 50);
    EXPECT_EQ(thumb.GetPixelHeight(), 100);
    EXPECT_EQ(thumb.GetScale(), 1.0f);
    EXPECT_TRUE(NearRgb(thumb.GetQImage().pixel(48, 1), qRgb(255, 0, 0), 60));

    // At the screen scale the thumbnail has twice the pixels, never more than the image.
    ScreenScaleScope screen(2);
    // Without the fixed-scale flag 100 points mean 200 pixels here. The 1000 points below would
    // mean 2000, but the image has only 400 rows.
    const KwImage sharp = KwBitmap::LoadImage(KwFilePath(Path("turned.jpg")), {100, 100}, 0);
    EXPECT_EQ(sharp.GetPixelHeight(), 200);
    EXPECT_EQ(sharp.GetScale(), 2.0f);
    const KwImage whole = KwBitmap::LoadImage(KwFilePath(Path("turned.jpg")), {1000, 1000}, 0);
    EXPECT_EQ(whole.GetPixelHeight(), 400);

    // Big-endian EXIF blocks, and malformed ones.
    const uint8_t motorola[] = {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, 8,  0, 0, 0, 0, 0, 0};
    EXPECT_EQ(KwJpegReader::ParseExifOrientation(motorola, sizeof(motorola)), 8);
    EXPECT_EQ(KwJpegReader::ParseExifOrientation(motorola, 20), 0); // entry cut off
    uint8_t farOffset[sizeof(motorola)];
    std::memcpy(farOffset, motorola, sizeof(motorola));
    // The top byte of a big-endian offset, which becomes 0x7F000008, far past the 32 bytes of the
    // block. The result 0 stands for no orientation found.
    farOffset[10] = 0x7F; // IFD offset beyond the block
    EXPECT_EQ(KwJpegReader::ParseExifOrientation(farOffset, sizeof(farOffset)), 0);

    // A grey JPEG decodes into opaque 32-bit pixels.
    const QByteArray grey =
        EncodeImage(SolidImage(8, 8, QColor(90, 90, 90), QImage::Format_Grayscale8), "jpeg");
    ASSERT_TRUE(WriteBytes(Path("grey.jpg"), grey));
    const KwImage greyImage = KwBitmap::LoadImage(KwFilePath(Path("grey.jpg")), BITMAP_SCALE_1);
    ASSERT_FALSE(greyImage.IsNull());
    EXPECT_TRUE(NearRgb(greyImage.GetQImage().pixel(4, 4), qRgb(90, 90, 90), 3));
    EXPECT_EQ(qAlpha(greyImage.GetQImage().pixel(4, 4)), 255);

    // The decoder's mapping of EXIF values.
    const int expected[] = {0, 0, 4, 1, 5, 6, 3, 7, 2, 0};
    // Runs one past the valid range on both sides: 0 and 9 fall back to upright, while 1 to 8
    // reach each of the eight orientations once.
    for (int exif = 0; exif <= 9; ++exif)
        EXPECT_EQ(KwImageDecoder::OrientationFromExif(exif), expected[exif]);
}

TEST_F(KwBitmapFiles, BundledImagesByScale)
{
    // Each file has its own colour and size, so one pixel tells which of them was picked.
    const QImage red = SolidImage(2, 2, Qt::red), green = SolidImage(4, 4, Qt::green),
                 blue = SolidImage(6, 6, Qt::blue);
    ASSERT_TRUE(red.save(Path("icon.png")));
    ASSERT_TRUE(green.save(Path("icon@2x.png")));
    ASSERT_TRUE(blue.save(Path("icon@3x.png")));
    // This setting is static and outlasts the test, which is why the last line sets it again.
    PlatformBundle::SetResourcesPath(dir.path());
    {
        ScreenScaleScope screen(2);
        // At screen scale 2 the @2x file is taken: 4 pixels that measure 2 points, the same as the
        // plain file at scale 1.
        KwImage image = KwBitmap::LoadBundledImage("icon.png");
        ASSERT_FALSE(image.IsNull());
        EXPECT_EQ(image.GetQImage().pixel(0, 0), qRgb(0, 255, 0));
        EXPECT_EQ(image.GetScale(), 2.0f);
        EXPECT_EQ(image.GetSize().w, 2.0f);
        image = KwBitmap::LoadBundledImage("icon"); // no extension
        EXPECT_EQ(image.GetQImage().pixel(0, 0), qRgb(0, 255, 0));
        // With the exact match gone, the larger @3x picture is preferred to the plain one. It is
        // given the screen's scale and not its own, so its 6 pixels measure 3 points.
        QFile::remove(Path("icon@2x.png"));
        image = KwBitmap::LoadBundledImage("#icon.png"); // the @3x picture, given scale 2
        EXPECT_EQ(image.GetQImage().pixel(0, 0), qRgb(0, 0, 255));
        EXPECT_EQ(image.GetScale(), 2.0f);
        EXPECT_TRUE(KwBitmap::LoadBundledImage("nothing.png").IsNull());
    }
    {
        ScreenScaleScope screen(1);
        // At scale 1 the plain file wins although the @3x one is still there.
        const KwImage image = KwBitmap::LoadBundledImage("icon.png");
        EXPECT_EQ(image.GetQImage().pixel(0, 0), qRgb(255, 0, 0));
        // A bare name is found in the resources folder by Load too.
        KwBitmap bitmap;
        ASSERT_TRUE(bitmap.Load(KwFilePath("icon.png"), {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
        EXPECT_EQ(bitmap.width, 2);
    }
    PlatformBundle::SetResourcesPath(QString());
}
