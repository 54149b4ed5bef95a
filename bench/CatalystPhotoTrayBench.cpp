// The photo tray over 10,000 items: a full refresh and a scroll step, which should cost the same as
// for a few hundred items, since only the cards near the visible part exist.
#include "BenchApp.h"
#include "shell/CatalystPhotoTray.h"

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include <memory>

namespace {

QApplication& App()
{
    return BenchApp();
}

std::unique_ptr<CatalystPhotoTray> MakeTray(int count, int* current)
{
    App();
    CatalystPhotoTray::Host host;
    host.count = [count] { return count; };
    host.identity = [count]() -> const void* { return reinterpret_cast<const void*>(intptr_t(count)); };
    host.fileName = [](int item) { return QStringLiteral("IMG_%1.jpg").arg(item); };
    // No files: the cards keep their numbers and no decoding is timed.
    host.filePath = [](int) { return QString(); };
    host.currentIndex = [current] { return *current; };
    auto tray = std::make_unique<CatalystPhotoTray>(std::move(host));
    tray->resize(1400, CatalystPhotoTray::kHeight);
    tray->show();
    return tray;
}

void BM_TrayRefresh(benchmark::State& state)
{
    int current = 0;
    auto tray = MakeTray(int(state.range(0)), &current);
    for (auto _ : state) {
        current = (current + 997) % int(state.range(0));
        tray->Refresh();
    }
    state.counters["cards"] = tray->GetCardCount();
}
BENCHMARK(BM_TrayRefresh)->Arg(100)->Arg(400)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_TrayScrollStep(benchmark::State& state)
{
    int current = 0;
    auto tray = MakeTray(int(state.range(0)), &current);
    double x = 0;
    for (auto _ : state) {
        x += 350;
        if (x > tray->GetScrollView()->GetContentWidth()) x = 0;
        tray->GetScrollbar()->MoveToOffset(x);
    }
    state.counters["cards"] = tray->GetCardCount();
}
BENCHMARK(BM_TrayScrollStep)->Arg(400)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
