// Hundreds of watermarks switched on one by one in the application, as the watermark list's switches do:
// each switch is a store signal, and the canvas follows each one with a sync of its entries. A sync costs
// time in proportion to the records and the active watermarks (the records looked up by id, the entries
// put in the active list's order in one pass), so switching n watermarks on costs about n syncs of n.
// The figure is the time from the first switch until the canvas shows every watermark.
#include "BenchApp.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"

#include "canvas/CanvasView.h"
#include "core/KwSettings.h"
#include "model/WatermarkStore.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The widgets' application object, made here unless another benchmark made it first; the data root is
// a temporary folder of this benchmark's own unless one was chosen before.
bool HaveSyncApp()
{
    BenchUseOwnDataRoot();
    (void)BenchApp();
    return true;
}

// Turns the event loop until the canvas shows the count of watermarks (or 60 s have passed).
bool AwaitEntries(const CanvasView* canvas, size_t count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (canvas->GetCanvasWatermarks().size() != count) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents();
    }
    return true;
}

void BM_SwitchOnWatermarksOneByOne(benchmark::State& state)
{
    if (!HaveSyncApp()) {
        state.SkipWithError("another benchmark made a non-widget application object");
        return;
    }
    // Without it the first load migrates the store; a setting that cannot be saved only costs time.
    (void)KwFileSaveNumSetting("HadInstagramWatermark4", 1);
    auto window = std::make_unique<MainWindow>();
    MainPanel* page = window->LoadMainPage();
    window->resize(1200, 800);
    window->show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    CanvasView* canvas = page ? page->GetCanvasView() : nullptr;
    if (!canvas || !gWatermarkStore) {
        state.SkipWithError("no main page");
        return;
    }
    // Only the benchmark's own watermarks are active.
    for (int i = gWatermarkStore->activeWatermarkIds.numberOfItems - 1; i >= 0; --i)
        gWatermarkStore->SetWatermarkActive(gWatermarkStore->activeWatermarkIds.items[i], false);
    const int n = int(state.range(0));
    std::vector<double> ids;
    for (int i = 0; i < n; ++i) {
        Watermark* record = gWatermarkStore->NewWatermark(Watermark::TYPE_TEXT);
        if (!record) break;
        record->text = KwStr("Mark %d", i);
        record->textFontSize = 0.03f;
        record->tile = false;
        ids.push_back(record->id);
        gWatermarkStore->SetWatermarkActive(record->id, false);
    }
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    bool shown = true;
    for (auto _ : state) {
        state.PauseTiming();
        for (const double id : ids) gWatermarkStore->SetWatermarkActive(id, false);
        shown = shown && AwaitEntries(canvas, 0);
        state.ResumeTiming();
        for (const double id : ids) {
            gWatermarkStore->SetWatermarkActive(id, true);
            QCoreApplication::processEvents();
        }
        shown = shown && AwaitEntries(canvas, ids.size());
    }
    state.counters["watermarks"] = double(ids.size());
    for (const double id : ids) gWatermarkStore->DeleteWatermark(id);
    window.reset();
    gMainPanel = nullptr;
    QCoreApplication::processEvents();
    if (!shown) state.SkipWithError("the canvas did not show every watermark");
}
BENCHMARK(BM_SwitchOnWatermarksOneByOne)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
