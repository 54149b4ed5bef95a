// One filter pass of the font page's family list as the user types: over a made-up catalogue of 5,000
// families and over every family of this machine.
#include "BenchApp.h"
#include "pickers/FontCatalogue.h"

#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>

#include <cstdlib>

namespace {

// Fonts need a GUI application object: the program's one.
void EnsureGuiApplication()
{
    (void)BenchApp();
}

// Families named like real ones, each with style traits and a few languages; the keyword test does what
// the system catalogue's does with them (name, trait words, language table).
class ManyFamilies final : public FontCatalogue
{
public:
    // Family i takes its stem from i % 8 and its kind from (i / 8) % 8, a pattern that repeats
    // every 64, so the number at the end is what keeps names unique. Family 9 is "Liberation Serif
    // 9", with the trait "SERIF", an empty second trait as 9 % 3 is 0, and the languages "el" and
    // "en".
    explicit ManyFamilies(int count)
    {
        const char* stems[] = {"Noto", "Liberation", "DejaVu", "Source", "Fira", "Open", "Ubuntu", "Roboto"};
        const char* kinds[] = {"Sans", "Serif", "Mono", "Script", "Display", "Condensed", "Slab", "Rounded"};
        const QStringList languages[] = {
            {"en", "fr", "de"}, {"ru", "uk", "en"}, {"ja", "zh"}, {"ar", "fa"}, {"el", "en"}};
        for (int i = 0; i < count; ++i) {
            Family family;
            // The two-string arg() fills %1 and %2 in one step and leaves %3 for the number.
            family.name = QStringLiteral("%1 %2 %3")
                              .arg(QLatin1String(stems[i % 8]), QLatin1String(kinds[(i / 8) % 8]))
                              .arg(i);
            // Traits are stored in upper case because DoesFamilyMatchKeyword compares them with
            // the upper-cased text.
            family.traits = {QString::fromLatin1(kinds[(i / 8) % 8]).toUpper(),
                             (i % 3) ? QStringLiteral("BOLD") : QString()};
            family.languages = languages[i % 5];
            families.push_back(std::move(family));
        }
    }
    int GetFamilyCount() const override { return int(families.size()); }
    QString GetFamilyName(int index) const override
    {
        // The test for a negative index must come before the cast to size_t, which would turn it
        // into a huge position.
        return index >= 0 && index < GetFamilyCount() ? families[size_t(index)].name : QString();
    }
    int GetFamilyIndex(const QString& name) const override
    {
        for (size_t i = 0; i < families.size(); ++i)
            if (families[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    KwFontFamily GetFamily(int index) const override
    {
        KwFontFamily family;
        family.name = GetFamilyName(index);
        family.regularFace = family.name;
        return family;
    }
    // Goes from the cheapest test to the language table and stops at the first hit. The name
    // matches on any part of it, a trait only as a whole word: "bol" misses the trait "BOLD".
    // Empty text is contained in every name, so it matches each valid index.
    bool DoesFamilyMatchKeyword(int index, const QString& text) override
    {
        if (index < 0 || index >= GetFamilyCount()) return false;
        const Family& family = families[size_t(index)];
        const QString upper = text.toUpper();
        if (family.name.toUpper().contains(upper)) return true;
        for (const QString& trait : family.traits)
            if (!trait.isEmpty() && trait == upper) return true;
        return KwSystemFonts::DoLanguagesMatchKeyword(family.languages, text);
    }
    // The font and text overrides from here on ignore the family index, so no family's own font is
    // ever created.
    QFont CreateFont(int, float size, const char*) const override { return QFont(QString(), int(size)); }
    QFont GetFamilyDisplayFont(int) override { return QFont(); }
    QString GetFamilySampleText(int) const override { return QString(); }
    QString GetDefaultSampleText() const override { return QString(); }
    QString GetFamilyInfoText(int, bool, bool) const override { return QString(); }

private:
    struct Family
    {
        QString name;
        QStringList traits;
        QStringList languages;
    };
    // Filled by the constructor only; a family's position here is the index the other methods
    // take.
    std::vector<Family> families;
};

// The benchmark argument is an index into this array, so both DenseRange(0, 4) registrations must
// change with its length. "serif" hits 624 of the 5,000 made-up names, while "russ" and "zzz" are
// in none and go on to the trait and language tests.
const QString kTyped[] = {QString(), QStringLiteral("s"), QStringLiteral("serif"), QStringLiteral("russ"),
                          QStringLiteral("zzz")};

void BM_FontFilterPass5000(benchmark::State& state)
{
    EnsureGuiApplication();
    ManyFamilies catalogue(5000);
    const QString& text = kTyped[state.range(0)];
    size_t rows = 0;
    for (auto _ : state) {
        // FilterFonts is inherited from FontCatalogue; the result vector is made and freed inside
        // the timed round.
        const std::vector<int> filtered = catalogue.FilterFonts(text, nullptr);
        rows = filtered.size();
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(QStringLiteral("\"%1\": %2 rows").arg(text).arg(rows).toStdString());
}
BENCHMARK(BM_FontFilterPass5000)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_FontFilterPassThisMachine(benchmark::State& state)
{
    EnsureGuiApplication();
    // The library may call this function several times per argument, so the static makes the
    // shared gSystemFonts load once per process, outside the timed loop.
    static const bool ready = [] {
        gSystemFonts.Init(KwSystemFonts::INIT_NO_CUSTOM_FONTS, nullptr);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    const QString& text = kTyped[state.range(0)];
    size_t rows = 0;
    for (auto _ : state) {
        const std::vector<int> filtered = GetFontCatalogue().FilterFonts(text, nullptr);
        rows = filtered.size();
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(QStringLiteral("\"%1\": %2 rows of %3")
                       .arg(text)
                       .arg(rows)
                       .arg(gSystemFonts.GetFamilyCount())
                       .toStdString());
}
BENCHMARK(BM_FontFilterPassThisMachine)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace
