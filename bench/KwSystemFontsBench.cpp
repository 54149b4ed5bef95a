// The font catalogue's enumeration, which runs at every launch.
#include "BenchApp.h"
#include "imaging/KwSystemFonts.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <cstdlib>

namespace {

// Fonts need a GUI application object: the program's one.
void EnsureGuiApplication()
{
    (void)BenchApp();
}

// Argument 0 passes INIT_NO_CUSTOM_FONTS and argument 1 passes no flags, so the two results differ
// only in what Init does about custom fonts.
void BM_FontCatalogueInit(benchmark::State& state)
{
    EnsureGuiApplication();
    QTemporaryDir folder;
    // The bytes need a named variable because Init gets a bare pointer into them on every round.
    const QByteArray path = folder.path().toUtf8();
    const unsigned flags = state.range(0) ? 0u : unsigned(KwSystemFonts::INIT_NO_CUSTOM_FONTS);
    for (auto _ : state) {
        // A new object each round keeps one Init from reusing what an earlier one stored in it;
        // its construction and destruction are timed too.
        KwSystemFonts fonts;
        fonts.Init(flags, path.constData());
        benchmark::DoNotOptimize(fonts.GetFamilyCount());
    }
}
BENCHMARK(BM_FontCatalogueInit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FontCatalogueKeywordSearch(benchmark::State& state)
{
    EnsureGuiApplication();
    KwSystemFonts fonts;
    fonts.Init(KwSystemFonts::INIT_NO_CUSTOM_FONTS, nullptr);
    const QString keywords[] = {QStringLiteral("sans"), QStringLiteral("bold"), QStringLiteral("russ"),
                                QStringLiteral("latin")};
    for (auto _ : state) {
        int matches = 0;
        // Each round asks every family about all four keywords, so 200 families mean 800 calls.
        for (const QString& keyword : keywords)
            for (int i = 0; i < fonts.GetFamilyCount(); ++i)
                matches += fonts.DoesFamilyMatchKeyword(i, keyword);
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_FontCatalogueKeywordSearch)->Unit(benchmark::kMicrosecond);

} // namespace
