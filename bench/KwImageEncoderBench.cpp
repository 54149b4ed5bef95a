// Encoding a 6000 x 4000 photo as JPEG at the export's quality (0.954) with a full EXIF block, beside
// libjpeg-turbo's cjpeg on the same pixels. The goal: SaveImage within 1.3 times cjpeg's time.
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A photo-like test picture: smooth gradients with fine detail, so that the encoder has real work.
const QImage& Photo()
{
    static const QImage photo = [] {
        QImage image(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // A repeatable pattern from 0 to 31 in place of random noise: x = 3, y = 2 gives
                // 21 ^ 26 = 15.
                const int detail = ((x * 7) ^ (y * 13)) & 31;
                // Red and green wrap round instead of clamping: at x = 5999 red is 249 plus the
                // detail, so a detail of 31 gives 280, stored as 24. Blue stays within 28 to 228
                // and needs no mask.
                row[x] = qRgb((x / 24 + detail) & 255, (y / 16 + detail * 2) & 255,
                              static_cast<int>(128 + 100 * std::sin((x + y) * 0.01)));
            }
        }
        return image;
    }();
    return photo;
}

// Fills the general fields through the setters and the camera's fields straight into the EXIF and
// TIFF dictionaries, then returns a copy, because the metadata object ends with the function.
KwPropDict FullExif()
{
    KwImageMetadata meta;
    meta.SetApplication("Tessaro+");
    meta.SetAuthor("Ann Author");
    meta.SetCopyright("(c) Ann Author");
    meta.SetComments("A harbour at dusk, seen from the old pier");
    meta.SetTitle("Harbour");
    meta.SetKeywords("sea\nsky\nharbour\ndusk");
    meta.SetDateOf('C', 610027200);
    meta.SetDateOf('M', 610030800);
    meta.SetOrientation(KwImageMetadata::ORIENT_UP);
    meta.SetWidth(6000);
    meta.SetHeight(4000);
    KwLocation place;
    place.latitude = -33.8688;
    place.longitude = 151.2093;
    place.altitude = 12;
    place.horizontalAccuracy = 5;
    place.timestamp = 610027200;
    meta.SetLocation(place);
    KwPropDict* exif = meta.GetSubDict(kCGImagePropertyExifDictionary);
    exif->insert(kCGImagePropertyExifFNumber, 2.8);
    exif->insert(kCGImagePropertyExifExposureTime, 0.004);
    // The ISO speed goes in as a list, since this EXIF tag may hold more than one value.
    exif->insert(kCGImagePropertyExifISOSpeedRatings, QVariantList{200});
    exif->insert(kCGImagePropertyExifFocalLength, 35.0);
    exif->insert(kCGImagePropertyExifFlash, 16);
    exif->insert(kCGImagePropertyExifLensModel, QString("RF 24-105mm F4 L IS USM"));
    KwPropDict* tiff = meta.GetSubDict(kCGImagePropertyTIFFDictionary);
    tiff->insert(kCGImagePropertyTIFFMake, QString("Canon"));
    tiff->insert(kCGImagePropertyTIFFModel, QString("EOS R5"));
    return *meta.GetProperties();
}

// Times the whole save, file included; the picture and metadata are made before the loop, and each
// pass saves to the same path.
void BM_SaveImageJpeg(benchmark::State& state)
{
    QTemporaryDir dir;
    const KwImage image(Photo());
    const KwPropDict metadata = FullExif();
    const KwFilePath path(dir.filePath("photo.jpg"));
    for (auto _ : state) {
        // The third argument is one minus the quality, about 0.046, whereas Encode below gets
        // 0.954 itself under the quality key.
        if (!KwImageEncoder::SaveImage(image, path, 1 - 0.954f, KwStr(kKwTypeJPEG), &metadata, nullptr)) {
            state.SkipWithError("SaveImage failed");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
    }
}
BENCHMARK(BM_SaveImageJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The parts of SaveImage: encoding with the metadata in memory, and encoding alone.
void BM_EncodeJpegInMemory(benchmark::State& state)
{
    // Argument 1 starts from the full metadata and 0 from an empty dictionary, so the difference
    // between the two figures is what the metadata costs.
    KwPropDict properties = state.range(0) ? FullExif() : KwPropDict();
    properties.insert(kCGImageDestinationLossyCompressionQuality, 0.954);
    for (auto _ : state) {
        QByteArray bytes;
        if (!KwImageEncoder::Encode(Photo(), KwStr(kKwTypeJPEG), properties, &bytes, nullptr)) {
            state.SkipWithError("Encode failed");
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_EncodeJpegInMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The input is written before timing, but each pass includes starting cjpeg, its reading of the
// PPM and its writing of the JPEG.
void BM_CjpegSamePixels(benchmark::State& state)
{
    const QString cjpeg = QStandardPaths::findExecutable("cjpeg");
    if (cjpeg.isEmpty()) {
        state.SkipWithError("cjpeg (libjpeg-turbo-progs) is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString input = dir.filePath("photo.ppm");
    // PPM is uncompressed with three bytes per pixel, so cjpeg gets the exact colours; RGB888 only
    // drops the unused fourth byte.
    Photo().convertToFormat(QImage::Format_RGB888).save(input, "PPM");
    const QString output = dir.filePath("photo.jpg");
    for (auto _ : state) {
        QProcess process;
        // cjpeg gets 95, the whole number nearest to 0.954 on its scale of 100.
        process.start(cjpeg, {"-quality", "95", "-outfile", output, input});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("cjpeg failed");
            break;
        }
    }
}
// Wall-clock time is needed here because the encoding runs in a child process, whose work this
// process's CPU time would miss.
BENCHMARK(BM_CjpegSamePixels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace
