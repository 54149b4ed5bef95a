/*
 * Keeps a catalogue of the installed and custom font families and turns family names, indexes and
 * interface font types into QFont objects. Init registers the custom fonts and lists what Qt and
 * fontconfig know, at once or in a task, giving a sorted family list and lookup tables by
 * PostScript name and by family and style. A request by name tries this catalogue, then a
 * fontconfig substitute, then the system font. One lock guards the shared state and is taken again
 * by nested calls, so it has to be recursive. Custom fonts are removed while the application
 * object still exists.
 */
#include "KwSystemFonts.h"

#include "KwFontTables.h"
#include "core/KwAppServices.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "core/KwFilePath.h"
#include "core/KwPrint.h"
#include "core/KwStatus.h"
#include "core/KwZip.h"

#include <QtCore/QCollator>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

// The one instance that Init and RegisterCustomFonts tie to the exit hooks; another instance
// relies on its destructor for the release.
KwSystemFonts gSystemFonts;

namespace {

// The interface font types: a text style's size times the scale, at most the maximum size (0: none),
// with a style letter or a face.
struct FontTypeDesc
{
    // Also the index of the type's cached font in fontTypes.fonts; a negative value ends the
    // table.
    KwSystemFonts::FontType type;
    KwSystemFonts::TextStyle style;
    float scale;
    float maxSize;
    // Counts only when face is null: GetFontOfType then builds the system font with this letter,
    // otherwise NamedFaceFont takes the style from the face name.
    char letter;
    const char* face;
};

using TS = KwSystemFonts::TextStyle;
// Types 0, 5, 8 and 11 are plain styles directly followed by their bold and italic forms.
// GetFontOfType adds 1 or 2 to reach those, so the rows of such a group must keep consecutive
// numbers.
const FontTypeDesc fontTypeDesc[] = {
    {0, TS::Caption2, 1.25f, 0, 'R', nullptr},     {1, TS::Caption2, 1.25f, 0, 'B', nullptr},
    {2, TS::Caption2, 1.25f, 0, 'I', nullptr},     {3, TS::Caption2, 1.25f, 0, 'R', "HelveticaNeue-Light"},
    {4, TS::Caption2, 1.25f, 0, 'R', "Courier"},   {5, TS::Body, 1.0f, 0, 'R', nullptr},
    {6, TS::Body, 1.0f, 0, 'B', nullptr},          {7, TS::Body, 1.0f, 0, 'I', nullptr},
    {8, TS::Caption2, 1.0f, 12, 'R', nullptr},     {9, TS::Caption2, 1.0f, 12, 'B', nullptr},
    {10, TS::Caption2, 1.0f, 12, 'I', nullptr},    {11, TS::Caption2, 0.75f, 0, 'R', nullptr},
    {12, TS::Caption2, 0.75f, 0, 'B', nullptr},    {13, TS::Caption2, 0.75f, 0, 'I', nullptr},
    {14, TS::Subheadline, 1.0f, 0, 'B', nullptr},  {15, TS::Subheadline, 1.0f, 0, 'R', nullptr},
    {16, TS::Subheadline, 0.84f, 0, 'R', nullptr}, {-1, TS::Body, 0, 0, 'R', nullptr},
};

// Tells a null letter string apart from one without B or I: null leaves given false, while "R"
// sets given alone, and callers treat the two differently.
struct Letters
{
    bool given = false;
    bool bold = false;
    bool italic = false;
};

// The first two characters of the style letters, upper-cased.
Letters ReadLetters(const char* letters)
{
    Letters l;
    if (!letters) return l;
    l.given = true;
    for (int i = 0; i < 2 && letters[i]; ++i) {
        // Clearing bit 0x20 upper-cases an ASCII letter: 'b' (0x62) becomes 'B' (0x42).
        const char c = char(letters[i] & ~0x20);
        if (c == 'B') l.bold = true;
        if (c == 'I') l.italic = true;
    }
    return l;
}

// Copies the value, since the string stays owned by the pattern. Past the last value it returns a
// null string, which ListFontconfigFaces uses to end its loop over the family names.
QString FcText(FcPattern* pattern, const char* object, int index)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value) return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// Qt lists a family that several foundries make as "Family [Foundry]".
QString PlainFamilyName(const QString& name)
{
    const qsizetype bracket = name.lastIndexOf(QLatin1String(" ["));
    if (bracket > 0 && name.endsWith(QLatin1Char(']'))) return name.left(bracket);
    return name;
}

// Key of facesByStyle. EnumerateFonts stores and GetPostScriptName looks up through this function,
// so both drop the foundry and fold the family's case alike; the style keeps its case. The line
// feed keeps the two parts from running together.
QString FamilyStyleKey(const QString& family, const QString& style)
{
    return PlainFamilyName(family).toCaseFolded() + QLatin1Char('\n') + style;
}

struct FcFace
{
    QString style;
    QString postScriptName;
    bool bold = false;
    bool italic = false;
};

// Every face fontconfig knows (system and application fonts), grouped by the case-folded family name
// under which the platform's font database registers it: the first family name, and a further name of
// the same language with a style of its own (a sub-family such as "DejaVu Sans Condensed").
QHash<QString, QList<FcFace>> ListFontconfigFaces()
{
    QHash<QString, QList<FcFace>> byFamily;
    FcInit();
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_POSTSCRIPT_NAME, FC_WEIGHT,
                                            FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, all, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    // The pattern and the object set are already freed here; only the font set remains to be
    // destroyed after the loop.
    if (!set) return byFamily;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcFace face;
        face.postScriptName = FcText(p, FC_POSTSCRIPT_NAME, 0);
        // The catalogue identifies faces by PostScript name, so a face without one cannot be
        // entered.
        if (face.postScriptName.isEmpty()) continue;
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        // Everything from bold upwards counts as bold, so a black face does and a semibold one
        // does not. Any slant other than roman, oblique included, counts as italic.
        face.bold = weight >= FC_WEIGHT_BOLD;
        face.italic = slant != FC_SLANT_ROMAN;
        const QString style0 = FcText(p, FC_STYLE, 0);
        const QString lang0 = FcText(p, FC_FAMILYLANG, 0);
        for (int k = 0;; ++k) {
            const QString family = FcText(p, FC_FAMILY, k);
            if (family.isNull()) break;
            QString style = FcText(p, FC_STYLE, k);
            // A further family name without a style of its own takes the first style, and the
            // alias test below then drops it.
            if (style.isNull()) style = style0;
            QString lang = FcText(p, FC_FAMILYLANG, k);
            if (lang.isNull()) lang = lang0;
            if (k > 0 && (lang != lang0 || style == style0)) continue; // an alias, not a family
            face.style = style;
            // One face can be entered under several families, each time with the style that
            // belongs to that family name.
            byFamily[family.toCaseFolded()].append(face);
        }
    }
    FcFontSetDestroy(set);
    return byFamily;
}

// The family fontconfig matches for a pattern of one family name (all families when the name is null).
QString FcMatchFamily(const QString& name)
{
    FcPattern* pattern = FcPatternCreate();
    if (!name.isNull()) {
        const QByteArray utf8 = name.toUtf8();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    }
    // Both substitutions have to come before FcFontMatch: the first applies the configuration's
    // rules, the second fills in defaults for what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // fontconfig answers with the nearest font even for an unknown name, so a result does not
    // prove that the family exists. FindSubstituteFamily therefore compares it with the default
    // match.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    QString family;
    if (match) {
        family = FcText(match, FC_FAMILY, 0);
        FcPatternDestroy(match);
    }
    return family;
}

// "HelveticaNeue" -> "Helvetica Neue".
QString SplitCamelCase(const QString& name)
{
    QString spaced;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A space goes only between a lower-case and an upper-case letter, so a run of capitals
        // stays together: "PTSans" is left unchanged.
        if (i > 0 && name[i].isUpper() && name[i - 1].isLower()) spaced.append(QLatin1Char(' '));
        spaced.append(name[i]);
    }
    return spaced;
}

// The file names under the key of a property list's top dictionary (an array of strings); empty when
// the file, the key or the array is missing or malformed.
QStringList ReadPlistStringArray(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    QStringList values;
    // Keys are compared at depth 3 only, so an equal key inside a nested dictionary, which lies
    // deeper, is not taken for the wanted one.
    int depth = 0; // <plist> 1, its <dict> 2, the dictionary's entries 3
    bool keyFound = false, inArray = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto tag = xml.name();
            if (inArray && tag == QLatin1String("string")) {
                values.append(xml.readElementText().trimmed());
                // readElementText has consumed the end tag as well, so the level counted for the
                // start tag is taken back here; without this, all later depths would be off by
                // one.
                --depth;
            } else if (depth == 3 && tag == QLatin1String("key")) {
                keyFound = xml.readElementText().trimmed() == key;
                --depth;
            } else if (depth == 3 && keyFound) {
                // The element after the wanted key is its value; anything but an array counts as
                // malformed.
                if (tag != QLatin1String("array")) return {};
                inArray = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The array's own end tag is met at depth 3, because each string inside has already
            // returned to that level.
            if (inArray && depth == 3) return values;
            --depth;
        }
    }
    // Reached when no array was completed. A truncated or broken file sets the reader's error, and
    // strings gathered so far are then discarded.
    return xml.hasError() ? QStringList() : values;
}

// A size of zero or less keeps the platform's own size, and false for bold or italic leaves the
// system font's own weight and slant untouched.
QFont SystemFont(float size, bool bold, bool italic)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (size > 0) font.setPointSizeF(size);
    if (bold) font.setWeight(QFont::Bold);
    if (italic) font.setItalic(true);
    return font;
}

} // namespace

