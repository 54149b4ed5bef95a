// Opening the watermark list over a store of 1,000 watermarks, and scrolling it from top to bottom. The
// list makes a thumbnail only for a row it shows, so opening it costs the same for 1,000 records as for a
// screenful. The counters: "rows" listed, "thumbnailsAtOpen" made to show the first screen,
// "thumbnailsAfterScroll" made once every row has passed by.
#include "BenchApp.h"
#include "editors/WatermarkListModel.h"
#include "editors/WatermarksPage.h"

#include "core/KwSettings.h"
#include "model/WatermarkStore.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace {

constexpr int kRecords = 1000;

bool HaveApp()
{
    (void)BenchApp();
    return true;
}

// A store of 1,000 records of every kind, in a data root of this benchmark's own.
std::unique_ptr<WatermarkStore> MakeStore()
{
    static QTemporaryDir root;
    if (qEnvironmentVariableIsEmpty("TESSARO_TEST_APP_GROUP_PATH")) {
        setenv("TESSARO_TEST_APP_GROUP_PATH", root.path().toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", root.filePath("data").toUtf8().constData(), 1);
        setenv("XDG_CACHE_HOME", root.filePath("cache").toUtf8().constData(), 1);
    }
    // Without it the first load migrates the store; a setting that cannot be saved only costs time.
    (void)KwFileSaveNumSetting("HadInstagramWatermark4", 1);
    delete gWatermarkStore;
    auto store = std::make_unique<WatermarkStore>();
    std::unordered_set<double> taken; // the ids already given: two records never share one
    for (int i = 0; i < kRecords; ++i) {
        Watermark* w = store->watermarks.NewItem(store->watermarks.numberOfItems);
        w->type = 1 + i % 14;
        w->SetNewDefaults(store->defaultFilterName);
        w->name = KwStr("Mark %d", i);
        w->text = KwStr("Mark %d", i);
        w->id = WatermarkStore::NewUniqueId([&taken](double id) { return !taken.insert(id).second; });
        w->selected = i % 7 == 0;
    }
    return store;
}

void BM_OpenWatermarkListOf1000(benchmark::State& state)
{
    if (!HaveApp()) {
        state.SkipWithError("another benchmark made a non-widget application object");
        return;
    }
    auto store = MakeStore();
    int rows = 0, atOpen = 0, afterScroll = 0;
    for (auto _ : state) {
        auto page = std::make_unique<WatermarksPage>();
        page->resize(320, 800);
        page->show();
        QCoreApplication::processEvents();
        page->GetListView()->viewport()->repaint();
        state.PauseTiming();
        rows = page->GetModel()->rowCount();
        atOpen = page->GetModel()->GetThumbnailLoads();
        state.ResumeTiming();
        // Scrolling to the end a screen at a time.
        QScrollBar* bar = page->GetListView()->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            page->GetListView()->viewport()->repaint();
        }
        state.PauseTiming();
        afterScroll = page->GetModel()->GetThumbnailLoads();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["thumbnailsAtOpen"] = atOpen;
    state.counters["thumbnailsAfterScroll"] = afterScroll;
    if (rows != kRecords) state.SkipWithError("the list does not show every record");
}
BENCHMARK(BM_OpenWatermarkListOf1000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
