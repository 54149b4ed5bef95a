// A photo made current in the main page (offscreen), as the user does it: ten copies of a 24-megapixel
// camera-like JPEG (noise over gradients, EXIF, an embedded 160-pixel thumbnail) are imported, and each
// round picks in the photo tray an item that has not been current yet (so nothing of it is prepared). The
// page waits a fixed 0.25 s between the item being ready and the canvas being told to show it; that wait is
// not work, so the figures are:
//   "first_ms"     the tray pick to the first picture on the canvas, less the fixed 0.25 s wait
//                  (goal: under 150 ms),
//   "ready_ms"     the tray pick to the item being ready (its facts read, its preview file written),
//   "canvas_ms"    the canvas told to show the photo (LoadCurrentPhoto) to its first picture,
//   "preview_ms"   the canvas told to show the photo to the full preview replacing the first picture
//                  (the same moment when the first picture is the preview the preparation decoded).
// Medians over the rounds. The item's preview file is written again on each pick (nothing is reused
// from the round before; the tray's thumbnails are all made before the first round). BM_PhotoHeader,
// BM_PhotoExifThumbnail, BM_PhotoReducedDecode and BM_PhotoFullDecode time the parts on the same file.
#include "BenchApp.h"
#include "canvas/CanvasPhotoDisplay.h"
#include "canvas/CanvasView.h"
#include "core/KwSettings.h"
#include "editors/KwEditorsInstall.h"
#include "export/BenchCameraPhoto.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwMetadataKeys.h"
#include "media/KwMediaAssets.h"
#include "shell/CatalystPhotoTray.h"
#include "shell/MainPanel.h"
#include "support/ProgramLibraryInstall.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace photo_made_current_bench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kFixedWaitMs = 250;
constexpr int kRounds = 9;

// Writes a camera-like photo: gradients with fine noise, quality 0.92, EXIF of a camera and, where
// exiftool is installed, a 160-pixel EXIF thumbnail.
bool WriteCameraPhoto(const QString& path)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    uint32_t seed = 0x9e3779b9u;
    for (int y = 0; y < kHeight; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int noise = int(seed & 15) - 8;
            const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
            row[x] = qRgb(clamp(x * 200 / kWidth + 30 + noise), clamp(y * 180 / kHeight + 40 + noise),
                          clamp(int(128 + 90 * std::sin((x + y) * 0.002)) + noise));
        }
    }
    return SaveAsCameraPhoto(image, path);
}

// The folder of the photos, made once.
struct Photos
{
    QTemporaryDir folder;
    QStringList paths;
    bool made = false;
};

Photos& ThePhotos()
{
    static Photos photos = [] {
        Photos made;
        (void)BenchApp();
        const QString first = made.folder.filePath(QStringLiteral("IMG_0000.jpg"));
        made.made = WriteCameraPhoto(first);
        made.paths = {first};
        for (int i = 1; made.made && i <= kRounds; ++i) {
            const QString copy = made.folder.filePath(QStringLiteral("IMG %1 (50% off).jpg").arg(i));
            made.made = QFile::copy(first, copy);
            made.paths << copy;
        }
        return made;
    }();
    return photos;
}

QByteArray PhotoBytes()
{
    QByteArray bytes;
    if (ThePhotos().made) (void)KwImageDecoder::ReadFile(ThePhotos().paths.first(), &bytes);
    return bytes;
}

// Turns the event loop until the condition holds or the seconds have passed.
bool AwaitFor(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    return true;
}