// Text styles.

float KwSystemFonts::GetTextStyleSize(TextStyle style)
{
    // Body text is the application's font; caption and subheadline keep their usual proportions to it
    // (11 and 15 to 17).
    float body = 0;
    // The application font belongs to QGuiApplication, so it is asked for only when the running
    // application object is one.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        body = float(QGuiApplication::font().pointSizeF());
    // QFont::pointSizeF is -1 for a font whose size was set in pixels, hence the further attempts,
    // ending at 12. With a body size of 12, caption text gets 12 * 11 / 17, about 7.8 points.
    if (body <= 0) body = float(QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
    if (body <= 0) body = 12;
    switch (style) {
    case TextStyle::Caption2: return body * 11.0f / 17.0f;
    case TextStyle::Subheadline: return body * 15.0f / 17.0f;
    case TextStyle::Body: break;
    }
    return body;
}

// Life cycle.

KwSystemFonts::~KwSystemFonts()
{
    // The global catalogue is released by the application object's post routine; fonts outlive no
    // application.
    if (QCoreApplication::instance()) Release();
}

// Can be reached from the destructor, the post routine and the exit handler; the isInitialised
// test makes a repeated call do nothing. The font ids are given back before the lists built from
// those fonts are cleared.
void KwSystemFonts::Release()
{
    std::lock_guard guard(lock);
    if (!isInitialised) return;
    UnregisterCustomFonts();
    families.clear();
    faces.clear();
    facesByStyle.clear();
    for (auto& font : fontTypes.fonts) font.reset();
    customFontsFolder.clear();
    isInitialised = false;
}

// Sets up the catalogue or rebuilds it. The lock is held throughout, so with direct enumeration
// other threads wait until the new lists are complete.
void KwSystemFonts::Init(unsigned flags, const char* folder)
{
    std::lock_guard guard(lock);
    if (isInitialised) { // start over: the custom fonts are registered again
        UnregisterCustomFonts();
        families.clear();
        faces.clear();
    }
    // Set before the enumeration, so with INIT_ENUMERATE_ASYNC the catalogue can report itself
    // initialised while its family list is still empty.
    isInitialised = true;
    // A null or empty folder leaves the present one in place; if there is none,
    // RegisterCustomFonts falls back to the documents folder when it first needs one.
    if (folder && *folder) {
        customFontsFolder = QString::fromUtf8(folder);
        const KwFilePath dir(customFontsFolder);
        if (!KwFileDirExists(dir)) (void)KwFileCreateDir(dir); // without it, no custom fonts are found
    }
    scalesWithBodyText = (flags & INIT_SCALES_WITH_BODY_TEXT) != 0;
    // The flag keeps a second Init from adding the routine again. qAddPostRoutine takes a plain
    // function pointer, so the lambda captures nothing and names the global catalogue.
    if (this == &gSystemFonts && !releaseAtExit) {
        releaseAtExit = true;
        qAddPostRoutine([] { gSystemFonts.Release(); });
    }
    if (flags & INIT_ENUMERATE_ASYNC) {
        // The task captures this, so the catalogue has to outlive it. EnumerateFonts takes the
        // lock itself when the task runs, as Init's guard may be gone by then.
        _KwAsyncCreateTask(
            "Enumerate fonts", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true, [this, flags] {
                _KwAsyncYieldWhile([] { return gOSVersion.load() <= 0 || gOrientation.load() == 0; });
                EnumerateFonts(flags);
            });
    } else {
        EnumerateFonts(flags);
    }
}

// Enumeration.

void KwSystemFonts::RegisterCustomFonts()
{
    // Gives back the ids of an earlier run first, so that no font is registered twice and the byte
    // count starts from zero.
    UnregisterCustomFonts();
    const QStringList names = ReadPlistStringArray(KwFilePath::GetAppPath("Custom Fonts.plist").GetQString(),
                                                   QStringLiteral("UIAppFonts"));
    registeredFonts.reserve(size_t(names.size()));
    for (const QString& listed : names) {
        KwFilePath name(listed);
        name.EnsurePathExt(".ttf");
        if (name.IsPathEmpty()) continue;
        QString fontPath;
        const KwFilePath resource = KwFilePath::GetAppPath(name);
        if (KwFileExists(resource)) {
            fontPath = resource.GetQString();
        } else {
            if (customFontsFolder.isEmpty()) customFontsFolder = KwFilePath::GetDocsPath().GetQString();
            const KwFilePath target(KwStr(customFontsFolder), KwStr(name.GetPathNameNSString()));
            const KwFilePath packed = KwFilePath::GetAppPath(KwStr("%@.z", name));
            // A copy unpacked by an earlier run is found here, so the packed file is not unpacked
            // again.
            if (KwFileExists(target)) {
                fontPath = target.GetQString();
            } else if (KwFileExists(packed)) {
                try {
                    KwFileUnZip3(packed, target, "");
                    fontPath = target.GetQString();
                } catch (const KwStatus&) {
                    KwPrint("Font catalogue: cannot unpack the custom font \"%@\"; skipped", packed);
                    continue;
                }
            } else {
                KwPrint("Font catalogue: the custom font \"%@\" is missing; skipped", name);
                continue;
            }
        }
        QFile file(fontPath);
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // An unreadable or empty file gets the id -1, the value Qt returns for a font it cannot
        // load, so both failures share the branch below.
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        if (id < 0) {
            KwPrint("Font catalogue: cannot register the custom font \"%@\"; skipped", fontPath);
            continue;
        }
        // The id is needed to remove the font again; UnregisterCustomFonts goes through this list.
        registeredFonts.push_back(id);
        registeredFontBytes += data.size();
        if (this == &gSystemFonts) ReleaseAtProcessExit();
    }
}

// Exit handlers and static destructors run in reverse order of registration, so
// RegisterCustomFonts calls this only after a font has been added.
void KwSystemFonts::ReleaseAtProcessExit()
{
    // Registered once Qt's font cache exists, so that it runs before the cache goes among the statics.
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            // The process exits with the application object still there (a static one, whose post
            // routines would run after Qt's font cache has gone): the catalogue and the application
            // fonts go now, so that the application object finds none to remove.
            if (!QCoreApplication::instance()) return;
            // Release comes first, as it removes the catalogue's own fonts by their ids; the next
            // call then takes whatever other application fonts remain.
            gSystemFonts.Release();
            QFontDatabase::removeAllApplicationFonts();
        });
    });
}

