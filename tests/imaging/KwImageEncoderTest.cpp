/*
 * Saves small generated pictures through the image encoder and reads the results back to check
 * format, pixels, colour space and metadata. Files go to a temporary folder per test. What was
 * written is judged by its leading bytes, by decoding it with Qt, by the project's own JPEG header
 * and metadata readers, and by exiftool as an independent reader. The metadata tests follow one
 * path: tag a camera file with exiftool, load and clone its metadata, change some tags, save, then
 * compare both readers' answers. Other tests cover refused input, the status object, the choice of
 * type and saving from several threads.
 */
#include "support/ExifTool.h"

#include "imaging/KwBitmap.h"
#include "imaging/KwGifEncoder.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwJpegReader.h"

#include "core/KwDefs.h"
#include "core/KwStatus.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColorSpace>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The format has an alpha channel although every pixel has alpha 255, so a test that expects this
// picture to count as opaque also shows that the pixels decide, not the format.
QImage Opaque(int width = 32, int height = 24)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    return image;
}

// A file that can't be opened gives an empty array, which then fails the signature checks below
// instead of stopping the test.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A JPEG starts with the marker FF D8, and the third byte is the FF that opens the next marker.
bool IsJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF");
}

// These are the first four of the eight signature bytes. The hex escape ends before the P because
// P is not a hex digit.
bool IsPng(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG");
}

// The file opens with a box: four bytes of length, then the box type "ftyp" and the major brand
// "heic". The length varies, so the comparison starts at offset 4 and takes the eight bytes after
// it.
bool IsHeic(const QByteArray& bytes)
{
    return bytes.mid(4, 8) == "ftypheic";
}

} // namespace

// Quality is 1 minus compression, held within 0 to 1: 1.5 gives 0 and -0.5 gives 1. Exactly -1 and
// the unset value are not clamped like other negatives but select the default, 0.954.
TEST(KwImageEncoder, QualityFromCompression)
{
    const struct
    {
        float compression, quality;
    } cases[] = {
        {0, 1}, {1, 0}, {1.5f, 0}, {-0.5f, 1}, {-1, 0.954f}, {float(KW_UNSET), 0.954f}, {1 - 0.954f, 0.954f}};
    // The float comparison allows a few units of rounding, which the last case needs: 1 - (1 -
    // 0.954f) need not return the very same float.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(KwImageEncoder::GetQuality(c.compression), c.quality) << c.compression;
}

// With an empty type the pixels choose the format. The name ends in .img, which points to neither
// JPEG nor PNG, so the file's bytes and the reported type both have to show the choice.
TEST(KwImageEncoder, EmptyTypeChoosesJpegForOpaqueImagesAndPngOtherwise)
{
    QTemporaryDir dir;
    QImage image = Opaque();
    EXPECT_TRUE(KwImageEncoder::IsOpaque(KwImage(image), false));
    KwStr written;
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(image), KwFilePath(dir.filePath("a.img")), 0, KwStr(),
                                          nullptr, nullptr, &written));
    EXPECT_TRUE(IsJpeg(ReadFile(dir.filePath("a.img"))));
    EXPECT_EQ(written, kUTTypeJPEG);

    // One step below opaque, in the last pixel of the last row: a check that stops early, samples
    // the picture or tolerates nearly opaque pixels would miss it and lose the transparency in a
    // JPEG.
    image.setPixelColor(31, 23, QColor(30, 120, 200, 254));
    EXPECT_FALSE(KwImageEncoder::IsOpaque(KwImage(image), true));
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(image), KwFilePath(dir.filePath("b.img")), 0, KwStr(),
                                          nullptr, nullptr, &written));
    EXPECT_TRUE(IsPng(ReadFile(dir.filePath("b.img"))));
    EXPECT_EQ(written, kUTTypePNG);
    // A null image has no transparent pixel and counts as opaque. That does not make it writable:
    // saving one fails, as FailuresKeepThePreviousFile checks.
    EXPECT_TRUE(KwImageEncoder::IsOpaque(KwImage(), false));
}

// The luma's sampling factors that a caller asks for are written (and read back by the JPEG reader);
// without them, or with factors libjpeg cannot take, the file is 4:2:0.
TEST(KwImageEncoder, JpegChromaSubsamplingAsAsked)
{
    QTemporaryDir dir;
    // 2 x 2 is 4:2:0, 2 x 1 is 4:2:2 and 1 x 1 is 4:4:4. The cases that must fall back to 2 x 2
    // are no option at all, factors of 4 x 4, a default QSize (which is -1 x -1) and a string in
    // place of a size.
    const struct
    {
        QVariant sampling;
        QSize expected;
    } cases[] = {{QVariant(), QSize(2, 2)},           {QSize(1, 1), QSize(1, 1)}, {QSize(2, 1), QSize(2, 1)},
                 {QSize(2, 2), QSize(2, 2)},          {QSize(4, 4), QSize(2, 2)}, {QSize(), QSize(2, 2)},
                 {QStringLiteral("1x1"), QSize(2, 2)}};
    for (const auto& c : cases) {
        KwPropDict options;
        // An invalid variant stands for a caller that gives no option, so the key is left out
        // rather than stored with an empty value. A default QSize still makes a valid variant and
        // does reach the encoder.
        if (c.sampling.isValid()) options.insert(kKwJpegLumaSampling, c.sampling);
        // The same path serves every case, so each save also has to replace the file of the case
        // before it.
        const QString path = dir.filePath("sampled.jpg");
        ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(Opaque(64, 48)), KwFilePath(path), 0.1f,
                                              KwStr(kUTTypeJPEG), &options, nullptr));
        const QByteArray bytes = ReadFile(path);
        KwJpegReader::Header header;
        ASSERT_TRUE(KwJpegReader::ReadHeader(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                             size_t(bytes.size()), &header));
        EXPECT_EQ(header.lumaSampling, c.expected) << c.sampling.toString().toStdString();
    }
}

// Save takes no type, so it chooses as SaveImage does for an empty one: JPEG for an opaque bitmap,
// PNG for one with transparency.
TEST(KwImageEncoder, SaveWritesTheBitmapsOwnImage)
{
    QTemporaryDir dir;
    // Never initialised, so there are no pixels to write: the call has to fail without leaving
    // even an empty file behind.
    KwBitmap empty;
    EXPECT_FALSE(KwImageEncoder::Save(empty, KwFilePath(dir.filePath("none.img")), 0));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.img")));

    KwBitmap bitmap;
    // Both bitmaps use the same format with alpha; only the colour they are cleared with differs,
    // so the choice between JPEG and PNG rests on the pixels.
    ASSERT_TRUE(bitmap.Init(KwGSize{20, 10}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    bitmap.Clear(QColor(10, 200, 30));
    EXPECT_TRUE(KwImageEncoder::IsOpaque(bitmap, false));
    ASSERT_TRUE(KwImageEncoder::Save(bitmap, KwFilePath(dir.filePath("solid.img")), 0));
    EXPECT_TRUE(IsJpeg(ReadFile(dir.filePath("solid.img"))));

    KwBitmap seeThrough;
    ASSERT_TRUE(seeThrough.Init(KwGSize{20, 10}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    seeThrough.Clear(QColor(10, 200, 30, 128));
    EXPECT_FALSE(KwImageEncoder::IsOpaque(seeThrough, false));
    ASSERT_TRUE(KwImageEncoder::Save(seeThrough, KwFilePath(dir.filePath("clear.img")), 0));
    EXPECT_TRUE(IsPng(ReadFile(dir.filePath("clear.img"))));
}

// A type the encoder can't write still succeeds, as JPEG under the path the caller gave. The
// caller learns of the change only through the reported type, not through the file name or a
// failed status.
TEST(KwImageEncoder, TypesWithoutEncoderAreWrittenAsJpegUnderTheSamePath)
{
    QTemporaryDir dir;
    // Each row pairs the type asked for with the type reported. PDF, DNG and the unknown type turn
    // into JPEG; the two WebP names each come back as they were asked for.
    const struct
    {
        const char* type;
        const char* written;
    } cases[] = {
        {kUTTypeGIF, kUTTypeGIF},         {kUTTypePDF, kUTTypeJPEG},
        {AVFileTypeDNG, kUTTypeJPEG},     {"com.example.unknown", kUTTypeJPEG},
        {AVFileTypeHEIC, AVFileTypeHEIC}, {kUTTypeTIFF, kUTTypeTIFF},
        {kUTTypeWebP, kUTTypeWebP},       {kKwTypeWebP, kKwTypeWebP},
        {kUTTypeBMP, kUTTypeBMP},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.type) + ".out");
        KwStr written;
        KwStatus status;
        ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(Opaque()), KwFilePath(path), 0.1f, KwStr(c.type),
                                              nullptr, &status, &written))
            << c.type;
        EXPECT_EQ(written, c.written) << c.type;
        EXPECT_TRUE(status.IsSuccess());
        EXPECT_TRUE(QFile::exists(path));
        const QByteArray bytes = ReadFile(path);
        if (written == kUTTypeJPEG) {
            EXPECT_TRUE(IsJpeg(bytes)) << c.type;
        }
        // HEIC is recognised by its brand alone, so this test does not depend on Qt having a
        // reader for it.
        if (written == AVFileTypeHEIC) {
            EXPECT_TRUE(IsHeic(bytes)) << c.type;
        }
        // The bytes are decoded without a format or file name, so Qt has to recognise the content
        // by itself.
        if (written == kUTTypeTIFF || written == kUTTypeWebP || written == kKwTypeWebP ||
            written == kUTTypeBMP || written == kUTTypeGIF) {
            EXPECT_FALSE(QImage::fromData(bytes).isNull()) << c.type;
        }
    }
}

// GIF holds at most 256 colours per palette and marks transparency with one index, so colours are
// compared on average while the transparent area must match pixel for pixel.
TEST(KwImageEncoder, GifKeepsTheColoursAndTheTransparentPixels)
{
    // A photo-like picture: smooth gradients of several hues, with a transparent hole.
    QImage image(96, 64, QImage::Format_ARGB32);
    // The ranges stay inside a byte, so no channel wraps: red runs from 40 to 230, green from 200
    // down to 74, and blue from 60 to 187 at most. There are far more colours than a palette can
    // hold.
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            image.setPixel(x, y, qRgb(40 + x * 2, 200 - y * 2, (x * y) % 256 / 2 + 60));
    // The hole takes 30 x 20 = 600 of the 6144 pixels, which leaves 5544 opaque ones for the
    // average.
    for (int y = 20; y < 40; y++)
        for (int x = 30; x < 60; x++) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.gif");
    KwStr written;
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(image), KwFilePath(path), 0, KwStr(kUTTypeGIF), nullptr,
                                          nullptr, &written));
    EXPECT_EQ(written, kUTTypeGIF);
    const QByteArray bytes = ReadFile(path);
    ASSERT_TRUE(bytes.startsWith("GIF89a"));
    // Converted so that the palette's transparent entry reads as alpha 0, comparable with the
    // source pixel by pixel.
    const QImage back = QImage::fromData(bytes, "GIF").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), image.size());
    double error = 0;
    int opaque = 0;
    for (int y = 0; y < image.height(); y++) {
        for (int x = 0; x < image.width(); x++) {
            const QRgb a = image.pixel(x, y), b = back.pixel(x, y);
            // Checked before any colour is added: a pixel on the wrong side of the hole ends the
            // test instead of distorting the average. Colours under alpha 0 carry no meaning and
            // are skipped.
            ASSERT_EQ(qAlpha(a) == 0, qAlpha(b) == 0) << x << "," << y;
            if (qAlpha(a) == 0) continue;
            // Adds the differences of all three channels, which is why the sum is later divided by
            // 3 as well as by the pixel count. The limit of 12 is thus per channel, on a scale of
            // 255.
            error +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            opaque++;
        }
    }
    // Dithered onto the picture's own palette: close on average.
    EXPECT_LT(error / opaque / 3, 12.0);
    // Set to a folder, this variable keeps the decoded picture there for viewing; the test's own
    // folder is deleted at the end.
    if (qEnvironmentVariableIsSet("TESSARO_TEST_OUTPUT"))
        back.save(qEnvironmentVariable("TESSARO_TEST_OUTPUT") + "/gif-roundtrip.png");

    // A single colour needs a palette of two entries.
    QImage flat(10, 10, QImage::Format_RGB32);
    flat.fill(QColor(12, 34, 56));
    QByteArray small;
    QString reason;
    // With one colour there is nothing to approximate, so the pixel must come back exactly, unlike
    // in the gradient above.
    ASSERT_TRUE(KwGifEncoder::Encode(flat, &small, &reason)) << reason.toStdString();
    EXPECT_EQ(QImage::fromData(small, "GIF").pixel(5, 5), qRgb(12, 34, 56));
    // A null image has no size or pixels to encode and is refused.
    EXPECT_FALSE(KwGifEncoder::Encode(QImage(), &small, &reason));
}

// JPEG has no alpha. Qt::transparent is black with alpha 0, so merely dropping the alpha would
// give a black picture; the encoder has to lay the pixels over white first.
TEST(KwImageEncoder, TransparentPixelsBecomeWhiteInJpeg)
{
    QTemporaryDir dir;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QString path = dir.filePath("clear.jpg");
    ASSERT_TRUE(
        KwImageEncoder::SaveImage(KwImage(image), KwFilePath(path), 0, KwStr(kUTTypeJPEG), nullptr, nullptr));
    const QImage back(path);
    ASSERT_FALSE(back.isNull());
    const QColor centre = back.pixelColor(8, 8);
    // JPEG is lossy even at the highest quality, so a few steps below 255 are accepted.
    EXPECT_GE(centre.red(), 250);
    EXPECT_GE(centre.green(), 250);
    EXPECT_GE(centre.blue(), 250);
}

// The two buffers describe the same visible picture, so the encoder must produce the same bytes
// from both. A rounding difference of one step in its blending could already change the stream.
TEST(KwImageEncoder, OpaqueAndPremultipliedBuffersEncodeTheSameOverWhite)
{
    // A premultiplied picture with every alpha, and the opaque picture it makes over white.
    QImage premultiplied(64, 48, QImage::Format_ARGB32_Premultiplied);
    QImage overWhite(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // From row 8 on, the alpha runs through its whole range, 0 and 255 included, so
            // opaque, translucent and empty pixels sit side by side in a row.
            const int a = y < 8 ? 255 : (x * 4 + y) & 255; // the first rows opaque
            // Scaling by alpha keeps each channel at or below a, as a premultiplied format
            // requires. At x = 10, y = 20 the alpha is 60 and red is 30 * 60 / 255 = 7.
            const int r = (x * 3) * a / 255, g = (y * 5) * a / 255, b = ((x + y) * 2) * a / 255;
            premultiplied.setPixel(x, y, qRgba(r, g, b, a));
            // Over white, a premultiplied channel c becomes c + 255 - a. The red of 7 with alpha
            // 60 gives 202, and since c is at most a the sum can't pass 255.
            overWhite.setPixel(x, y, qRgb(r + 255 - a, g + 255 - a, b + 255 - a));
        }
    }
    KwPropDict properties;
    // Both pictures need the same quality, or their streams would differ for a reason other than
    // the pixels.
    properties.insert(kCGImageDestinationLossyCompressionQuality, 0.9);
    // A failed encode is recorded here but yields empty bytes, so the comparison below still runs.
    auto jpeg = [&](const QImage& pixels) {
        QByteArray bytes;
        EXPECT_TRUE(KwImageEncoder::Encode(pixels, KwStr(kUTTypeJPEG), properties, &bytes, nullptr));
        return bytes;
    };
    EXPECT_EQ(jpeg(premultiplied), jpeg(overWhite));
    // Fully opaque words are the same pixels in either format.
    EXPECT_EQ(jpeg(overWhite.convertToFormat(QImage::Format_ARGB32_Premultiplied)), jpeg(overWhite));
}

// A save that fails must leave what stood at the path as it was, whether it fails on the picture
// or while writing.
TEST(KwImageEncoder, FailuresKeepThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.jpg");
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(Opaque()), KwFilePath(path), 0, KwStr(kUTTypeJPEG), nullptr,
                                          nullptr));
    const QByteArray before = ReadFile(path);

    // Half a point wide at scale 2: no image to write.
    const KwImage thin(QImage(1, 400, QImage::Format_RGB32), 2.0f);
    KwStatus status;
    EXPECT_FALSE(KwImageEncoder::SaveImage(thin, KwFilePath(path), 0, KwStr(kUTTypeJPEG), nullptr, &status));
    EXPECT_TRUE(status.IsFailure());
    // The message names the operation, the type and the path ahead of the reason.
    EXPECT_TRUE(status.GetMessage().startsWith("SaveImage(public.jpeg," + path + "): invalid 'UIImage'!"))
        << status.GetMessage().toStdString();
    // The same refusal for a null image, this time without a status object: callers may pass none
    // even when the save fails.
    EXPECT_FALSE(KwImageEncoder::SaveImage(KwImage(), KwFilePath(path), 0, KwStr(), nullptr, nullptr));
    EXPECT_EQ(ReadFile(path), before);

    // A folder stands where the file would go: the write fails and the folder stays.
    const QString folder = dir.filePath("taken");
    // The inner folder keeps "taken" from being empty, so it can't be replaced the way an empty
    // folder could.
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    KwStatus writeStatus;
    EXPECT_FALSE(KwImageEncoder::SaveImage(KwImage(Opaque()), KwFilePath(folder), 0, KwStr(kUTTypePNG),
                                           nullptr, &writeStatus));
    EXPECT_TRUE(writeStatus.IsFailure());
    EXPECT_TRUE(QDir(folder + "/inner").exists());
    // Only files are listed, so "taken" does not appear. Anything beside keep.jpg would be a
    // partial or temporary file left by a failed write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.jpg"});
}

// SaveImage may run as one step of a longer job. It closes the unit of work only if it opened it;
// ending the caller's unit would report the whole job as finished too early.
TEST(KwImageEncoder, StatusUnitStaysOpenForACallerThatOpenedOne)
{
    QTemporaryDir dir;
    KwStatus open;
    open.BeginToWork("Store watermarked photo in file");
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(Opaque()), KwFilePath(dir.filePath("a.png")), 0,
                                          KwStr(kUTTypePNG), nullptr, &open));
    EXPECT_TRUE(open.IsRunning());
    EXPECT_TRUE(open.IsSuccess());

    KwStatus fresh;
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(Opaque()), KwFilePath(dir.filePath("b.png")), 0,
                                          KwStr(kUTTypePNG), nullptr, &fresh));
    // No unit was open here, so SaveImage opened and closed its own, and the time it took is
    // recorded.
    EXPECT_FALSE(fresh.IsRunning());
    EXPECT_TRUE(fresh.IsSuccess());
    EXPECT_GT(fresh.workDuration, 0);
}

// Without an option, a Display P3 picture is converted to sRGB, which viewers without colour
// management show correctly. Setting the option to false keeps the wide colour space.
TEST(KwImageEncoder, ColourOptimisedForSharingUnlessTheCallerSaysNo)
{
    QTemporaryDir dir;
    QImage image = Opaque();
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));

    const QString shared = dir.filePath("shared.png");
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(image), KwFilePath(shared), 0, KwStr(kUTTypePNG), nullptr,
                                          nullptr));
    const QColorSpace sharedSpace = QImage(shared).colorSpace();
    // A file without a profile reads back with an invalid colour space and is taken as sRGB by
    // convention, so both outcomes count as converted.
    EXPECT_TRUE(!sharedSpace.isValid() || sharedSpace == QColorSpace(QColorSpace::SRgb));

    const KwPropDict keep{{kCGImageDestinationOptimizeColorForSharing, false}};
    for (const char* type : {kUTTypePNG, kUTTypeJPEG}) {
        const QString kept = dir.filePath(QString("kept.") + type);
        ASSERT_TRUE(
            KwImageEncoder::SaveImage(KwImage(image), KwFilePath(kept), 0, KwStr(type), &keep, nullptr));
        EXPECT_EQ(QImage(kept).colorSpace(), QColorSpace(QColorSpace::DisplayP3)) << type;
    }
}

