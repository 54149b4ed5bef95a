// Loading and saving a watermark store of 1,000 watermarks (the store file, its backup push and its
// records), and loading one of 10,000 watermarks, all of them active (goal: under 0.5 s in a release
// build). Naming a new watermark in a store whose names already run "My Text Watermark", "... 2" up to
// its size: the time per name grows with the store's size, no faster.
#include "BenchApp.h"
#include "core/KwSettings.h"
#include "model/WatermarkStore.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWatermarks = 1000;
constexpr int kLargeStore = 10000;

// A temporary data root and the application object, once.
void SetUpProcess()
{
    static QTemporaryDir root;
    static bool once = [] {
        setenv("TESSARO_TEST_APP_GROUP_PATH", root.path().toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", root.filePath("data").toUtf8().constData(), 1);
        setenv("XDG_CACHE_HOME", root.filePath("cache").toUtf8().constData(), 1);
        return true;
    }();
    (void)once;
    (void)BenchApp();
    // Without it the first load migrates the store; a setting that cannot be saved only costs time.
    (void)KwFileSaveNumSetting("HadInstagramWatermark4", 1);
}

// A store of its own in a temporary data root, filled with records of every kind.
WatermarkStore& BenchStore()
{
    SetUpProcess();
    static WatermarkStore* store = [] {
        auto* s = new WatermarkStore();
        for (int i = 0; i < kWatermarks; ++i) {
            Watermark* w = s->NewWatermark(1 + i % 14);
            w->text = KwStr("Watermark %d\nwith a second line; and a tab\t", i);
            w->x = 0.001f * i;
        }
        if (!s->FlushPendingSave()) std::fprintf(stderr, "the benchmark's store could not be saved\n");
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
        if (!store.FlushPendingSave()) {
            state.SkipWithError("the store could not be saved");
            break;
        }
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

// A store file of 10,000 records of every kind, all active, written by the store itself; the records
// are appended directly, since naming 10,000 new records one by one is not what is measured here.
void BM_WatermarkStoreLoadLarge(benchmark::State& state)
{
    SetUpProcess();
    static WatermarkStore* store = [] {
        auto* s = new WatermarkStore();
        for (int i = 0; i < kLargeStore; ++i) {
            Watermark* w = s->watermarks.NewItem(s->watermarks.numberOfItems);
            w->type = 1 + i % 14;
            w->SetNewDefaults(s->defaultFilterName);
            w->name = KwStr("Watermark %d", i);
            w->text = KwStr("Watermark %d\nwith a second line; and a tab\t", i);
            w->id = i + 1;
            s->activeWatermarkIds.NewItem(s->activeWatermarkIds.numberOfItems, &w->id);
        }
        s->Save();
        if (!s->FlushPendingSave()) std::fprintf(stderr, "the benchmark's store could not be saved\n");
        return s;
    }();
    for (auto _ : state) {
        store->Load();
        benchmark::DoNotOptimize(store->watermarks.numberOfItems);
    }
    if (store->watermarks.numberOfItems != kLargeStore ||
        store->activeWatermarkIds.numberOfItems != kLargeStore)
        state.SkipWithError("the store lost records or active ids");
}
BENCHMARK(BM_WatermarkStoreLoadLarge)->Unit(benchmark::kMillisecond);

void BM_WatermarkStoreNameANewRecord(benchmark::State& state)
{
    SetUpProcess();
    WatermarkStore store;
    const int size = int(state.range(0));
    for (int i = 0; i < size; ++i) {
        Watermark* w = store.watermarks.NewItem(store.watermarks.numberOfItems);
        w->type = 1;
        w->name = i == 0 ? KwStr("My Text Watermark") : KwStr("My Text Watermark %d", i + 1);
        w->id = i + 1;
    }
    Watermark* added = store.watermarks.NewItem(store.watermarks.numberOfItems);
    added->type = 1;
    for (auto _ : state) {
        store.GenerateUniqueName(added, false);
        benchmark::DoNotOptimize(added->name.GetQString());
    }
    if (added->name.GetQString() != QStringLiteral("My Text Watermark %1").arg(size + 1))
        state.SkipWithError("the new name is not the next free one");
}
BENCHMARK(BM_WatermarkStoreNameANewRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