// Without an application object the fonts are not removed from the database, but the ids are still
// forgotten, so a later call cannot use stale ones.
void KwSystemFonts::UnregisterCustomFonts()
{
    if (QCoreApplication::instance())
        for (int id : registeredFonts) QFontDatabase::removeApplicationFont(id);
    registeredFonts.clear();
    registeredFontBytes = 0;
}

// Rebuilds the catalogue: joins Qt's family names with fontconfig's faces, picks up to four style
// faces per family and sorts the result. A family index is a position in this sorted list, so it
// holds only until the next enumeration.
void KwSystemFonts::EnumerateFonts(unsigned flags)
{
    std::lock_guard guard(lock);
    // The custom fonts have to be registered before the families are listed below, or they would
    // be missing from the catalogue.
    if (!(flags & INIT_NO_CUSTOM_FONTS)) RegisterCustomFonts();

    const QStringList names = QFontDatabase::families();
    const QHash<QString, QList<FcFace>> fcFaces = ListFontconfigFaces();
    std::vector<KwFontFamily> list;
    list.reserve(size_t(names.size()));
    faces.clear();
    facesByStyle.clear();
    // Newly registered or removed fonts can change what fontconfig matches, so the kept answers
    // are dropped.
    fcMatches.clear();
    for (const QString& name : names) {
        QList<FcFace> familyFaces = fcFaces.value(PlainFamilyName(name).toCaseFolded());
        // One entry per face, regular-looking names first, then from the shortest name to the longest.
        QList<FcFace> unique;
        for (const FcFace& f : familyFaces) {
            const bool seen = std::any_of(unique.begin(), unique.end(), [&](const FcFace& u) {
                return u.postScriptName == f.postScriptName;
            });
            if (!seen) unique.append(f);
        }
        // A family that Qt lists but for which fontconfig gave no usable face is left out.
        if (unique.isEmpty()) continue;
        // This order decides which face represents a style, since the first that fits is taken.
        // Without a "Regular" or "Roman" name, "DejaVuSans" (10 characters) comes before
        // "DejaVuSans-ExtraLight" (21) and becomes the regular face.
        std::stable_sort(unique.begin(), unique.end(), [](const FcFace& a, const FcFace& b) {
            auto regular = [](const QString& n) {
                return n.contains(QLatin1String("Regular"), Qt::CaseInsensitive) ||
                       n.contains(QLatin1String("Roman"), Qt::CaseInsensitive);
            };
            const bool ra = regular(a.postScriptName), rb = regular(b.postScriptName);
            if (ra != rb) return ra;
            return a.postScriptName.size() < b.postScriptName.size();
        });

        if (flags & INIT_ENGLISH_ONLY) {
            // Only the first face is asked; its languages stand for the whole family.
            const QStringList languages = GetFaceLanguages(unique.first().postScriptName);
            if (!languages.contains(QLatin1String("en")) && !languages.contains(QLatin1String("eng")))
                continue;
        }
        if ((flags & INIT_SKIP_SYMBOL_FAMILIES) &&
            (name.contains(QLatin1String("Symbol")) || name.contains(QLatin1String("Zapf Dingbats")) ||
             name.contains(QLatin1String("Bodoni Ornaments"))))
            continue;

        KwFontFamily family;
        // This family gets fixed faces, with Thin as its regular one. They are not checked against
        // the faces found; FaceFont answers with the system font for a name that was not
        // catalogued.
        if (name == QLatin1String("Helvetica Neue")) {
            family.regularFace = QStringLiteral("HelveticaNeue-Thin");
            family.boldFace = QStringLiteral("HelveticaNeue-Bold");
            family.italicFace = QStringLiteral("HelveticaNeue-ThinItalic");
            family.boldItalicFace = QStringLiteral("HelveticaNeue-BoldItalic");
        } else {
            for (const FcFace& f : unique) {
                QString* slot = f.bold ? (f.italic ? &family.boldItalicFace : &family.boldFace)
                                       : (f.italic ? &family.italicFace : &family.regularFace);
                // An occupied slot is kept, so the sort order above decides. Semibold and light
                // faces compete for the regular slot, because only f.bold is looked at.
                if (slot->isNull()) *slot = f.postScriptName;
                if (!family.regularFace.isNull() && !family.boldFace.isNull() &&
                    !family.italicFace.isNull() && !family.boldItalicFace.isNull())
                    break;
            }
        }
        if (!family.HasAnyFace()) continue;
        family.name = name;
        for (const FcFace& f : unique) {
            const QString key = f.postScriptName.toCaseFolded();
            // Families that differ only in the foundry in brackets draw on the same fontconfig
            // faces, so each face stays with the family listed first.
            if (faces.contains(key)) continue;
            faces.insert(key, Face{name, f.style, f.postScriptName, f.bold, f.italic, {}});
            facesByStyle.insert(FamilyStyleKey(name, f.style), f.postScriptName);
        }
        list.push_back(std::move(family));
    }

    // Sorting uses the locale's collation rather than character codes.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&collator](const KwFontFamily& a, const KwFontFamily& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    families = std::move(list);

    if (flags & INIT_MAKE_DISPLAY_FONTS) {
        // The low 12 bits of the flags carry the display size in points: flags combined with 24
        // give 24, and zero keeps the present size.
        if (flags & 0xFFF) displayFontSize = int(flags & 0xFFF);
        // This has to follow the assignment of families, since GetFamilyDisplayFont looks the
        // index up there and stores the font in the entry.
        for (int i = 0; i < int(families.size()); ++i) GetFamilyDisplayFont(i);
    }
    isInitialised = true;
}

// Answers.

bool KwSystemFonts::IsInitialised() const
{
    std::lock_guard guard(lock);
    return isInitialised;
}

int KwSystemFonts::GetFamilyCount() const
{
    std::lock_guard guard(lock);
    return int(families.size());
}

int KwSystemFonts::GetDisplayFontSize() const
{
    std::lock_guard guard(lock);
    return displayFontSize;
}

int KwSystemFonts::GetRegisteredFontCount() const
{
    std::lock_guard guard(lock);
    return int(registeredFonts.size());
}

long long KwSystemFonts::GetRegisteredFontBytes() const
{
    std::lock_guard guard(lock);
    return registeredFontBytes;
}

bool KwSystemFonts::ScalesWithBodyText() const
{
    std::lock_guard guard(lock);
    return scalesWithBodyText;
}

// The caller must hold the lock, as the pointer leads into families and a new enumeration
// invalidates it. The -1 of a failed search gives null, so callers can pass it on unchecked.
const KwFontFamily* KwSystemFonts::FamilyAt(int index) const
{
    if (index < 0 || index >= int(families.size())) return nullptr;
    return &families[size_t(index)];
}

// Returns a copy, which stays valid after the lock is released and the list is rebuilt; an index
// out of range gives a default-made family.
KwFontFamily KwSystemFonts::GetFamily(int index) const
{
    std::lock_guard guard(lock);
    const KwFontFamily* family = FamilyAt(index);
    return family ? *family : KwFontFamily();
}

QString KwSystemFonts::GetFamilyName(int index) const
{
    std::lock_guard guard(lock);
    const KwFontFamily* family = FamilyAt(index);
    return family ? family->name : QString(QLatin1String(""));
}

// Finds a family by its own name or by one of its four face names, ignoring case, and returns -1
// if there is none. The flags tell which style the name stands for.
int KwSystemFonts::GetFamilyIndex(const QString& name, bool* isBold, bool* isItalic) const
{
    std::lock_guard guard(lock);
    if (isBold) *isBold = false;
    if (isItalic) *isItalic = false;
    const bool systemName = name.startsWith(QLatin1String(".HelveticaNeueInterface")) || name.startsWith('.');
    const auto same = [&name](const QString& other) {
        return !other.isNull() && other.compare(name, Qt::CaseInsensitive) == 0;
    };
    for (int i = 0; i < int(families.size()); ++i) {
        const KwFontFamily& f = families[size_t(i)];
        // A name with a leading dot is a system font name; the first family called "Helvetica" or
        // itself starting with a dot answers for it.
        if (systemName && (f.name == QLatin1String("Helvetica") || f.name.startsWith('.'))) return i;
        if (same(f.name)) {
            // A family name normally means the regular face. Without one, the flags describe the
            // face that steps in, in the order ChooseFace uses: bold, italic, bold italic.
            if (f.regularFace.isNull()) {
                if (!f.boldFace.isNull()) {
                    if (isBold) *isBold = true;
                } else if (!f.italicFace.isNull()) {
                    if (isItalic) *isItalic = true;
                } else if (!f.boldItalicFace.isNull()) {
                    if (isBold) *isBold = true;
                    if (isItalic) *isItalic = true;
                }
            }
            return i;
        }
        if (same(f.regularFace)) return i;
        if (same(f.boldFace)) {
            if (isBold) *isBold = true;
            return i;
        }
        if (same(f.italicFace)) {
            if (isItalic) *isItalic = true;
            return i;
        }
        if (same(f.boldItalicFace)) {
            if (isBold) *isBold = true;
            if (isItalic) *isItalic = true;
            return i;
        }
    }
    return -1;
}

// Changes the cache although it is const, so the caller must hold the lock. Empty answers are kept
// too and are not asked for again.
QString KwSystemFonts::MatchFamily(const QString& name) const
{
    // fontconfig's answers are kept until the next enumeration; a null name stands for the default font.
    const QString key = name.isNull() ? QStringLiteral("\n") : name;
    const auto it = fcMatches.constFind(key);
    if (it != fcMatches.constEnd()) return *it;
    const QString family = FcMatchFamily(name);
    fcMatches.insert(key, family);
    return family;
}

// Asks fontconfig for the name, for the part before the first dash and for that part split into
// words: "HelveticaNeue-Light" is followed by "HelveticaNeue" and "Helvetica Neue". The first
// answer that is in the catalogue wins; otherwise the result is -1.
int KwSystemFonts::FindSubstituteFamily(const QString& name, bool* isBold, bool* isItalic) const
{
    if (isBold) *isBold = false;
    if (isItalic) *isItalic = false;
    if (name.trimmed().isEmpty()) return -1;
    std::lock_guard guard(lock);
    const QString fallback = MatchFamily(QString());
    const qsizetype dash = name.indexOf('-');
    const QString base = dash > 0 ? name.left(dash) : name;
    QStringList candidates{name};
    if (base != name) candidates.append(base);
    const QString spaced = SplitCamelCase(base);
    if (!candidates.contains(spaced)) candidates.append(spaced);
    for (const QString& candidate : candidates) {
        const QString family = MatchFamily(candidate);
        // An answer equal to the default font means that fontconfig did not know the name, so the
        // next spelling is tried.
        if (family.isEmpty() || family == fallback) continue;
        for (int i = 0; i < int(families.size()); ++i) {
            if (PlainFamilyName(families[size_t(i)].name).compare(family, Qt::CaseInsensitive) != 0) continue;
            // The style comes from the requested name, not from the match: "BoldOblique" after the
            // dash sets both flags. The search ignores case, so "Semibold" counts as bold.
            if (dash > 0) {
                const QString style = name.mid(dash + 1);
                for (const char* word : {"Bold", "Black", "Heavy"})
                    if (isBold && style.contains(QLatin1String(word), Qt::CaseInsensitive)) *isBold = true;
                for (const char* word : {"Italic", "Oblique"})
                    if (isItalic && style.contains(QLatin1String(word), Qt::CaseInsensitive))
                        *isItalic = true;
            }
            return i;
        }
    }
    return -1;
}

// A missing style falls back to the regular face: bold italic without its own face does not become
// plain bold. If there is no regular face either, the first one present is taken, and null is
// returned only for a family without faces.
QString KwSystemFonts::ChooseFace(const KwFontFamily& family, bool bold, bool italic)
{
    if (bold && italic) {
        if (family.boldItalicFace.isNull()) bold = italic = false;
    } else if (bold) {
        if (family.boldFace.isNull()) bold = false;
    } else if (italic) {
        if (family.italicFace.isNull()) italic = false;
    }
    if (bold && italic) return family.boldItalicFace;
    if (bold) return family.boldFace;
    if (italic) return family.italicFace;
    for (const QString* face :
         {&family.regularFace, &family.boldFace, &family.italicFace, &family.boldItalicFace})
        if (!face->isNull()) return *face;
    return QString();
}

// Fonts.