// Four threads save five files each, with JPEG and PNG running side by side, and share one
// property dictionary that they only read. Every thread has its own image and its own paths.
TEST(KwImageEncoder, SavesFromSeveralThreadsAtOnce)
{
    QTemporaryDir dir;
    KwImageMetadata meta;
    meta.SetAuthor("Ann Author");
    meta.SetKeywords("sea\nsky");
    const KwPropDict properties = *meta.GetProperties();
    std::vector<std::thread> threads;
    std::atomic<int> saved{0};
    for (int i = 0; i < 4; ++i) {
        // The thread number is captured by value because the loop changes it. The rest is captured
        // by reference and stays valid only because the threads are joined before those variables
        // go away, so no early return may come before the join.
        threads.emplace_back([&, i] {
            for (int n = 0; n < 5; ++n) {
                const KwFilePath path(
                    dir.filePath(QString("t%1-%2.%3").arg(i).arg(n).arg(i % 2 ? "png" : "jpg")));
                if (KwImageEncoder::SaveImage(KwImage(Opaque()), path, 0.1f,
                                              KwStr(i % 2 ? kUTTypePNG : kUTTypeJPEG), &properties,
                                              nullptr)) {
                    ++saved;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Successes are counted in an atomic and checked on the main thread, 4 * 5 = 20.
    EXPECT_EQ(saved, 20);
    KwImageMetadata back;
    // The last file of thread 1, an odd number and therefore a PNG. Its keywords show that the
    // metadata was written whole, not just the pixels; the reader joins the two keywords with a
    // dot.
    ASSERT_TRUE(back.Load(KwFilePath(dir.filePath("t1-4.png"))));
    EXPECT_EQ(back.GetKeywords(), "sea.sky");
}

TEST(KwImageEncoder, MetadataTooLargeForOneJpegSegmentStillWritesWhatFits)
{
    QTemporaryDir dir;
    KwImageMetadata meta;
    // A JPEG segment states its length in two bytes, so 70000 characters can't fit in one whatever
    // else is stored.
    const QString comment(70000, QLatin1Char('c'));
    meta.SetComments(comment);
    meta.SetAuthor("Ann Author");
    const QString path = dir.filePath("long.jpg");
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(Opaque()), KwFilePath(path), 0.1f, KwStr(kUTTypeJPEG),
                                          meta.GetProperties(), nullptr));
    KwImageMetadata back;
    ASSERT_TRUE(back.Load(KwFilePath(path)));
    // The short author entry must survive in EXIF and in IPTC: one oversized entry may not take
    // the rest of the metadata with it, nor make the save fail.
    EXPECT_EQ(back.GetStrTag(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFArtist), "Ann Author");
    EXPECT_EQ(back.GetStrTag(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCByline), "Ann Author");
    // A JPEG's EXIF block holds 64 KB at most: exiv2 leaves out the entries that do not fit.
    EXPECT_TRUE(back.GetStrTag(kCGImagePropertyExifDictionary, kCGImagePropertyExifUserComment).isNull());
}

// Metadata written by us reads back the same through our reader (exiv2) and through exiftool.
class KwImageEncoderRoundTrip : public ::testing::TestWithParam<const char*>
{};

// Runs once per file type. The project's reader and exiftool both check the file, so a mistake
// that the writer and our reader share, and that cancels out between them, still shows.
TEST_P(KwImageEncoderRoundTrip, MetadataReadsBackTheSame)
{
    const KwStr type(GetParam());
    // The IPTC checks, here and in the exiftool part, are skipped for HEIC; its other tags are
    // compared like those of the remaining types.
    const bool hasIptc = type != AVFileTypeHEIC;
    QTemporaryDir dir;

    // A camera photo: its orientation and camera tags come along in a clone.
    const QString source = dir.filePath("camera.jpg");
    ASSERT_TRUE(Opaque(48, 32).save(source, "JPEG"));
    // The # makes exiftool take the number as the raw tag value. Orientation 6 means turned right,
    // and flash 16 is the value that reads back as "Off, Did not fire".
    ASSERT_TRUE(WriteWithExifTool(source, {"-Orientation#=6", "-Make=Canon", "-Model=EOS R5", "-FNumber=2.8",
                                           "-ExposureTime=0.004", "-ISO=200", "-EXIF:Flash#=16"}));
    KwImageMetadata camera;
    ASSERT_TRUE(camera.Load(KwFilePath(source)));

    KwImageMetadata meta;
    ASSERT_TRUE(meta.Clone(&camera));
    meta.SetApplication("Tessaro+ 1.0");
    meta.SetAuthor("Ann Author");
    meta.SetCopyright("(c) 2026 Ann Author");
    meta.SetComments("Harbour at dusk");
    meta.SetTitle("Harbour");
    meta.SetKeywords("sea\nsky");
    // Seconds since the start of 2001: 610027200 / 86400 = 7060.5 days, which is noon on 1 May
    // 2020. The 'M' date is 3600 seconds later, 13:00. They end up in DateTimeOriginal and
    // CreateDate.
    meta.SetDateOf('C', 610027200);
    meta.SetDateOf('M', 610030800);
    KwLocation place;
    // South, west and below sea level, so all three signs have to survive. EXIF stores these
    // values unsigned, with the sign in a separate reference tag.
    place.latitude = -33.8688;
    place.longitude = -70.6693;
    place.altitude = -12.5;
    place.horizontalAccuracy = 5;
    place.timestamp = 610027230;
    meta.SetLocation(place);

    const QString path = dir.filePath("out.file");
    KwStr written;
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(Opaque(48, 32)), KwFilePath(path), 1 - 0.954f, type,
                                          meta.GetProperties(), nullptr, &written));
    ASSERT_EQ(written, type);

    KwImageMetadata back;
    ASSERT_TRUE(back.Load(KwFilePath(path)));
    const char* exif = kCGImagePropertyExifDictionary;
    const char* tiff = kCGImagePropertyTIFFDictionary;
    const char* iptc = kCGImagePropertyIPTCDictionary;
    const char* gps = kCGImagePropertyGPSDictionary;
    // A HEIF file carries the orientation as its rotation, which the decoder applies: it reads back
    // upright, turned.
    const bool heif = type.IsEqualNoCase(KwStr(AVFileTypeHEIC));
    EXPECT_EQ(back.GetOrientation(-1), heif ? KwImageMetadata::ORIENT_UP : KwImageMetadata::ORIENT_RIGHT);
    EXPECT_EQ(back.GetDimensions().w, heif ? 32 : 48);
    EXPECT_EQ(back.GetStrTag(tiff, kCGImagePropertyTIFFSoftware), "Tessaro+ 1.0");
    EXPECT_EQ(back.GetStrTag(tiff, kCGImagePropertyTIFFArtist), "Ann Author");
    EXPECT_EQ(back.GetStrTag(tiff, kCGImagePropertyTIFFCopyright), "(c) 2026 Ann Author");
    EXPECT_EQ(back.GetStrTag(tiff, kCGImagePropertyTIFFImageDescription), "Harbour at dusk");
    EXPECT_EQ(back.GetStrTag(exif, kCGImagePropertyExifUserComment), "Harbour at dusk");
    EXPECT_EQ(back.GetCameraInfo(), "Canon EOS R5");
    EXPECT_EQ(back.GetStrTag(exif, kCGImagePropertyExifFNumber), "2.800");
    EXPECT_EQ(back.GetStrTag(exif, kCGImagePropertyExifExposureTime), "0.004");
    EXPECT_EQ(back.GetStrTag(exif, kCGImagePropertyExifISOSpeedRatings), "200");
    EXPECT_EQ(back.GetStrTag(exif, kCGImagePropertyExifFlash), "Off, Did not fire");
    EXPECT_EQ(back.GetDateOf('C'), 610027200);
    EXPECT_EQ(back.GetDateOf('M'), 610030800);
    EXPECT_EQ(back.GetStrTag(tiff, kCGImagePropertyTIFFDateTime), "2020:05:01 13:00:00");
    if (hasIptc) {
        EXPECT_EQ(back.GetKeywords(), "sea.sky");
        EXPECT_EQ(back.GetStrTag(iptc, kCGImagePropertyIPTCObjectName), "Harbour");
        EXPECT_EQ(back.GetStrTag(iptc, kCGImagePropertyIPTCByline), "Ann Author");
        EXPECT_EQ(back.GetStrTag(iptc, kCGImagePropertyIPTCCopyrightNotice), "(c) 2026 Ann Author");
        EXPECT_EQ(back.GetStrTag(iptc, kCGImagePropertyIPTCCaptionAbstract), "Harbour at dusk");
    }
    const KwOptLocation location = back.GetLocation();
    ASSERT_TRUE(location.has_value());
    // Our reader gives three decimals: -33.8688 becomes -33.869, and the unrounded value would
    // miss this tolerance. The exiftool check further down shows that the file itself holds the
    // finer value.
    EXPECT_NEAR(location->latitude, -33.869, 1e-4);
    EXPECT_NEAR(location->longitude, -70.669, 1e-4);
    EXPECT_NEAR(location->altitude, -12.5, 1e-6);
    EXPECT_EQ(back.GetStrTag(gps, kCGImagePropertyGPSLatitudeRef), "S");
    EXPECT_EQ(back.GetStrTag(gps, kCGImagePropertyGPSLongitudeRef), "W");
    EXPECT_EQ(back.GetStrTag(gps, kCGImagePropertyGPSTimeStamp), "12:00:30");
    EXPECT_EQ(back.GetStrTag(gps, kCGImagePropertyGPSDateStamp), "2020:05:01");
    EXPECT_EQ(back.GetNumTag(gps, kCGImagePropertyGPSDOP), 5);
    EXPECT_EQ(back.GetTagValue(exif, kCGImagePropertyExifMakerNote), QVariant());

    const QJsonObject tool = ReadWithExifTool(path);
    ASSERT_FALSE(tool.isEmpty());
    // Holds for HEIC too, where our reader has just reported upright: the EXIF tag keeps its 6
    // beside the file's own rotation.
    EXPECT_EQ(tool["EXIF:Orientation"].toInt(), 6);
    EXPECT_EQ(tool["EXIF:Software"].toString(), "Tessaro+ 1.0");
    EXPECT_EQ(tool["EXIF:Artist"].toString(), "Ann Author");
    EXPECT_EQ(tool["EXIF:Copyright"].toString(), "(c) 2026 Ann Author");
    EXPECT_EQ(tool["EXIF:UserComment"].toString(), "Harbour at dusk");
    EXPECT_EQ(tool["EXIF:Make"].toString(), "Canon");
    EXPECT_DOUBLE_EQ(tool["EXIF:FNumber"].toDouble(), 2.8);
    EXPECT_DOUBLE_EQ(tool["EXIF:ExposureTime"].toDouble(), 0.004);
    EXPECT_EQ(tool["EXIF:DateTimeOriginal"].toString(), "2020:05:01 12:00:00");
    EXPECT_EQ(tool["EXIF:CreateDate"].toString(), "2020:05:01 13:00:00");
    EXPECT_EQ(tool["EXIF:GPSLatitudeRef"].toString(), "S");
    EXPECT_EQ(tool["EXIF:GPSLongitudeRef"].toString(), "W");
    EXPECT_NEAR(tool["Composite:GPSLatitude"].toDouble(), -33.8688, 1e-4);
    EXPECT_NEAR(tool["Composite:GPSLongitude"].toDouble(), -70.6693, 1e-4);
    // The stored altitude is positive and reference 1 means below sea level; only the composite
    // value joins them into -12.5.
    EXPECT_NEAR(tool["EXIF:GPSAltitude"].toDouble(), 12.5, 1e-6);
    EXPECT_EQ(tool["EXIF:GPSAltitudeRef"].toInt(), 1);
    EXPECT_NEAR(tool["Composite:GPSAltitude"].toDouble(), -12.5, 1e-6);
    EXPECT_EQ(tool["EXIF:GPSDateStamp"].toString(), "2020:05:01");
    EXPECT_EQ(tool["EXIF:GPSTimeStamp"].toString(), "12:00:30");
    EXPECT_DOUBLE_EQ(tool["EXIF:GPSDOP"].toDouble(), 5);
    EXPECT_EQ(tool["XMP:Creator"].toString(), "Ann Author");
    EXPECT_FALSE(tool.contains("EXIF:MakerNoteUnknownText"));
    if (hasIptc) {
        EXPECT_EQ(tool["IPTC:Keywords"].toArray(), (QJsonArray{"sea", "sky"}));
        EXPECT_EQ(tool["IPTC:By-line"].toString(), "Ann Author");
        EXPECT_EQ(tool["IPTC:ObjectName"].toString(), "Harbour");
        EXPECT_EQ(tool["IPTC:CopyrightNotice"].toString(), "(c) 2026 Ann Author");
    }

    // The export writes the orientation up and removes the location when asked to.
    meta.SetOrientation(KwImageMetadata::ORIENT_UP);
    // The same metadata object is saved again over the same file, so a position left in the result
    // would come from a removal that did not reach the writer.
    meta.RemoveLocation();
    ASSERT_TRUE(KwImageEncoder::SaveImage(KwImage(Opaque(48, 32)), KwFilePath(path), 0.1f, type,
                                          meta.GetProperties(), nullptr));
    const QJsonObject reset = ReadWithExifTool(path);
    EXPECT_EQ(reset["EXIF:Orientation"].toInt(), 1);
    // Goes through every key, so accuracy, time and date stamps count as leftovers too, not just
    // the coordinates.
    for (const QString& key : reset.keys()) EXPECT_FALSE(key.startsWith("EXIF:GPS")) << key.toStdString();
    KwImageMetadata again;
    ASSERT_TRUE(again.Load(KwFilePath(path)));
    EXPECT_EQ(again.GetOrientation(-1), KwImageMetadata::ORIENT_UP);
    EXPECT_FALSE(again.HasLocation());
}

INSTANTIATE_TEST_SUITE_P(Types, KwImageEncoderRoundTrip,
                         ::testing::Values(kUTTypeJPEG, kUTTypePNG, kUTTypeTIFF, AVFileTypeHEIC));

// Follows an export from the camera file to the finished JPEG: what the source carried has to
// survive unless the export changes or removes it.
TEST(KwImageEncoder, ExportKeepsTheSourcesMetadataBlocksButNotItsThumbnail)
{
    // A camera photo with entries our tables do not name, XMP, IPTC, a colour profile, a position and
    // an EXIF thumbnail.
    QTemporaryDir dir;
    const QString source = dir.filePath("camera.jpg");
    const QString profile = dir.filePath("p3.icc");
    const QString thumbnail = dir.filePath("thumb.jpg");
    ASSERT_TRUE(Opaque(160, 120).save(source, "JPEG"));
    ASSERT_TRUE(Opaque(16, 12).save(thumbnail, "JPEG"));
    QFile icc(profile);
    ASSERT_TRUE(icc.open(QIODevice::WriteOnly));
    icc.write(QColorSpace(QColorSpace::DisplayP3).iccProfile());
    // Closed before exiftool runs, so that the profile is fully on disk when the other process
    // reads it.
    icc.close();
    // The form "<=" takes a tag's value from a file, here the thumbnail and the colour profile.
    ASSERT_TRUE(WriteWithExifTool(
        source, {"-Make=Canon", "-OffsetTimeOriginal=+02:00", "-YCbCrPositioning#=2",
                 "-XMP-dc:Rights=(c) Ann", "-XMP-xmp:Rating=4", "-XMP-tiff:Orientation#=6",
                 "-IPTC:Keywords=harbour", "-IPTC:City=Sydney", "-GPSLatitude=10", "-GPSLatitudeRef=N",
                 "-ThumbnailImage<=" + thumbnail, "-ICC_Profile<=" + profile}));

    // The export: one read for the pixels and the metadata, a watermark drawn, the position stripped.
    const QByteArray bytes = ReadFile(source);
    KwImageMetadata camera;
    ASSERT_TRUE(camera.LoadEncoded(bytes));
    KwBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadEncoded(bytes, {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1));
    // The drawing goes between these two calls; the picture that gets saved is the one the second
    // call returns.
    bitmap.BecomeRenderTarget(true)->fillRect(QRectF(10, 10, 40, 20), Qt::white);
    const KwImage picture = bitmap.ResignRenderTarget();
    KwImageMetadata meta;
    ASSERT_TRUE(meta.Clone(&camera));
    meta.SetOrientation(KwImageMetadata::ORIENT_UP);
    meta.SetApplication("Tessaro+ 1.0");
    meta.RemoveLocation();
    const QString path = dir.filePath("export.jpg");
    ASSERT_TRUE(KwImageEncoder::SaveImage(picture, KwFilePath(path), 0.05f, KwStr(kUTTypeJPEG),
                                          meta.GetProperties(), nullptr));

    const QJsonObject tool = ReadWithExifTool(path);
    ASSERT_FALSE(tool.isEmpty());
    EXPECT_EQ(tool["EXIF:Make"].toString(), "Canon");
    EXPECT_EQ(tool["EXIF:OffsetTimeOriginal"].toString(), "+02:00");
    EXPECT_EQ(tool["EXIF:YCbCrPositioning"].toInt(), 2);
    EXPECT_EQ(tool["EXIF:Software"].toString(), "Tessaro+ 1.0");
    EXPECT_EQ(tool["EXIF:Orientation"].toInt(), 1);
    EXPECT_EQ(tool["XMP:Rights"].toString(), "(c) Ann");
    EXPECT_EQ(tool["XMP:Rating"].toInt(), 4);
    EXPECT_EQ(tool["XMP:Orientation"].toInt(), 1); // in line with the EXIF value
    EXPECT_EQ(tool["IPTC:Keywords"].toString(), "harbour");
    EXPECT_EQ(tool["IPTC:City"].toString(), "Sydney");
    EXPECT_TRUE(tool["ICC_Profile:ProfileDescription"].toString().contains("P3"))
        << tool["ICC_Profile:ProfileDescription"].toString().toStdString();
    // Stripped on purpose, and the thumbnail that shows the photo without its watermark.
    EXPECT_FALSE(tool.contains("EXIF:GPSLatitude"));
    // Both keys are checked, so neither the thumbnail's data nor an entry pointing to it may
    // remain.
    EXPECT_FALSE(tool.contains("EXIF:ThumbnailImage"));
    EXPECT_FALSE(tool.contains("EXIF:ThumbnailOffset"));
}
