// Loading and saving an INI file the size of a watermark store with 1,000 watermarks.
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwIniFile.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>

namespace {

// Together these make 80,000 fields, besides the version and the active ids.
constexpr int kWatermarks = 1000;
constexpr int kKeysPerWatermark = 80;

// Fills a store-like INI: a main section, one section per watermark with text, numbers and colours,
// and the list of active ids.
void FillStore(KwIniFile* ini)
{
    ini->SetStr("MAIN", "version", "103");
    for (int w = 0; w < kWatermarks; ++w) {
        const KwStr section("WATERMARK %d", w);
        ini->SelectSection("%@", section);
        for (int k = 0; k < kKeysPerWatermark; ++k) {
            const KwStr key("field%02d", k);
            // The field number modulo 4 picks the kind: text with a line break, semicolon and tab,
            // a fraction, a colour or an integer. Watermark 300, field02 gives #FF2C0280, as 300 %
            // 256 is 44, hex 2C.
            const KwStr value = k % 4 == 0   ? KwStr("Watermark text %d\nsecond line; with a tab\t", w)
                                : k % 4 == 1 ? KwStr("%0.14g", 0.123456789 * (w + 1) * (k + 1))
                                : k % 4 == 2 ? KwStr("#FF%02X%02X80", w % 256, k)
                                             : KwStr("%d", w * k);
            ini->SetStr(section, key, value);
        }
    }
    // Every tenth watermark is listed, 0 to 990, which makes 100 entries.
    for (int w = 0; w < kWatermarks; w += 10) ini->SetStr("ACTIVE", KwStr("id%d", w), KwStr("%d", w));
}

// The file is written once before the loop; each pass loads it into a new object and reads two
// values, so lookups are timed too.
void BM_IniLoadStore(benchmark::State& state)
{
    QTemporaryDir folder;
    const KwFilePath path(folder.filePath(QStringLiteral("watermarks11.ini")));
    KwIniFile source;
    FillStore(&source);
    if (!source.Save(path)) state.SkipWithError("the store could not be written");
    const long long bytes = KwFileGetSize(path, 'F');
    for (auto _ : state) {
        KwIniFile ini;
        benchmark::DoNotOptimize(ini.Load(path));
        ini.SelectSection("WATERMARK %d", kWatermarks - 1);
        // The null section reads from the one selected above, the last in the file; the other read
        // names its section. Both fields are fractions, since 1 % 4 and 5 % 4 are 1.
        benchmark::DoNotOptimize(ini.GetFloat(nullptr, "field01", 0) +
                                 ini.GetFloat("WATERMARK 1", "field05", 0));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_IniLoadStore)->Unit(benchmark::kMillisecond);

// One filled object is saved again and again to the same path, so building the content is not
// timed.
void BM_IniSaveStore(benchmark::State& state)
{
    QTemporaryDir folder;
    const KwFilePath path(folder.filePath(QStringLiteral("watermarks11.ini")));
    KwIniFile ini;
    FillStore(&ini);
    for (auto _ : state) benchmark::DoNotOptimize(ini.Save(path));
    // The size is taken after the loop, because the file does not exist until the first save.
    state.SetBytesProcessed(state.iterations() * KwFileGetSize(path, 'F'));
}
BENCHMARK(BM_IniSaveStore)->Unit(benchmark::kMillisecond);

} // namespace
