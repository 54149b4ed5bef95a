// The canvas's two freezes, timed in the running window as a user meets them.
//
// A package of 1,000, 3,000 and 10,000 text watermarks (the reader's own maximum) imported into the
// window, as a user opens it: the store is reset once, every record of the package active, and
// the canvas, the sidebar list and the main page follow the one signal. The figure is the time from the
// import until the canvas holds an entry for every watermark, all of it on the main thread; it should grow
// linearly (goal: well under a second for 10,000 in a release build on 8 cores). The counter "close ms" is
// what the window's close takes afterwards, the quit that must never wait for the canvas's queued work.
//
// The reset alone, without the package's reading and its folders on disk: 1,000, 3,000 and 10,000 active
// text watermarks put in the store of the open window, and the one reset signal the import emits. The
// figure is the time until the canvas holds an entry for each, on the main thread; it should grow
// linearly.
//
// A text watermark of 1,000, 3,000 and 10,000 characters (a record's longest text) made active: the time
// until the canvas shows it laid out, which should grow linearly with the text.
#include "BenchApp.h"
#include "editors/KwEditorsInstall.h"
#include "shell/AppDelegate.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"

#include "canvas/CanvasView.h"
#include "canvas/FXTextLayer.h"
#include "core/KwFile.h"
#include "core/KwFilePath.h"
#include "core/KwSettings.h"
#include "model/WatermarkPackage.h"
#include "model/WatermarkStore.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

// A data root of the benchmark's own and the application, once.
void UseOwnDataRoot()
{
    static bool done = [] {
        BenchUseOwnDataRoot();
        (void)BenchApp();
        // Without it the first load migrates the store; a setting that cannot be saved only costs time.
        (void)KwFileSaveNumSetting("HadInstagramWatermark4", 1);
        KwEditors_Install();
        return true;
    }();
    (void)done;
}

// Starts from an empty store with nothing active.
void EmptyStore()
{
    delete gWatermarkStore;
    QDir(WatermarkStore::GetSharedDirPath().GetQString()).removeRecursively();
    auto* store = new WatermarkStore();
    (void)store; // the store is gWatermarkStore
}

// Puts n text watermarks in the store, directly (a new record's unique name is looked for among all the
// others), selected and, when asked, active; tells nobody.
void AddTextRecords(int n, bool active)
{
    WatermarkStore& store = *gWatermarkStore;
    for (int i = 0; i < n; ++i) {
        Watermark* w = store.watermarks.NewItem(store.watermarks.numberOfItems);
        w->type = Watermark::TYPE_TEXT;
        w->SetNewDefaults(store.defaultFilterName);
        w->id = WatermarkStore::NewUniqueId([](double) { return false; });
        w->name = KwStr("Imported %d", i);
        w->text = KwStr("Mark %d", i);
        w->textFontSize = 0.03f;
        w->tile = false;
        w->x = float(i % 100) / 100;
        w->y = float(i / 100 % 100) / 100;
        w->selected = true;
        if (active) store.activeWatermarkIds.NewItem(store.activeWatermarkIds.numberOfItems, &w->id);
    }
}

// The package of n active text watermarks, written once for each n.
KwFilePath PackageOf(int n)
{
    const KwFilePath path = KwFilePath::GetTempPath(KwStr("reset %d.ts+", n));
    if (KwFileExists(path)) return path;
    EmptyStore();
    AddTextRecords(n, false);
    if (!WatermarkPackage::ExportWatermarkPackage(path).written) return KwFilePath();
    return path;
}

// The program's window with its main page, shown and past its start-up events.
std::unique_ptr<MainWindow> OpenWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->LoadMainPage();
    window->resize(1200, 800);
    window->show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    return window;
}

// Closes the window of a benchmark that does not time it.
void CloseWindow(std::unique_ptr<MainWindow>& window)
{
    window.reset();
    gMainPanel = nullptr;
    QCoreApplication::processEvents();
}

// Turns the event loop until the canvas holds the count of entries (at most 10 minutes).
bool AwaitEntries(const CanvasView* canvas, size_t count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (canvas->GetCanvasWatermarks().size() != count) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_ImportPackageIntoTheWindow(benchmark::State& state)
{
    UseOwnDataRoot();
    const int n = int(state.range(0));
    const KwFilePath package = PackageOf(n);
    if (package.IsEmpty()) {
        state.SkipWithError("the package could not be written");
        return;
    }
    bool shown = true;
    double closeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyStore();
        auto window = OpenWindow();
        MainPanel* page = window->GetMainPanel();
        CanvasView* canvas = page->GetCanvasView();
        state.ResumeTiming();

        shown = page->ImportWatermarkPackageFile(package.GetQString()) && shown;
        shown = AwaitEntries(canvas, size_t(n)) && shown;

        state.PauseTiming();
        QElapsedTimer closing;
        closing.start();
        window->close();
        window.reset();
        gMainPanel = nullptr;
        AppDelegate::WillTerminate();
        QCoreApplication::processEvents();
        closeMs = double(closing.elapsed());
        state.ResumeTiming();
    }
    state.counters["watermarks"] = n;
    state.counters["close ms"] = closeMs;
    if (!shown) state.SkipWithError("the canvas did not show every imported watermark");
}
BENCHMARK(BM_ImportPackageIntoTheWindow)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ResetIntoTheWindow(benchmark::State& state)
{
    UseOwnDataRoot();
    const int n = int(state.range(0));
    bool shown = true;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyStore();
        auto window = OpenWindow();
        CanvasView* canvas = window->GetMainPanel()->GetCanvasView();
        AddTextRecords(n, true);
        state.ResumeTiming();

        emit gWatermarkStore->WatermarksReset();
        shown = AwaitEntries(canvas, size_t(n)) && shown;

        state.PauseTiming();
        CloseWindow(window);
        state.ResumeTiming();
    }
    state.counters["watermarks"] = n;
    if (!shown) state.SkipWithError("the canvas did not show every watermark");
}
BENCHMARK(BM_ResetIntoTheWindow)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LongTextOnTheCanvas(benchmark::State& state)
{
    UseOwnDataRoot();
    const int length = int(state.range(0));
    QString text;
    for (int line = 0; text.size() < length; ++line)
        text += QStringLiteral("Line %1 of a long credit for the photo, with its words.\n").arg(line);
    text.truncate(length);
    bool shown = true;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyStore();
        Watermark* record = gWatermarkStore->NewWatermark(Watermark::TYPE_TEXT);
        record->text = KwStr(text);
        record->textFontSize = 0.01f;
        record->tile = false;
        const double id = record->id;
        (void)gWatermarkStore->SetWatermarkActive(id, false);
        auto window = OpenWindow();
        CanvasView* canvas = window->GetMainPanel()->GetCanvasView();
        state.ResumeTiming();

        (void)gWatermarkStore->SetWatermarkActive(id, true);
        const auto laidOut = [&] {
            CanvasWatermark* entry = canvas->GetCanvasWatermark(id);
            auto* layer = entry ? dynamic_cast<FXTextLayer*>(entry->layer.get()) : nullptr;
            return layer && layer->GetText().GetNSString().size() == length && !layer->GetPath().isEmpty();
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!laidOut() && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        shown = laidOut() && shown;

        state.PauseTiming();
        CloseWindow(window);
        state.ResumeTiming();
    }
    state.counters["characters"] = length;
    if (!shown) state.SkipWithError("the canvas did not lay the text out");
}
BENCHMARK(BM_LongTextOnTheCanvas)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
