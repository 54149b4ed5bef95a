// Family descriptions, sample texts and the keyword search of the font picker.
#include "KwFontTables.h"
#include "KwSystemFonts.h"

#include "core/KwStrFormat.h"

#include <array>

namespace {

// The languages of the description and the search: a display name, further search words and the
// language codes as fonts list them.
struct FontLanguageDesc
{
    const char* name;
    // Rows give fewer entries than the arrays hold and the rest are null pointers, so a loop over
    // words or codes has to test the pointer before using it.
    const char* words[5];
    const char* codes[6];
};

// The row order matters in one place: English has to stay at index 0, because
// DoLanguagesMatchKeyword treats that row differently from the others. Several rows may share a
// word: INDIA selects Hindi, Tamil and the other rows that list it.
const FontLanguageDesc fontLanguageDescs[] = {
    {"English", {"Latin", "Roman"}, {"en", "eng"}},
    {"Russian", {"Rus", "Рус", "Русский", "Cyrillic"}, {"ru", "rus"}},
    {"Georgian", {"Georg"}, {"ka", "geo"}},
    {"Armenian", {}, {"hy", "arm"}},
    {"Greek", {}, {"el", "ell", "gre"}},
    {"Vietnamese", {"Viet"}, {"vi", "vie"}},
    {"Arabic", {"Arab", "العربية"}, {"ar", "ara"}},
    {"Chinese", {"Chin", "China", "中文"}, {"ch", "chi", "zh", "zho"}},
    {"Thai", {"ภาษาไทย", "นอกจากนี้ยังมี"}, {"th", "tha"}},
    {"Japanese", {"Jap", "Japan", "日本の", "日本語"}, {"ja", "jpn"}},
    {"Korean", {"Korea", "Kor", "한국어"}, {"ko", "kor"}},
    {"Hindi", {"Hind", "India", "Indian", "हिन्दी"}, {"hi", "hin"}},
    {"Sanscrit", {"Sans", "India", "Indian"}, {"sa", "san"}},
    {"Malayalam", {"Mala", "India", "Indian", "മലയാള"}, {"ml", "mal"}},
    {"Bengali", {"Beng", "India", "Indian"}, {"bn", "ben"}},
    {"Urdu", {"India", "Indian"}, {"ur", "urd"}},
    {"Gujarati", {"Guja", "India", "Indian"}, {"gu", "guj"}},
    {"Kannada", {"Kann", "India", "Indian"}, {"kn", "kan"}},
    {"Punjabi", {"Punj", "India", "Indian"}, {"pa", "pan"}},
    {"Marathi", {"Mara", "India", "Indian"}, {"mr", "mar"}},
    {"Kashmiri", {"Kash", "India", "Indian"}, {"ks", "kas"}},
    {"Tamil", {"India", "Indian"}, {"ta", "tam"}},
    {"Telugu", {"Telu", "India", "Indian"}, {"te", "tel"}},
    {"Assamese", {"Assa", "India", "Indian"}, {"as", "asm"}},
    {"Santali", {"Sant", "India", "Indian"}, {"st"}},
};
constexpr int kLanguageRows = int(sizeof(fontLanguageDescs) / sizeof(fontLanguageDescs[0]));

// The rows whose name or search words begin with the upper-cased keyword. The keyword search asks the
// same keyword of every family in turn: the rows are worked out once per keyword (on each thread).
const std::array<bool, kLanguageRows>& RowsOfKeyword(const QString& upperKeyword)
{
    // The known flag is needed besides lastKeyword: an empty keyword equals the still null
    // lastKeyword, so without the flag a first call with it would return rows that are all false,
    // although every text begins with the empty one. The returned reference names this thread's
    // array, which the next call with another keyword overwrites.
    thread_local QString lastKeyword;
    thread_local bool known = false;
    thread_local std::array<bool, kLanguageRows> rows{};
    if (known && lastKeyword == upperKeyword) return rows;
    for (int r = 0; r < kLanguageRows; ++r) {
        const FontLanguageDesc& row = fontLanguageDescs[r];
        // The keyword must be the beginning of the row's text, not the other way round: CHI
        // selects Chinese, while CHINESE TEXT selects nothing.
        bool tried = QString::fromUtf8(row.name).toUpper().startsWith(upperKeyword);
        for (const char* word : row.words)
            if (!tried && word) tried = QString::fromUtf8(word).toUpper().startsWith(upperKeyword);
        rows[size_t(r)] = tried;
    }
    lastKeyword = upperKeyword;
    known = true;
    return rows;
}

bool RowHasCode(const FontLanguageDesc& row, const QString& code, Qt::CaseSensitivity cs)
{
    // Codes are compared whole, so en does not match eng; a row finds both forms only by listing
    // both.
    for (const char* c : row.codes)
        if (c && code.compare(QString::fromUtf8(c), cs) == 0) return true;
    return false;
}

// The labelled names of a face in the description, by the ids of its name table; a second id is taken
// when the first has no entry (the typographic family and style names stand before the legacy ones).
struct Topic
{
    const char* label;
    int nameId;
    int fallbackId;
};

// The order of the entries is the order of the lines in the description. The Style line, for
// example, takes id 17 and falls back to id 2 when 17 is empty; an entry with neither gives no
// line.
const std::vector<Topic>& Topics()
{
    static const std::vector<Topic> topics = {
        {"Family", 16, 1},          {"Sub-Family", 2, -1},      {"Style", 17, 2},
        {"Version", 5, -1},         {"Unique Name", 3, -1},     {"Full Name", 4, -1},
        {"PostScript Name", 6, -1}, {"PostScript CID", 20, -1}, {"Trademark", 7, -1},
        {"Copyright", 0, -1},       {"Manufacturer", 8, -1},    {"Designer", 9, -1},
        {"Description", 10, -1},    {"Vendor URL", 11, -1},     {"Designer URL", 12, -1},
        {"License", 13, -1},        {"License URL", 14, -1},    {"Sample Text", 19, -1},
    };
    return topics;
}

QString OneLine(QString value)
{
    // Carriage returns are removed before line feeds become spaces, so a CR LF pair gives one
    // space and the name stays on one line of the description.
    value.remove(QLatin1Char('\r'));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

} // namespace

QString KwSystemFonts::GetDefaultSampleText() const
{
    return QStringLiteral("The Quick Brown Fox Jumped Over a Lazy Dog. 1234567890?!");
}

QString KwSystemFonts::GetFamilyInfoText(int index, bool bold, bool italic) const
{
    // The lock is held to the end because family points to a record instead of copying it, and
    // Init may rebuild the catalogue from another thread. The mutex is recursive, so a helper that
    // locks it again on this thread does not block.
    std::lock_guard guard(lock);
    const KwFontFamily* family = FamilyAt(index);
    if (!family) return QString();
    const QString face = ChooseFace(*family, bold, italic);
    // The faces are keyed by the case-folded PostScript name, so a lookup has to fold the name
    // first.
    if (face.isNull() || !faces.contains(face.toCaseFolded())) return QString();
    const KwFontTables tables = KwFontTables::Read(FaceFont(face, 12));
    if (!tables.valid) return QString();

    QString text;
    for (const Topic& topic : Topics()) {
        QString value = tables.GetName(topic.nameId);
        if (value.isEmpty() && topic.fallbackId >= 0) value = tables.GetName(topic.fallbackId);
        if (value.isEmpty()) continue;
        text += QStringLiteral("• %1: %2\n").arg(QLatin1String(topic.label), OneLine(value));
    }

    const unsigned traits = tables.traits;
    if (traits != 0) {
        static const struct
        {
            unsigned bit;
            const char* name;
        } symbolic[] = {
            {KwFontTables::TRAIT_ITALIC, "Italic"},
            {KwFontTables::TRAIT_BOLD, "Bold"},
            {KwFontTables::TRAIT_EXPANDED, "Expanded"},
            {KwFontTables::TRAIT_CONDENSED, "Condensed"},
            {KwFontTables::TRAIT_MONOSPACE, "MonoSpace"},
            {KwFontTables::TRAIT_VERTICAL, "Vertical"},
            {KwFontTables::TRAIT_UI_OPTIMIZED, "UI Optimized"},
            {KwFontTables::TRAIT_COLOR_GLYPHS, "Color Glyphs"},
            {KwFontTables::TRAIT_COMPOSITE, "Composite"},
        };
        for (const auto& s : symbolic)
            if (traits & s.bit)
                text += QStringLiteral("• <<Symbolic>> Trait: %1\n").arg(QLatin1String(s.name));
        // Indexed by the stylistic class, which the keyword search takes from the top four bits of
        // the traits, hence 16 entries; a null entry gives no line. Traits of 0x80000000, for
        // example, have class 8, Sans Serif.
        static const char* const classes[16] = {nullptr,
                                                "Old Style Serifs",
                                                "Transitional Serifs",
                                                "Modern Serifs",
                                                "Clarendon Serifs",
                                                "Slab Serifs",
                                                nullptr,
                                                "Freeform Serifs",
                                                "Sans Serif",
                                                "Ornamental",
                                                "Scripts",
                                                nullptr,
                                                "Symbolic",
                                                nullptr,
                                                nullptr,
                                                nullptr};
        if (const char* name = classes[tables.GetStylisticClass()])
            text += QStringLiteral("• <<Stylistic>> Trait: %1\n").arg(QLatin1String(name));
    }
    if (const double weight = tables.GetWeightTrait(); weight != 0)
        text += QStringLiteral("• <<Weight>> Trait: %1\n").arg(weight, 0, 'f', 1);
    if (const double width = tables.GetWidthTrait(); width != 0)
        text += QStringLiteral("• <<Width>> Trait: %1\n").arg(width, 0, 'f', 1);
    if (tables.slantAngle != 0)
        text += QStringLiteral("• Slant Angle: %1°\n").arg(tables.slantAngle, 0, 'f', 1);
    text += QStringLiteral("• Number of Glyphs: %1\n").arg(tables.glyphCount);

    // These lines follow the order of the face's codes, not that of the table, and a code without
    // a row gives no line.
    for (const QString& code : GetFaceLanguages(face))
        for (const FontLanguageDesc& row : fontLanguageDescs)
            if (RowHasCode(row, code, Qt::CaseSensitive))
                text += QStringLiteral("• Supports %1.\n").arg(QString::fromUtf8(row.name));
    return text.isEmpty() ? QString() : text;
}

QString KwSystemFonts::GetFamilySampleText(int index) const
{
    std::lock_guard guard(lock);
    const KwFontFamily* family = FamilyAt(index);
    if (!family) return QString();
    const QString face = ChooseFace(*family, false, false);
    if (face.isNull() || !faces.contains(face.toCaseFolded())) return QString();
    // An empty entry is returned as a null text, so that callers can test isNull for a face
    // without a sample.
    const QString sample = KwFontTables::Read(FaceFont(face, 12)).GetName(19);
    return sample.isEmpty() ? QString() : sample;
}

// Returns the traits kept in the face record and reads the font tables on the first request. No
// value means an unknown or unreadable face, which differs from traits of 0. A failed read is not
// stored, so the next call tries again. The caller must hold the lock, since this changes faces
// without locking.
std::optional<unsigned> KwSystemFonts::FaceTraits(const QString& postScriptName)
{
    const auto it = faces.find(postScriptName.toCaseFolded());
    if (it == faces.end()) return std::nullopt;
    if (!it->traits) {
        const KwFontTables tables = KwFontTables::Read(FaceFont(postScriptName, 12));
        if (!tables.valid) return std::nullopt;
        it->traits = tables.traits;
    }
    return it->traits;
}

// Needs no catalogue and no lock: it works on the given codes and on the per-thread row cache.
// Codes are compared ignoring case here, unlike in the description.
bool KwSystemFonts::DoLanguagesMatchKeyword(const QStringList& languages, const QString& keyword)
{
    const std::array<bool, kLanguageRows>& tried = RowsOfKeyword(keyword.toUpper());
    const auto matches = [&languages](const FontLanguageDesc& row) {
        for (const QString& code : languages)
            if (RowHasCode(row, code, Qt::CaseInsensitive)) return true;
        return false;
    };
    for (int r = 0; r < kLanguageRows; ++r) {
        const FontLanguageDesc& row = fontLanguageDescs[r];
        if (!tried[size_t(r)] || !matches(row)) continue;
        if (r > 0) return true;
        // English, Latin, Roman: a family for the Latin script alone.
        bool other = false;
        // For LATIN, the codes en and ru fail because the Russian row matches too, while en and fr
        // pass, as fr has no row. A failed English row does not end the search: for the keyword R
        // the loop goes on to the Russian row, which accepts en and ru.
        for (int o = 1; o < kLanguageRows && !other; ++o) other = matches(fontLanguageDescs[o]);
        if (!other) return true;
    }
    return false;
}

// Tries the name first, then the traits of one face, then its languages, so that fonts are read
// only when the name does not decide. It is not const because traits and languages are cached in
// the catalogue on the way.
bool KwSystemFonts::DoesFamilyMatchKeyword(int index, const QString& keyword)
{
    std::lock_guard guard(lock);
    if (index < 0 || index >= int(families.size())) return false;
    KwFontFamily& family = families[size_t(index)];
    const QString k = keyword.toUpper();
    if (KwStrFoldForSearch(family.name).contains(KwStrFoldForSearch(k))) return true;

    // Here the keyword has to begin with the whole trait word, the reverse of the language test:
    // BOLDER counts as BOLD but BOL does not. SANS SERIF sets only sansWord, since it does not
    // begin with SERIF.
    const auto word = [&k](const char* w) { return k.startsWith(QLatin1String(w)); };
    const bool boldWord = word("BOLD"), italicWord = word("ITALIC"), monoWord = word("MONO");
    const bool scriptWord = word("SCRIPT"), serifWord = word("SERIF"), sansWord = word("SANS");
    const bool symbolWord = word("SYMBOL"), ornamentWord = word("ORNAMENT");
    // ChooseFace gives another face when the family lacks the asked one, so the trait bits still
    // have to be tested below.
    const QString face = ChooseFace(family, boldWord, italicWord);
    if (face.isNull()) return false;

    // A keyword whose trait does not match still goes on to the languages: SANS is also the
    // beginning of Sanscrit.
    if (boldWord || italicWord || monoWord || scriptWord || serifWord || sansWord || symbolWord ||
        ornamentWord) {
        const std::optional<unsigned> read = FaceTraits(face);
        if (!read) return false;
        const unsigned traits = *read;
        const int stylisticClass = int(traits >> 28);
        if ((boldWord && (traits & KwFontTables::TRAIT_BOLD)) ||
            (italicWord && (traits & KwFontTables::TRAIT_ITALIC)) ||
            (monoWord && (traits & KwFontTables::TRAIT_MONOSPACE)) || (scriptWord && stylisticClass == 10) ||
            (serifWord && stylisticClass >= 1 && stylisticClass <= 7) || (sansWord && stylisticClass == 8) ||
            (symbolWord && stylisticClass == 12) || (ornamentWord && stylisticClass == 9))
            return true;
    }

    // Languages, read once per family and only when a row of the table is asked.
    bool anyRowTried = false;
    for (const FontLanguageDesc& row : fontLanguageDescs) {
        bool tried = QString::fromUtf8(row.name).toUpper().startsWith(k);
        for (const char* w : row.words) tried = tried || (w && QString::fromUtf8(w).toUpper().startsWith(k));
        if (tried) {
            anyRowTried = true;
            break;
        }
    }
    if (!anyRowTried) return false;
    // A keyword that gets this far begins some name or word of the table, and none of those begins
    // with BOLD or ITALIC. So face is the one chosen without a style, and the cached list does not
    // depend on which keyword came first.
    if (!family.languages) family.languages = GetFaceLanguages(face);
    return DoLanguagesMatchKeyword(*family.languages, keyword);
}
