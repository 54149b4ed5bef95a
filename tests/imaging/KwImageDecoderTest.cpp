#include "imaging/KwImageDecoder.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageMetadata.h"
#include "support/AllocationProbe.h"
#include "support/HeicTestUtil.h"
#include "support/ImagingTestUtil.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>

#include <sys/stat.h>

#include <cstring>
#include <random>

namespace {

class KwImageDecoderFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Path(name);
        EXPECT_TRUE(WriteBytes(path, bytes)) << qPrintable(name);
        return path;
    }
};

// A picture full of detail, so that its scans are long.
QImage NoiseImage(int width, int height)
{
    std::mt19937 random(7);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = qRgb(random() & 255, random() & 255, random() & 255);
    }
    return image;
}

// The offset of the first marker (0xFF, code) of a JPEG file, -1 when it has none.
qsizetype MarkerOffset(const QByteArray& jpeg, uchar code)
{
    for (qsizetype i = 2; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == code) return i;
    return -1;
}

} // namespace

TEST_F(KwImageDecoderFiles, NamedPipeIsRefusedWithoutBlocking)
{
    // Every way into the decoders, on a pipe no one writes to: each would wait for ever if it opened it.
    const QString pipe = Path("x.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const KwFilePath path(pipe);
    EXPECT_TRUE(KwBitmap::LoadImage(path, BITMAP_SCALE_1).IsNull());
    EXPECT_TRUE(KwBitmap::LoadImage(path, KwGSize{64, 64}, BITMAP_SCALE_1).IsNull());
    KwBitmap bitmap;
    EXPECT_FALSE(bitmap.Load(path, KwGSize{0, 0}, BITMAP_ARGB32));
    EXPECT_FALSE(bitmap.Load(path, KwGSize{0, 0}, 0));
    KwDecodeFailure failure = KwDecodeFailure::None;
    EXPECT_TRUE(KwImageDecoder::DecodeFile(pipe, 1, 0, &failure).IsNull());
    EXPECT_EQ(failure, KwDecodeFailure::Unreadable);
    KwImageMetadata metadata;
    EXPECT_FALSE(metadata.Load(path));
    QByteArray bytes;
    EXPECT_FALSE(KwImageDecoder::ReadFile("/dev/zero", &bytes));
    EXPECT_FALSE(KwImageDecoder::ReadFile(dir.path(), &bytes));
}

TEST_F(KwImageDecoderFiles, ForgedJpegHeaderFailsFastInBoundedMemory)
{
    // 4 KB of a progressive JPEG whose header claims 11585 x 11585 pixels (134 megapixels).
    QByteArray forged = EncodeImage(NoiseImage(256, 256), "jpeg", true);
    const qsizetype sof = MarkerOffset(forged, 0xC2);
    ASSERT_GT(sof, 0);
    for (int i : {5, 7}) {
        forged[sof + i] = char(11585 >> 8);
        forged[sof + i + 1] = char(11585 & 0xFF);
    }
    forged.truncate(4096);
    const QString path = Write("forged.jpg", forged);

    AllocationProbe probe;
    EXPECT_TRUE(KwBitmap::LoadImage(KwFilePath(path), BITMAP_SCALE_1).IsNull());
    EXPECT_TRUE(KwBitmap::LoadImage(KwFilePath(path), KwGSize{256, 256}, BITMAP_SCALE_1).IsNull());
    KwBitmap bitmap;
    EXPECT_FALSE(bitmap.Load(KwFilePath(path), KwGSize{0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    KwDecodeFailure failure = KwDecodeFailure::None;
    EXPECT_TRUE(KwImageDecoder::DecodeFile(path, 1, 0, &failure).IsNull());
    EXPECT_EQ(failure, KwDecodeFailure::Damaged);
    // Neither the picture nor libjpeg's whole-image buffers were asked for.
    if (AllocationProbe::Available()) {
        EXPECT_LT(probe.Largest(), AllocationProbe::kLargeBlock);
    }
}

TEST_F(KwImageDecoderFiles, CorruptScanDataIsDamage)
{
    const QImage source = NoiseImage(256, 192);
    const QByteArray baseline = EncodeImage(source, "jpeg");
    const QByteArray progressive = EncodeImage(source, "jpeg", true);
    ASSERT_FALSE(baseline.isEmpty());
    ASSERT_FALSE(progressive.isEmpty());
    const QByteArray end("\xFF\xD9", 2);
    // Scan data that stops early and a whole end marker after it.
    auto cutScan = [&](const QByteArray& jpeg) { return jpeg.left(jpeg.size() * 3 / 5) + end; };
    // Garbage inside the scan: a marker where entropy-coded data should be.
    QByteArray garbled = baseline;
    garbled[baseline.size() / 2] = char(0xFF);
    garbled[baseline.size() / 2 + 1] = char(0xD3);
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"cut-baseline.jpg", cutScan(baseline), false},
        {"cut-progressive.jpg", cutScan(progressive), false},
        {"garbled.jpg", garbled, false},
        {"no-end.jpg", baseline.left(baseline.size() - 2), false},
        // Stray bytes between the last scan and the end marker leave every pixel whole.
        {"padded.jpg", baseline.left(baseline.size() - 2) + QByteArray(3, '\0') + end, true},
        {"whole.jpg", baseline, true},
    };
    const QImage whole = KwImageDecoder::Decode(reinterpret_cast<const uint8_t*>(baseline.constData()),
                                                size_t(baseline.size()), 1)
                             .GetQImage();
    for (const auto& c : cases) {
        const QString path = Write(c.name, c.bytes);
        const KwImage image = KwBitmap::LoadImage(KwFilePath(path), BITMAP_SCALE_1);
        EXPECT_EQ(!image.IsNull(), c.loads) << c.name;
        EXPECT_EQ(!KwBitmap::LoadImage(KwFilePath(path), KwGSize{64, 64}, BITMAP_SCALE_1).IsNull(), c.loads)
            << c.name;
        KwBitmap bitmap;
        EXPECT_EQ(bitmap.Load(KwFilePath(path), KwGSize{0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1), c.loads)
            << c.name;
        if (c.loads) {
            EXPECT_EQ(image.GetQImage().pixel(100, 100), whole.pixel(100, 100)) << c.name;
        }
    }
}

TEST_F(KwImageDecoderFiles, PixelModeClearsWhatThePictureDoesNotCover)
{
    // A wide picture fitted into a square leaves bands above and below it; the memory of an earlier
    // bitmap of that size is full of another picture.
    const QString path =
        Write("wide.png", EncodeImage(SolidImage(32, 16, Qt::red, QImage::Format_RGB32), "png"));
    for (uint32_t extra : {0u, BITMAP_NO_CLEAR}) {
        {
            KwBitmap earlier;
            ASSERT_TRUE(earlier.Init(KwGSize{32, 32}, BITMAP_ARGB32 | BITMAP_SCALE_1));
            std::memset(earlier.pixels, 0xAB, size_t(earlier.bytesPerRow) * size_t(earlier.height));
        }
        KwBitmap bitmap;
        ASSERT_TRUE(bitmap.Load(KwFilePath(path), KwGSize{32, 32},
                                BITMAP_ARGB32 | BITMAP_SCALE_1 | BITMAP_FIT | extra));
        ASSERT_EQ(bitmap.height, 32);
        for (int y : {0, 7, 24, 31})
            for (int x : {0, 31}) {
                EXPECT_EQ(PixelWord(bitmap, x, y), 0u) << extra << " " << x << "," << y;
            }
        EXPECT_EQ(PixelWord(bitmap, 16, 16), 0xFFFF0000u);
    }
}

TEST_F(KwImageDecoderFiles, PortraitHeicAgreesEndToEnd)
{
    // A phone's portrait photo: stored 64 x 32 with a red top-left corner, turned right (EXIF 6).
    QImage stored = SolidImage(64, 32, Qt::white, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));
    const QByteArray heic = EncodeHeic(stored, 6);
    if (heic.isEmpty()) GTEST_SKIP() << "libheif has no HEVC encoder here";
    const QString path = Write("portrait.heic", heic);

    // The metadata: the picture's size as shown, and no turn left to apply.
    KwImageMetadata metadata;
    ASSERT_TRUE(metadata.Load(KwFilePath(path)));
    EXPECT_EQ(metadata.GetDimensions().w, 32);
    EXPECT_EQ(metadata.GetDimensions().h, 64);
    const int orientation = metadata.GetOrientation(0);
    EXPECT_EQ(orientation, KwImageMetadata::ORIENT_UP);

    // The decoded picture agrees: portrait, the red corner turned to the top right.
    const KwImage image = KwBitmap::LoadImage(KwFilePath(path), BITMAP_SCALE_1);
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.GetPixelWidth(), 32);
    EXPECT_EQ(image.GetPixelHeight(), 64);
    EXPECT_TRUE(NearRgb(image.GetQImage().pixel(29, 2), qRgb(255, 0, 0), 40));
    EXPECT_TRUE(NearRgb(image.GetQImage().pixel(2, 2), qRgb(255, 255, 255), 40));
    // A caller that applies the metadata's orientation changes nothing.
    const KwImage oriented = KwBitmap::OrientImage(image, orientation, float(KW_UNSET));
    EXPECT_EQ(oriented.GetPixelWidth(), 32);
    EXPECT_EQ(oriented.GetPixelHeight(), 64);

    // So do the pixel buffer and the thumbnail.
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(KwFilePath(path), KwGSize{0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    EXPECT_EQ(bitmap.width, 32);
    EXPECT_EQ(bitmap.height, 64);
    EXPECT_TRUE(NearRgb(PixelWord(bitmap, 29, 2), qRgb(255, 0, 0), 40));
    const KwImage thumb = KwBitmap::LoadImage(KwFilePath(path), KwGSize{16, 16}, BITMAP_SCALE_1);
    EXPECT_EQ(thumb.GetPixelWidth(), 8);
    EXPECT_EQ(thumb.GetPixelHeight(), 16);
}

TEST_F(KwImageDecoderFiles, DecodesStraightIntoTheBitmap)
{
    const QImage opaque = NoiseImage(600, 400);
    QImage translucent = opaque.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, qRgba(200, 100, 50, (x + y) & 255));
    const QString rgb = Write("rgb.png", EncodeImage(opaque, "png"));
    const QString rgba = Write("rgba.png", EncodeImage(translucent, "png"));
    QImage smooth(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x) smooth.setPixel(x, y, qRgb(x / 5, y / 4, 128));
    const QString jpeg = Write("photo.jpg", EncodeImage(smooth, "jpeg"));

    // Qt's reader may not take a picture's worth of memory of its own: it writes into the bitmap's.
    QImageReader::setAllocationLimit(1);
    for (const QString& path : {rgb, rgba}) {
        KwBitmap bitmap;
        ASSERT_TRUE(bitmap.Load(KwFilePath(path), KwGSize{0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1))
            << qPrintable(path);
        ASSERT_EQ(bitmap.width, 600);
        const QImage& expected = path == rgb ? opaque : translucent;
        for (const QPoint p : {QPoint(0, 0), QPoint(17, 3), QPoint(599, 399)})
            EXPECT_EQ(PixelWord(bitmap, p.x(), p.y()), qPremultiply(expected.pixel(p))) << qPrintable(path);
    }
    QImageReader::setAllocationLimit(1100);

    // One picture-sized block in all: the bitmap's.
    AllocationProbe probe;
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(KwFilePath(jpeg), KwGSize{0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    EXPECT_TRUE(NearRgb(PixelWord(bitmap, 170, 300), smooth.pixel(170, 300), 8));
    if (AllocationProbe::Available()) {
        EXPECT_EQ(probe.LargeBlocks(), 1);
    }
}

TEST_F(KwImageDecoderFiles, HeicPreviewFromTheFilesThumbnail)
{
    // The file's own thumbnail is green, its picture red: a preview shows which one it came from.
    const QByteArray heic = EncodeHeic(SolidImage(256, 128, Qt::red, QImage::Format_RGB32), 1,
                                       SolidImage(256, 128, Qt::green, QImage::Format_RGB32), 64);
    if (heic.isEmpty()) GTEST_SKIP() << "libheif has no HEVC encoder here";
    const KwFilePath path(Write("thumbnailed.heic", heic));
    const struct
    {
        float side;
        int width, height;
        QRgb colour;
    } previews[] = {
        {32, 32, 16, qRgb(0, 255, 0)},    // the thumbnail is large enough
        {64, 64, 32, qRgb(0, 255, 0)},    // just
        {100, 100, 50, qRgb(255, 0, 0)},  // too small: the picture, reduced
        {400, 256, 128, qRgb(255, 0, 0)}, // the whole picture
    };
    for (const auto& preview : previews) {
        const KwImage image = KwBitmap::LoadImage(path, KwGSize{preview.side, preview.side}, BITMAP_SCALE_1);
        ASSERT_FALSE(image.IsNull()) << preview.side;
        EXPECT_EQ(image.GetPixelWidth(), preview.width) << preview.side;
        EXPECT_EQ(image.GetPixelHeight(), preview.height) << preview.side;
        EXPECT_TRUE(
            NearRgb(image.GetQImage().pixel(preview.width / 2, preview.height / 2), preview.colour, 40))
            << preview.side;
    }
}

namespace {

// A BMP header of 41 bytes (file header and most of an info header) with the given size and depth.
QByteArray ForgedBmp(int32_t width, int32_t height, uint16_t bitsPerPixel)
{
    QByteArray bytes(41, '\0');
    auto put32 = [&](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 41);
    put32(10, 26);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    bytes[26] = 1;
    bytes[28] = char(bitsPerPixel & 0xFF);
    bytes[29] = char(bitsPerPixel >> 8);
    return bytes;
}

} // namespace

// Forged BMP headers: the rows they claim are compared with the bytes there are, never multiplied out
// past 64 bits, and a whole BMP still passes.
TEST(KwImageDecoder, BmpCompletenessHoldsForAnyHeader)
{
    const QByteArray whole = EncodeImage(SolidImage(24, 16, Qt::red, QImage::Format_RGB32), "bmp");
    ASSERT_FALSE(whole.isEmpty());
    const auto data = [](const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); };
    EXPECT_TRUE(KwImageDecoder::IsCompleteBmp(data(whole), size_t(whole.size())));
    EXPECT_FALSE(KwImageDecoder::IsCompleteBmp(data(whole), size_t(whole.size() - 10)));

    const struct
    {
        int32_t width, height;
        uint16_t bits;
    } forged[] = {
        {0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF},
        {0x7FFFFFFF, int32_t(0x80000000), 32},
        {-5, 10, 24},
        {int32_t(0x80000000), 1, 0xFFFF},
        {1, 0x7FFFFFFF, 24},
    };
    for (const auto& c : forged) {
        const QByteArray bytes = ForgedBmp(c.width, c.height, c.bits);
        EXPECT_FALSE(KwImageDecoder::IsCompleteBmp(data(bytes), size_t(bytes.size())))
            << c.width << " x " << c.height << " x " << c.bits;
        KwDecodeFailure failure = KwDecodeFailure::None;
        EXPECT_TRUE(
            KwImageDecoder::Decode(data(bytes), size_t(bytes.size()), 1, 0, "forged", &failure).IsNull());
        EXPECT_NE(failure, KwDecodeFailure::None);
    }
}

// A PNG is whole up to its end chunk: a truncated one, or one whose chunk after the picture data claims
// more than a gigabyte (which libpng would set aside before reading), is damage, found at once and in
// bounded memory.
TEST(KwImageDecoder, PngChunksMustFitTheFile)
{
    const QByteArray whole = EncodeImage(SolidImage(24, 16, Qt::blue, QImage::Format_RGB32), "png");
    const qsizetype end = whole.indexOf("IEND");
    ASSERT_GT(end, 8);
    QByteArray forged = whole.left(end - 4);
    forged += QByteArray::fromHex("4d47ad7f00002574") + QByteArray(64, 'x') + whole.mid(end - 4);
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool complete;
    } cases[] = {
        {"whole", whole, true},
        {"with bytes after its end", whole + "trailing", true},
        {"truncated", whole.left(whole.size() - 6), false},
        {"chunk longer than the file", forged, false},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.constData());
        EXPECT_EQ(KwImageDecoder::IsCompletePng(data, size_t(c.bytes.size())), c.complete) << c.name;
        AllocationProbe probe;
        KwDecodeFailure failure = KwDecodeFailure::None;
        const KwImage image = KwImageDecoder::Decode(data, size_t(c.bytes.size()), 1, 0, c.name, &failure);
        EXPECT_EQ(!image.IsNull(), c.complete) << c.name;
        if (!c.complete) {
            EXPECT_EQ(failure, KwDecodeFailure::Damaged) << c.name;
        }
        if (AllocationProbe::Available()) {
            EXPECT_LT(probe.Largest(), AllocationProbe::kLargeBlock) << c.name;
        }
    }
}

// A 96-byte GIF whose screen claims 2072 x 63811 pixels (a 24 x 16 picture on it) is refused at once, in
// bounded memory; a GIF whose bytes can fill its screen decodes.
TEST(KwImageDecoder, GifScreenMustFitItsBytes)
{
    // What the decoder fuzz target found; the same picture on a screen of its own size decodes.
    const QByteArray forged =
        QByteArray::fromHex("474946383961180843f9bb3300cc2200dd1111dd0022cc0033bb0044aa005599"
                            "00668800777700886600995500aa4400bb3400cc2200dd1100ee0000ff21f904"
                            "00000000002c000000001800100000045c10c8499d21ebcdbb1660288e11003b");
    QByteArray whole = forged;
    whole[6] = char(0x18);
    whole[7] = 0;
    whole[8] = char(0x10);
    whole[9] = 0;
    for (const auto& [bytes, decodes] : {std::pair{whole, true}, std::pair{forged, false}}) {
        AllocationProbe probe;
        KwDecodeFailure failure = KwDecodeFailure::None;
        const KwImage image = KwImageDecoder::Decode(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                     size_t(bytes.size()), 1, 0, "gif", &failure);
        EXPECT_EQ(!image.IsNull(), decodes);
        if (!decodes) {
            EXPECT_EQ(failure, KwDecodeFailure::Damaged);
            if (AllocationProbe::Available()) {
                EXPECT_LT(probe.Largest(), AllocationProbe::kLargeBlock);
            }
        }
    }
}
