// Loading and saving a watermark store of 1,000 watermarks (the store file, its backup push and its
// records).
#include "core/KwSettings.h"
#include "model/WatermarkStore.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <cstdlib>

namespace {

constexpr int kWatermarks = 1000;

// A store of its own in a temporary data root, filled with records of every kind.
WatermarkStore& BenchStore()
{
    static QTemporaryDir root;
    static bool once = [] {
        setenv("TESSARO_TEST_APP_GROUP_PATH", root.path().toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", root.filePath("data").toUtf8().constData(), 1);
        setenv("XDG_CACHE_HOME", root.filePath("cache").toUtf8().constData(), 1);
        return true;
    }();
    (void)once;
    static int argc = 1;
    static char name[] = "tessaro_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    static WatermarkStore* store = [] {
        KwFileSaveNumSetting("HadInstagramWatermark4", 1);
        auto* s = new WatermarkStore();
        for (int i = 0; i < kWatermarks; ++i) {
            Watermark* w = s->NewWatermark(1 + i % 14);
            w->text = KwStr("Watermark %d\nwith a second line; and a tab\t", i);
            w->x = 0.001f * i;
        }
        s->FlushPendingSave();
        return s;
    }();
    return *store;
}

void BM_WatermarkStoreSave(benchmark::State& state)
{
    WatermarkStore& store = BenchStore();
    for (auto _ : state) {
        store.watermarks.items[0].x += 0.001f; // a change, so that every save pushes a backup
        store.Save();
        store.FlushPendingSave();
    }
}
BENCHMARK(BM_WatermarkStoreSave)->Unit(benchmark::kMillisecond);

void BM_WatermarkStoreLoad(benchmark::State& state)
{
    WatermarkStore& store = BenchStore();
    for (auto _ : state) {
        store.Load();
        benchmark::DoNotOptimize(store.watermarks.numberOfItems);
    }
    if (store.watermarks.numberOfItems != kWatermarks) state.SkipWithError("the store lost records");
}
BENCHMARK(BM_WatermarkStoreLoad)->Unit(benchmark::kMillisecond);

} // namespace