QFont KwSystemFonts::FaceFont(const QString& postScriptName, float size) const
{
    const auto it = faces.constFind(postScriptName.toCaseFolded());
    if (it == faces.constEnd()) return SystemFont(size, false, false);
    QFont font(PlainFamilyName(it->family));
    // The style name tells apart faces that share a weight here: a Thin face is entered as not
    // bold and gets the weight Normal below.
    font.setStyleName(it->style);
    font.setWeight(it->bold ? QFont::Bold : QFont::Normal);
    font.setItalic(it->italic);
    if (size > 0) font.setPointSizeF(size);
    return font;
}

QFont KwSystemFonts::SystemFontOfLetters(float size, const char* letters) const
{
    const Letters l = ReadLetters(letters);
    if (!l.given) return SystemFont(size, true, false);
    // Bold wins over italic, so "BI" gives a bold upright font; null letters were answered with
    // bold above.
    return SystemFont(size, l.bold, !l.bold && l.italic);
}

// Looks for the name in the catalogue, then for a substitute, and ends at the system font. The
// lock is held from the search to the last use of the family pointer.
QFont KwSystemFonts::CreateFont(const QString& name, float size, const char* letters) const
{
    std::lock_guard guard(lock);
    int index = GetFamilyIndex(name);
    if (index < 0) index = FindSubstituteFamily(name);
    const KwFontFamily* family = FamilyAt(index);
    const Letters l = ReadLetters(letters);
    if (!family) return SystemFontOfLetters(size, letters);
    // Null letters ask for the family's italic face, with the bold system font in its place if
    // there is none. "R" has to be passed to get the regular face.
    if (!l.given) {
        if (family->italicFace.isNull()) return SystemFont(size, true, false);
        return FaceFont(family->italicFace, size);
    }
    // Bold italic asked of a family without that face: the bold-italic system font.
    if (l.bold && l.italic && family->boldItalicFace.isNull()) return SystemFont(size, true, true);
    const QString face = ChooseFace(*family, l.bold, l.italic);
    if (face.isNull()) return SystemFontOfLetters(size, letters);
    return FaceFont(face, size);
}

QFont KwSystemFonts::CreateFont(int index, float size, const char* letters) const
{
    std::lock_guard guard(lock);
    const KwFontFamily* family = FamilyAt(index);
    if (!family) return SystemFontOfLetters(size, letters);
    // Goes through the overload by name, so the same rules for letters and missing faces apply.
    return CreateFont(family->name, size, letters);
}

QFont KwSystemFonts::CreateDefaultFont(float size, const char* letters) const
{
    return SystemFontOfLetters(size, letters);
}

QString KwSystemFonts::GetPostScriptName(const QFont& font) const
{
    // QFontInfo describes the font really in use, which may differ from the family that was asked
    // for.
    const QFontInfo info(font);
    {
        std::lock_guard guard(lock);
        const auto it = facesByStyle.constFind(FamilyStyleKey(info.family(), info.styleName()));
        if (it != facesByStyle.constEnd()) return *it;
    }
    // For a font outside the catalogue, the name is read from its own tables; entry 6 of the
    // OpenType name table is the PostScript name. The family name is the last resort.
    const QString name = KwFontTables::Read(font).GetName(6);
    return name.isEmpty() ? info.family() : name;
}

QFont KwSystemFonts::CreateModifiedFont(const QFont& font, float size, const char* letters)
{
    std::lock_guard guard(lock);
    const Letters asked = ReadLetters(letters);
    bool isBold = false, isItalic = false;
    const int index = GetFamilyIndex(GetPostScriptName(font), &isBold, &isItalic);
    const float fontSize = float(font.pointSizeF());
    // A size of zero or less keeps the font's present size.
    const float newSize = size > 0 ? size : fontSize;
    if (index < 0) {
        // For a font outside the catalogue italic wins over bold, the reverse of
        // SystemFontOfLetters.
        if (asked.italic) return SystemFont(newSize, false, true);
        return SystemFont(newSize, asked.bold, false);
    }
    // When size and style already fit, the font is returned as it is, with any other settings it
    // carries.
    if (newSize == fontSize && asked.bold == isBold && asked.italic == isItalic) return font;
    return CreateFont(index, newSize, letters);
}

// Made on the first request and kept in the family's entry, so it disappears with the list when
// the catalogue is rebuilt.
QFont KwSystemFonts::GetFamilyDisplayFont(int index)
{
    std::lock_guard guard(lock);
    KwFontFamily* family = index >= 0 && index < int(families.size()) ? &families[size_t(index)] : nullptr;
    if (!family) return SystemFont(float(displayFontSize), false, false);
    if (!family->displayFont) {
        if (family->name.contains(QLatin1String("Eklektic-Normal-Light")) ||
            family->name.contains(QLatin1String("Bodoni Ornaments")))
            family->displayFont = SystemFont(float(displayFontSize - 2), false, false);
        else
            family->displayFont = CreateFont(index, float(displayFontSize), "R");
    }
    return *family->displayFont;
}