void InstallOnce()
{
    static bool done = [] {
        (void)BenchApp();
        static QTemporaryDir root;
        if (qEnvironmentVariableIsEmpty("TESSARO_TEST_APP_GROUP_PATH")) {
            setenv("TESSARO_TEST_APP_GROUP_PATH", root.path().toUtf8().constData(), 1);
            setenv("XDG_DATA_HOME", root.filePath("data").toUtf8().constData(), 1);
            setenv("XDG_CACHE_HOME", root.filePath("cache").toUtf8().constData(), 1);
        }
        InstallLibrariesAsTheProgramDoes();
        KwEditors_Install();
        (void)KwFileSaveNumSetting("HadInstagramWatermark4", 1);
        return true;
    }();
    (void)done;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_PhotoMadeCurrent(benchmark::State& state)
{
    InstallOnce();
    if (!ThePhotos().made) {
        state.SkipWithError("the photos could not be written");
        return;
    }
    auto page = std::make_unique<MainPanel>();
    page->resize(1200, 800);
    page->show();
    QList<QUrl> urls;
    for (const QString& path : ThePhotos().paths) urls << QUrl::fromLocalFile(path);
    page->CatalystOpenUrls(urls);
    CatalystPhotoTray* tray = page->GetPhotoTray();
    CanvasView* canvas = page->GetCanvasView();
    const auto shown = [&] {
        return page->GetPickedMediaAssets() &&
               page->GetPickedMediaAssets()->GetNumberOfAssets() == int(urls.size()) &&
               !page->catalystAwaitingPhotoImportCompletion && !page->IsLoadingPhoto() &&
               !canvas->GetImage().isNull() && !canvas->IsUpdatingImage() &&
               tray->GetStatus().startsWith(QStringLiteral("Showing"));
    };
    if (!AwaitFor(shown, 120)) {
        state.SkipWithError("the photos were not imported");
        return;
    }
    // The tray's thumbnails are made on workers after the import; the rounds start once they are.
    (void)AwaitFor([&] { return tray->GetThumbnailCount() >= tray->GetCardCount(); }, 120);
    (void)AwaitFor([] { return false; }, 0.5);
    std::vector<double> first, ready, toCanvas, preview;
    int item = page->currPhotoIndex;
    for (auto _ : state) {
        item = (item + 1) % int(urls.size());
        QElapsedTimer timer;
        timer.start();
        page->CatalystSelectPhotoTrayItem(item);
        double readyAt = -1, canvasAt = -1, firstAt = -1, previewAt = -1;
        qint64 firstKey = 0;
        const bool done = AwaitFor(
            [&] {
                const double now = double(timer.nsecsElapsed()) / 1e6;
                if (readyAt < 0 && page->currPhotoIndex == item && page->imageWidth > 0 &&
                    page->catalystAwaitingPhotoImportCompletion)
                    readyAt = now;
                if (canvasAt < 0 && page->currPhotoIndex == item && page->loadingPhoto) canvasAt = now;
                const QImage picture = canvas->GetImage();
                if (canvasAt >= 0 && firstAt < 0 && !picture.isNull()) {
                    firstAt = now;
                    firstKey = picture.cacheKey();
                }
                if (firstAt >= 0 && previewAt < 0 && !picture.isNull() &&
                    (picture.cacheKey() != firstKey || !canvas->IsUpdatingImage()))
                    previewAt = now;
                return previewAt >= 0 && !canvas->IsUpdatingImage();
            },
            60);
        if (!done || readyAt < 0 || canvasAt < 0) {
            state.SkipWithError("the picked photo did not show");
            break;
        }
        state.SetIterationTime(firstAt / 1000);
        first.push_back(firstAt - kFixedWaitMs);
        ready.push_back(readyAt);
        toCanvas.push_back(firstAt - canvasAt);
        preview.push_back(previewAt - canvasAt);
        // The page settles (the tray's status, the inspector) before the next pick.
        (void)AwaitFor(shown, 30);
        (void)AwaitFor([] { return false; }, 0.3);
    }
    // The page as it shows the last photo, for a look.
    if (qEnvironmentVariableIsSet("TESSARO_BENCH_PICTURES"))
        page->grab().save(qEnvironmentVariable("TESSARO_BENCH_PICTURES") +
                          QStringLiteral("/photo-made-current.png"));
    state.counters["first_ms"] = Median(first);
    state.counters["ready_ms"] = Median(ready);
    state.counters["canvas_ms"] = Median(toCanvas);
    state.counters["preview_ms"] = Median(preview);
    state.counters["width"] = page->imageWidth;
    page.reset();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_PhotoMadeCurrent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

void BM_PhotoHeader(benchmark::State& state)
{
    const QByteArray bytes = PhotoBytes();
    KwImageDecoder::Info info;
    for (auto _ : state) {
        QByteArray read;
        if (!KwImageDecoder::ReadFile(ThePhotos().paths.first(), &read) ||
            !KwImageDecoder::ReadInfo(reinterpret_cast<const uint8_t*>(read.constData()), size_t(read.size()),
                                      &info))
            state.SkipWithError("no header");
    }
    state.counters["width"] = info.width;
}
BENCHMARK(BM_PhotoHeader)->Unit(benchmark::kMillisecond);

void BM_PhotoExifThumbnail(benchmark::State& state)
{
    const QByteArray bytes = PhotoBytes();
    int width = 0;
    for (auto _ : state) width = CanvasPhotoDisplay::DecodeExifThumbnail(bytes).width();
    state.counters["width"] = width;
}
BENCHMARK(BM_PhotoExifThumbnail)->Unit(benchmark::kMillisecond);

void BM_PhotoReducedDecode(benchmark::State& state)
{
    const QByteArray bytes = PhotoBytes();
    int width = 0;
    for (auto _ : state)
        width = KwImageDecoder::Decode(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       size_t(bytes.size()), 1, int(state.range(0)))
                    .GetQImage()
                    .width();
    state.counters["width"] = width;
}
BENCHMARK(BM_PhotoReducedDecode)->Arg(1600)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_PhotoFullDecode(benchmark::State& state)
{
    const QByteArray bytes = PhotoBytes();
    int width = 0;
    for (auto _ : state)
        width = KwImageDecoder::Decode(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       size_t(bytes.size()), 1)
                    .GetQImage()
                    .width();
    state.counters["width"] = width;
}
BENCHMARK(BM_PhotoFullDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace photo_made_current_bench
