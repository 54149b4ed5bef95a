// Decoding a 6000 x 4000 JPEG photo: a full decode into a pixel buffer and a preview load fitted to 2048
// pixels, beside libjpeg-turbo's djpeg decoding the same file (when djpeg is installed). Goals: the full
// decode within 1.3 times djpeg's time, the preview under a quarter of the full decode.
#include "imaging/KwBitmap.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include <cstdio>
#include <cstdlib>

namespace {

// A photo-like image (smooth gradients with fine noise), written once per run.
const QString& PhotoPath()
{
    static const QString path = [] {
        const QString file = QDir::temp().filePath(QString("tessaro-bench-photo-%1.jpg").arg(getpid()));
        QImage image(6000, 4000, QImage::Format_RGB32);
        uint32_t seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28) - 8;
                line[x] = qRgb(qBound(0, x * 255 / 6000 + noise, 255), qBound(0, y * 255 / 4000 + noise, 255),
                               qBound(0, ((x + y) / 40) % 256 + noise, 255));
            }
        }
        QImageWriter writer(file, "jpeg");
        writer.setQuality(90);
        if (!writer.write(image)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        std::atexit([] { QFile::remove(PhotoPath()); });
        return file;
    }();
    return path;
}

void BM_FullDecodeIntoBitmap(benchmark::State& state)
{
    const KwFilePath path(PhotoPath());
    for (auto _ : state) {
        KwBitmap bitmap;
        if (!bitmap.Load(path, {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(bitmap.pixels);
    }
}
BENCHMARK(BM_FullDecodeIntoBitmap)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_PreviewLoad2048(benchmark::State& state)
{
    const KwFilePath path(PhotoPath());
    for (auto _ : state) {
        const KwImage preview = KwBitmap::LoadImage(path, {2048, 2048}, BITMAP_SCALE_1);
        if (preview.GetPixelWidth() != 2048) state.SkipWithError("preview has the wrong size");
        benchmark::DoNotOptimize(preview.GetQImage().constBits());
    }
}
BENCHMARK(BM_PreviewLoad2048)->Unit(benchmark::kMillisecond)->MinTime(2);

// libjpeg-turbo's command-line decoder on the same file, output discarded (process start included).
void BM_DjpegReference(benchmark::State& state)
{
    const QString djpeg = QStandardPaths::findExecutable("djpeg");
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg is not installed (Debian package libjpeg-turbo-progs): no reference time");
        return;
    }
    const QByteArray command = QString("%1 -outfile /dev/null '%2'").arg(djpeg, PhotoPath()).toUtf8();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0) state.SkipWithError("djpeg failed");
    }
}
BENCHMARK(BM_DjpegReference)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
