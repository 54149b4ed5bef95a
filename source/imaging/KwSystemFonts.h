#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <mutex>
#include <optional>
#include <vector>

// The font catalogue: every font family the platform knows (fontconfig through QFontDatabase), each
// with its regular, bold, italic and bold-italic face, sorted by name; the custom fonts of the bundle;
// fonts by family or face name and style letters; the fonts of the interface's font types; family
// descriptions and keyword search.
//
// Faces are named by their PostScript names. Fonts are QFont values (they need the process's
// QGuiApplication). Style letters are a short text of which the first two characters count, upper-cased:
// "B" bold, "I" italic ("BI" or "IB" both), anything else ("R") the regular face.
//
// Names that the platform lacks (fonts of other desktops named by stored watermarks) are resolved through
// fontconfig's substitution rules; the caller's stored name is never changed.

// One family of the catalogue. A face is its PostScript name; a null text means that face is missing.
struct KwFontFamily
{
    QString name; // as the platform lists it
    QString regularFace;
    QString boldFace;
    QString italicFace;
    QString boldItalicFace;
    std::optional<QFont> displayFont;     // cached font in which the name is shown
    std::optional<QStringList> languages; // cached language codes of the family's face

    bool HasAnyFace() const
    {
        return !regularFace.isNull() || !boldFace.isNull() || !italicFace.isNull() ||
               !boldItalicFace.isNull();
    }
};

class KwSystemFonts
{
public:
    // Init flags.
    enum : unsigned
    {
        INIT_ENUMERATE_ASYNC = 0x2000000,      // enumerate on "AUTO-QUEUE" once the framework has started
        INIT_SKIP_SYMBOL_FAMILIES = 0x4000000, // leave out "Symbol", "Zapf Dingbats", "Bodoni Ornaments"
        INIT_ENGLISH_ONLY = 0x8000000,         // keep families whose first face supports English
        INIT_MAKE_DISPLAY_FONTS = 0x10000000,  // make the display fonts; low 12 bits: their size
        INIT_NO_CUSTOM_FONTS = 0x40000000,     // do not register the bundle's custom fonts
        INIT_SCALES_WITH_BODY_TEXT = 0x80000000,
    };

    // The interface font types (rows of the font-type table); FONT_TYPE_DROP_CACHE drops every cached
    // interface font.
    using FontType = int;
    static constexpr FontType FONT_TYPE_DROP_CACHE = -1;

    // The text styles of the interface and their point sizes, which follow the application's font size
    // (body text is the application font; the others keep their usual proportion to it).
    enum class TextStyle
    {
        Caption2,
        Body,
        Subheadline
    };
    static float GetTextStyleSize(TextStyle style);

    KwSystemFonts() = default;
    ~KwSystemFonts();
    KwSystemFonts(const KwSystemFonts&) = delete;
    KwSystemFonts& operator=(const KwSystemFonts&) = delete;

    // Registers the custom fonts (unless INIT_NO_CUSTOM_FONTS), lists the families and sorts them. The
    // folder (may be null) receives unpacked custom fonts and is created when missing; without one they
    // go into Documents. Runs at once unless INIT_ENUMERATE_ASYNC (then the catalogue must live on until
    // the enumeration has run; calls made meanwhile wait for it). A second call starts over.
    void Init(unsigned flags, const char* customFontsFolder);

    bool IsInitialised() const;
    int GetFamilyCount() const;
    int GetDisplayFontSize() const;
    int GetRegisteredFontCount() const;
    long long GetRegisteredFontBytes() const;
    bool ScalesWithBodyText() const;
    // A copy of the family record (an empty record for an index out of range).
    KwFontFamily GetFamily(int index) const;

    // The family name; the empty text for an index out of range.
    QString GetFamilyName(int index) const;
    // The family of a family or face name (ignoring case), or -1. When asked, isBold and isItalic tell
    // which face a face name is, or which face stands in for a family without a regular face.
    int GetFamilyIndex(const QString& name, bool* isBold = nullptr, bool* isItalic = nullptr) const;
    // The family that fontconfig substitutes for a name the platform lacks ("Courier", "Times New Roman",
    // "HelveticaNeue-Light" ...), or -1 when fontconfig only offers its default font. A face name's style
    // words ("Bold", "Italic", "Oblique") set isBold and isItalic.
    int FindSubstituteFamily(const QString& name, bool* isBold = nullptr, bool* isItalic = nullptr) const;

    // A font of a family (by index, or by a family or face name) at a size with style letters. The face
    // follows ChooseFace; bold italic asked of a family without that face gives the bold-italic system
    // font. Without letters: the family's italic face, or the bold system font when it has none. A name
    // that is neither a family nor a face (nor has a substitute) gives the system font of the letters:
    // bold for a "B", else italic for an "I", else regular; the bold system font without letters.
    QFont CreateFont(int index, float size, const char* letters) const;
    QFont CreateFont(const QString& name, float size, const char* letters) const;
    // The system font of the letters; the bold system font without letters.
    QFont CreateDefaultFont(float size, const char* letters) const;
    // The font at another size (0 or less keeps its size) and style; the font itself when nothing
    // changes.
    QFont CreateModifiedFont(const QFont& font, float size, const char* letters);
    // The font in which the family's name is shown in the font picker (cached).
    QFont GetFamilyDisplayFont(int index);
    // The font of an interface font type at factor times its size; none for FONT_TYPE_DROP_CACHE.
    std::optional<QFont> GetFontOfType(FontType type, float factor, const char* letters);

    // The PostScript name of the face a font uses.
    QString GetPostScriptName(const QFont& font) const;

    // Orderings: faces of one family (regular-looking names first, then shorter names; -1 or 1) and
    // families by name (localized, ignoring case).
    static int SortFamilyFonts(const QString& a, const QString& b, void* context = nullptr);
    static int SortFamiliesByName(const KwFontFamily& a, const KwFontFamily& b);

    // The face by style: bold and italic stay asked only when the family has that face; with neither, the
    // first existing of regular, bold, italic, bold italic. Null when the family has no face.
    static QString ChooseFace(const KwFontFamily& family, bool bold, bool italic);

    // Family information and search.
    // A multi-line description of the family's face for the asked style; null for an index out of range
    // or a face that cannot be read.
    QString GetFamilyInfoText(int index, bool bold, bool italic) const;
    // The sample text of the family's face; null when it has none.
    QString GetFamilySampleText(int index) const;
    // "The Quick Brown Fox Jumped Over a Lazy Dog. 1234567890?!"
    QString GetDefaultSampleText() const;
    // True when the keyword matches the family's name, a style trait, its stylistic class or a language
    // its face supports.
    bool DoesFamilyMatchKeyword(int index, const QString& keyword);
    // The language step of the keyword search on a list of language codes: the upper-cased keyword
    // selects the rows of the language table whose name or search words begin with it.
    static bool DoLanguagesMatchKeyword(const QStringList& languages, const QString& keyword);
    // The language codes a face supports (each code's language part, as fontconfig lists them).
    static QStringList GetFaceLanguages(const QString& postScriptName);

private:
    struct Face
    {
        QString family; // the platform's family of the face
        QString style;  // its style name
        QString postScriptName;
        bool bold = false;
        bool italic = false;
        std::optional<unsigned> traits; // symbolic traits with the stylistic class, read on first use
    };
    struct FontTypeCache
    {
        std::optional<QFont> fonts[17];
    };

    void EnumerateFonts(unsigned flags);
    void RegisterCustomFonts();
    void UnregisterCustomFonts();
    void Release();
    QFont FaceFont(const QString& postScriptName, float size) const;
    QFont NamedFaceFont(const QString& name, float size) const;
    QFont SystemFontOfLetters(float size, const char* letters) const;
    const KwFontFamily* FamilyAt(int index) const;
    QString MatchFamily(const QString& name) const;
    std::optional<unsigned> FaceTraits(const QString& postScriptName);

    mutable std::recursive_mutex lock;
    bool isInitialised = false;
    std::vector<KwFontFamily> families;
    int displayFontSize = 24;
    QString customFontsFolder;
    std::vector<int> registeredFonts; // application font ids
    long long registeredFontBytes = 0;
    bool scalesWithBodyText = false;
    QHash<QString, Face> faces;                // by case-folded PostScript name
    QHash<QString, QString> facesByStyle;      // PostScript names by family and style name
    mutable QHash<QString, QString> fcMatches; // fontconfig's family for a name
    FontTypeCache fontTypes;
    bool releaseAtExit = false;
    // The global catalogue's release when the process exits with the application object still there.
    static void ReleaseAtProcessExit();
};

// The catalogue of the whole system.
extern KwSystemFonts gSystemFonts;
