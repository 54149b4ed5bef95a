// The in-app library browser over a library of 5,000 small photos in 50 albums: opening the album list,
// opening the grid on all photos until its first screen of thumbnails shows (from a warm thumbnail cache
// on disk, and with the thumbnails still in memory), and one screen of scrolling.
#include "BenchApp.h"
#include "media/KwMediaAlbumPicker.h"
#include "media/KwMediaAssetCell.h"
#include "media/KwMediaAssetPicker.h"
#include "media/KwMediaLibrary.h"
#include "media/KwMediaThumbnailCache.h"

#include "core/KwFilePath.h"
#include "core/KwSettings.h"

#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <memory>

namespace {

QApplication& App()
{
    return BenchApp();
}

// The library (made once): 50 albums of 100 JPEGs of 640 x 480, and a thumbnail cache beside it.
const QString& Library()
{
    static QTemporaryDir* place = new QTemporaryDir;
    static QString library;
    if (!library.isEmpty()) return library;
    library = place->path() + QStringLiteral("/Pictures/");
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(80);
        writer.write(image);
    }
    for (int album = 0; album < 50; ++album) {
        const QString folder = library + QStringLiteral("Album %1/").arg(album, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < 100; ++i) {
            QFile file(folder + QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        }
    }
    KwMediaLibrary::SetRootPath(KwFilePath(library));
    KwMediaThumbnailCache::SetFolder(place->path() + QStringLiteral("/thumbnails/"));
    (void)KwFileSaveNumSetting("MEDIA-PICKER.new4", 1);
    return library;
}

// Turns the event loop until the condition holds (or the limit passes).
template <typename Condition>
bool WaitFor(Condition condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool FirstScreenShown(KwMediaAssetPicker& grid)
{
    const int rows = grid.GetNumberOfRows();
    for (KwMediaAssetCell* cell : grid.GetVisibleCells()) {
        if (cell->GetRow() >= rows) continue;
        for (int column = 0; column < cell->GetNumberOfAssets(); ++column)
            if (cell->GetThumbnail(column).isNull() && !cell->HasThumbnailFailed(column)) return false;
    }
    return !grid.GetVisibleCells().empty();
}

std::unique_ptr<KwMediaAssetPicker> ShowGrid()
{
    auto grid = std::make_unique<KwMediaAssetPicker>();
    grid->resize(1000, 760);
    grid->show();
    (void)WaitFor([&] { return grid->isVisible(); }, 5000);
    QCoreApplication::processEvents();
    return grid;
}

// Opening the grid on all 5,000 photos until every thumbnail of its first screen shows; the memory is
// cleared each time, so the thumbnails come from the cache folder (warmed before timing).
void BM_GridFirstScreenWarmDiskCache(benchmark::State& state)
{
    App();
    Library();
    auto grid = ShowGrid();
    grid->InitAlbum(KwStr());
    (void)WaitFor([&] { return FirstScreenShown(*grid); }, 120000);
    for (auto _ : state) {
        KwMediaThumbnailCache::Shared()->ClearMemory();
        grid->InitAlbum(KwStr());
        (void)WaitFor([&] { return FirstScreenShown(*grid); }, 60000);
    }
    state.counters["items"] = grid->GetNumberOfAssets();
    state.counters["thumbnails"] =
        double(grid->GetVisibleCells().size() * size_t(grid->GetNumberOfColumns()));
}
BENCHMARK(BM_GridFirstScreenWarmDiskCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same with the thumbnails still in memory (going back to the grid).
void BM_GridFirstScreenInMemory(benchmark::State& state)
{
    App();
    Library();
    auto grid = ShowGrid();
    grid->InitAlbum(KwStr());
    (void)WaitFor([&] { return FirstScreenShown(*grid); }, 120000);
    for (auto _ : state) {
        grid->InitAlbum(KwStr());
        (void)WaitFor([&] { return FirstScreenShown(*grid); }, 60000);
    }
}
BENCHMARK(BM_GridFirstScreenInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same in the file-type caption mode: the order reads every photo's header for its pixel count, and
// the captions of the first screen look at the first bytes of their files.
void BM_GridFirstScreenFileTypeMode(benchmark::State& state)
{
    App();
    Library();
    const float mode = KwFileLoadNumSetting("MEDIA-PICKER.extraInfoMode", 1);
    (void)KwFileSaveNumSetting("MEDIA-PICKER.extraInfoMode", 3);
    auto grid = ShowGrid();
    grid->InitAlbum(KwStr());
    (void)WaitFor([&] { return FirstScreenShown(*grid); }, 120000);
    for (auto _ : state) {
        grid->InitAlbum(KwStr());
        (void)WaitFor([&] { return FirstScreenShown(*grid); }, 60000);
    }
    (void)KwFileSaveNumSetting("MEDIA-PICKER.extraInfoMode", mode);
}
BENCHMARK(BM_GridFirstScreenFileTypeMode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One screen of scrolling: the main thread's work for the step (rows laid out, requests made), without
// waiting for the thumbnails.
void BM_GridScrollStep(benchmark::State& state)
{
    App();
    Library();
    auto grid = ShowGrid();
    grid->InitAlbum(KwStr());
    QScrollBar* bar = grid->GetTableView()->verticalScrollBar();
    int y = 0;
    for (auto _ : state) {
        y += bar->pageStep();
        if (y > bar->maximum()) y = 0;
        bar->setValue(y);
    }
    KwMediaThumbnailCache::Shared()->CancelAll();
    (void)WaitFor([] { return KwMediaThumbnailCache::Shared()->GetPendingCount() == 0; }, 60000);
}
BENCHMARK(BM_GridScrollStep)->Unit(benchmark::kMicrosecond);

// The album list: one walk of the library for every count and newest item.
void BM_AlbumListBuild(benchmark::State& state)
{
    App();
    Library();
    KwMediaAlbumPicker page;
    for (auto _ : state) page.BuildAlbumLists();
    state.counters["albums"] = double(page.GetUserAlbums().size());
}
BENCHMARK(BM_AlbumListBuild)->Unit(benchmark::kMillisecond);

} // namespace