// Uses FamilyAt and FaceFont without taking the lock itself, so the caller has to hold it, as
// GetFontOfType does.
QFont KwSystemFonts::NamedFaceFont(const QString& name, float size) const
{
    bool bold = false, italic = false;
    int index = GetFamilyIndex(name, &bold, &italic);
    if (index < 0) index = FindSubstituteFamily(name, &bold, &italic);
    const KwFontFamily* family = FamilyAt(index);
    if (!family) return SystemFont(size, false, false);
    const QString face = ChooseFace(*family, bold, italic);
    QFont font = face.isNull() ? SystemFont(size, false, false) : FaceFont(face, size);
    const QString style = name.mid(name.indexOf('-') + 1);
    // The catalogue has no slot for light faces, so the weight is set afterwards. The test for a
    // dash is needed because without one, style is the whole name.
    if (name.contains('-') && style.contains(QLatin1String("Light"), Qt::CaseInsensitive))
        font.setWeight(QFont::Light);
    return font;
}

std::optional<QFont> KwSystemFonts::GetFontOfType(FontType type, float factor, const char* letters)
{
    const Letters l = ReadLetters(letters);
    if (l.bold) {
        // Turns a plain type into its bold neighbour, such as 5 into 6; other types ignore the
        // letters.
        if (type == 0 || type == 5 || type == 8 || type == 11) type += 1;
    } else if (l.italic) {
        if (type == 0 || type == 5 || type == 8 || type == 11) type += 2;
    }
    std::lock_guard guard(lock);
    if (type == FONT_TYPE_DROP_CACHE) {
        for (auto& font : fontTypes.fonts) font.reset();
        return std::nullopt;
    }
    const FontTypeDesc* row = nullptr;
    for (const FontTypeDesc* r = fontTypeDesc; r->type >= 0; ++r)
        if (r->type == type) row = r;
    // An unknown type gives a 14 point italic system font.
    if (!row) return SystemFont(14, false, true);
    std::optional<QFont>& cached = fontTypes.fonts[row->type];
    if (!cached) {
        const float pointSize = GetTextStyleSize(row->style);
        if (scalesWithBodyText) factor *= GetTextStyleSize(TextStyle::Body) * 0.05f;
        float size = pointSize * row->scale;
        // The limit applies before the caller's factor. With a body size of 20, type 8 comes to 20
        // * 11 / 17, about 12.9, and is cut to 12; a factor of 2 then gives 24.
        if (row->maxSize > 0 && size > row->maxSize) size = row->maxSize;
        if (row->face)
            cached = NamedFaceFont(QString::fromLatin1(row->face), size);
        else
            cached = SystemFont(size, row->letter == 'B', row->letter == 'I');
    }
    if (factor == 1) return *cached;
    // The factor is applied to a copy, so that the cached font keeps its own size for the next
    // call.
    QFont font = *cached;
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// Orderings.

int KwSystemFonts::SortFamilyFonts(const QString& a, const QString& b, void*)
{
    const auto regular = [](const QString& n) {
        return n.contains(QLatin1String("Regular"), Qt::CaseInsensitive) ||
               n.contains(QLatin1String("Roman"), Qt::CaseInsensitive);
    };
    if (regular(a)) return -1;
    if (regular(b)) return 1;
    return a.size() <= b.size() ? -1 : 1;
}

// Uses the same collation settings as the sort in EnumerateFonts, reduced to -1, 0 or 1.
int KwSystemFonts::SortFamiliesByName(const KwFontFamily& a, const KwFontFamily& b)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const int order = collator.compare(a.name, b.name);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Languages of a face, as fontconfig lists them: the language part of each code, each once, sorted.
QStringList KwSystemFonts::GetFaceLanguages(const QString& postScriptName)
{
    QStringList codes;
    if (postScriptName.isEmpty()) return codes;
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    const QByteArray utf8 = postScriptName.toUtf8();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(utf8.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_LANG, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) return codes;
    // Stops at the first matching font that yields a language; files sharing the PostScript name
    // are not merged.
    for (int i = 0; i < set->nfont && codes.isEmpty(); ++i) {
        FcLangSet* langs = nullptr;
        if (FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) != FcResultMatch || !langs) continue;
        FcStrSet* strings = FcLangSetGetLangs(langs);
        FcStrList* list = FcStrListCreate(strings);
        while (FcChar8* code = FcStrListNext(list)) {
            QString text = QString::fromUtf8(reinterpret_cast<const char*>(code));
            // Drops the territory, so "zh-cn" and "zh-tw" give a single "zh".
            text = text.section('-', 0, 0);
            if (!text.isEmpty() && !codes.contains(text)) codes.append(text);
        }
        // The list walks over the string set, so it is closed before the set is destroyed. The
        // language set belongs to the pattern and goes with the font set.
        FcStrListDone(list);
        FcStrSetDestroy(strings);
    }
    FcFontSetDestroy(set);
    codes.sort();
    return codes;
}
