// The application's start-up over a store of 10,000 watermarks (three of them active): the main window
// and page made, the store read, the canvas and the sidebar list filled, the window shown and the start-up
// events handled. The sidebar's watermark list follows the store's signals and makes a thumbnail only for
// a row it shows, so the time grows with the store's size only through reading it (goal: under 300 ms in
// a release build). The counter "thumbnails" is how many thumbnails the list made.
#include "BenchApp.h"
#include "editors/KwEditorsInstall.h"
#include "editors/WatermarkListModel.h"
#include "editors/WatermarksPage.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"

#include "core/KwSettings.h"
#include "model/WatermarkStore.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace {

constexpr int kMarks = 10000;
constexpr int kActive = 3;

// The widgets' application object, made here unless another benchmark made it first.
bool HaveApp()
{
    (void)BenchApp();
    return true;
}

// Writes the store file of 10,000 records of every kind once, in a data root of this benchmark's own.
void WriteLargeStore()
{
    static bool done = [] {
        BenchUseOwnDataRoot();
        // Without it the first load migrates the store; a setting that cannot be saved only costs time.
        (void)KwFileSaveNumSetting("HadInstagramWatermark4", 1);
        delete gWatermarkStore;
        auto store = std::make_unique<WatermarkStore>();
        std::unordered_set<double> taken; // the ids already given: two records never share one
        for (int i = 0; i < kMarks; ++i) {
            Watermark* w = store->watermarks.NewItem(store->watermarks.numberOfItems);
            w->type = i % 2 == 0 ? Watermark::TYPE_TEXT : Watermark::TYPE_LINES;
            w->SetNewDefaults(store->defaultFilterName);
            w->name = KwStr("Mark %d", i);
            w->text = KwStr("Mark %d", i);
            w->id = WatermarkStore::NewUniqueId([&taken](double id) { return !taken.insert(id).second; });
            w->selected = i < kActive;
            if (w->selected)
                store->activeWatermarkIds.NewItem(store->activeWatermarkIds.numberOfItems, &w->id);
        }
        store->Save();
        (void)store->FlushPendingSave(); // the next round starts from what is on disk either way
        return true;
    }();
    (void)done;
}

void BM_StartUpWith10000Marks(benchmark::State& state)
{
    if (!HaveApp()) {
        state.SkipWithError("another benchmark made a non-widget application object");
        return;
    }
    WriteLargeStore();
    KwEditors_Install();
    int builds = 0, rows = 0;
    for (auto _ : state) {
        // Every start reads the store again.
        delete gWatermarkStore;
        auto window = std::make_unique<MainWindow>();
        window->LoadMainPage();
        window->resize(1200, 800);
        window->show();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        state.PauseTiming();
        // The list's rows, once the start-up's events have reached it (not timed).
        for (int i = 0; i < 200 && !(gWatermarksPage && gWatermarksPage->GetModel()->rowCount() >= kMarks);
             ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (gWatermarksPage) {
            builds = gWatermarksPage->GetModel()->GetThumbnailLoads();
            rows = gWatermarksPage->GetModel()->rowCount();
        }
        window.reset();
        gMainPanel = nullptr;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["thumbnails"] = builds;
    state.counters["rows"] = rows;
    if (rows < kMarks) state.SkipWithError("the sidebar list does not show every record");
}
BENCHMARK(BM_StartUpWith10000Marks)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
