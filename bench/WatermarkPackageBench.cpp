// Exporting and importing a watermark package of 125, 250, 500 and 1000 picture watermarks (each with a
// picture of 24 KB and a thumbnail): both should grow linearly with the number of watermarks.
#include "BenchApp.h"
#include "core/KwFilePath.h"
#include "core/KwSettings.h"
#include "model/WatermarkPackage.h"
#include "model/WatermarkStore.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdlib>
#include <random>

namespace {

WatermarkStore& PackageStore(int count)
{
    static QTemporaryDir root;
    if (!getenv("TESSARO_TEST_APP_GROUP_PATH")) {
        setenv("TESSARO_TEST_APP_GROUP_PATH", root.path().toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", root.filePath("data").toUtf8().constData(), 1);
        setenv("XDG_CACHE_HOME", root.filePath("cache").toUtf8().constData(), 1);
    }
    (void)BenchApp();
    // Without it the first load migrates the store; a setting that cannot be saved only costs time.
    (void)KwFileSaveNumSetting("HadInstagramWatermark4", 1);
    static WatermarkStore* store = new WatermarkStore();
    gWatermarkStore = store;
    // Pictures of bytes that do not pack much, as PNG pictures do not.
    std::mt19937 random(500);
    QByteArray picture(24 * 1024, '\0');
    while (store->watermarks.numberOfItems < count) {
        Watermark* w = store->NewWatermark(Watermark::TYPE_GRAPHIC);
        w->name = KwStr("Logo %d", store->watermarks.numberOfItems);
        w->imageFileName = "image.png";
        const QString folder = WatermarkStore::GetWatermarkDirPath(w).GetQString();
        for (char& c : picture) c = char(random());
        for (const char* file : {"/image.png", "/thumb.png"}) {
            QFile out(folder + QLatin1String(file));
            if (out.open(QIODevice::WriteOnly)) out.write(file[1] == 'i' ? picture : picture.left(2048));
        }
    }
    for (int i = 0; i < store->watermarks.numberOfItems; ++i) store->watermarks.items[i].selected = i < count;
    return *store;
}

void BM_WatermarkPackageExport(benchmark::State& state)
{
    PackageStore(int(state.range(0)));
    const KwFilePath path = KwFilePath::GetTempPath("bench.ts+");
    for (auto _ : state)
        if (!WatermarkPackage::ExportWatermarkPackage(path).written) state.SkipWithError("not written");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WatermarkPackageExport)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_WatermarkPackageImport(benchmark::State& state)
{
    PackageStore(int(state.range(0)));
    const KwFilePath path = KwFilePath::GetTempPath("bench.ts+");
    if (!WatermarkPackage::ExportWatermarkPackage(path).written) state.SkipWithError("not written");
    for (auto _ : state)
        if (!WatermarkPackage::ImportWatermarkPackage(path)) state.SkipWithError("refused");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WatermarkPackageImport)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
