/*
 * Turns colour names into colours for the light or dark appearance, builds the application palette
 * from them and passes pages and views to the skin hooks. KwApp_GetColor tries the colour table
 * first, then KwApp_MakeColor with its cached named entries, whose providers fall back to other
 * names or to the desktop palette. The dark state comes from darkSkinMode, the setting or the
 * desktop. When it changes, or the desktop reports a new palette or scheme,
 * KwSkin::OnAppearanceChanged drops the caches, sets the palette and skins the visible pages
 * again. The desktop is followed only once KwSkin::Install has run with an application object.
 */
#include "KwSkin.h"

#include "KwAppLayers.h"
#include "KwAppPageFacts.h"
#include "KwAppSettingsTable.h"
#include "KwSkinColorTable.h"
#include "KwSkinFonts.h"
#include "KwTexter.h"
#include "KwViewDecoration.h"
#include "KwViewProps.h"
#include "KwViewTree.h"
#include "core/KwAppColor.h"
#include "core/KwAppFont.h"
#include "core/KwCrc.h"
#include "core/KwDefs.h"

#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QWidget>

#include <atomic>
#include <cctype>
#include <cmath>
#include <optional>

// -1 follows the desktop, 0 is light and 1 is dark; 2 or more means that the setting is still to
// be read, and becomes 0 or 1 on the next KwApp_IsDarkSkinMode.
KwAppDarkSkinMode darkSkinMode = -1;
// Set, it makes the next KwApp_MakeColor drop the cached colours and compute the name checksums.
// It starts as true because until then every entry has a crc of 0 and would not match its name.
bool gResetCachedColors = true;

namespace {

KwSkinBaseColors gBaseColors;
bool skinIsReady = false;
std::atomic<int32_t> skinNesting{0};

QHash<QString, QColor>& SkinDefaultColors()
{
    static QHash<QString, QColor> colors = [] {
        QHash<QString, QColor> c;
        c.reserve(24);
        return c;
    }();
    return colors;
}

bool KeepsAlpha(float alpha)
{
    return alpha == -1 || alpha == float(KW_UNSET);
}

// Dark state of a mode; a mode of 2 or more reads the setting, storing the answer when asked.
bool DarkOfMode(KwAppDarkSkinMode mode, bool store)
{
    if (mode >= 2) {
        const bool dark = KwAppSettingsTable::kDarkSkin.Get();
        // Stored as 0 or 1, so that later calls no longer read the setting. KwApp_SetDarkSkinMode
        // asks about the old mode with store off, since it is about to overwrite darkSkinMode.
        if (store) darkSkinMode = dark ? 1 : 0;
        return dark;
    }
    if (mode == -1) return KwApp_IsDesktopDark();
    return mode == 1;
}

// The table's colour of a name for the effective appearance.
QColor AssetColor(const char* name, std::optional<bool> dark = std::nullopt)
{
    if (!name || !*name) return {};
    return KwSkinColorTable::Shared().Get(QString::fromUtf8(name), dark ? *dark : KwApp_IsDarkSkinMode());
}

// The desktop's own palette, kept from before the skin set its palette on the application (after that
// the application's palette is the skin's).
std::optional<QPalette> gDesktopPalette;
// The skin's palette is on the application; the second is set while the skin itself changes it.
bool gSkinPaletteSet = false;
// While this is set, the palette watcher takes a change for the skin's own. Otherwise setting the
// palette would call OnAppearanceChanged, which sets the palette again, without end.
bool gSettingSkinPalette = false;

const QPalette& DesktopPalette()
{
    if (!gDesktopPalette) gDesktopPalette = QGuiApplication::palette();
    return *gDesktopPalette;
}

// The system colours: the desktop palette while its lightness matches the skin's, else fixed colours.
enum class SystemColor
{
    Tint,
    Teal,
    Green,
    Orange,
    Red,
    Background,
    SecondaryBackground,
    TertiaryBackground,
    Label,
    SecondaryLabel,
    PlaceholderText
};

QColor PaletteColor(SystemColor which)
{
    const bool dark = KwApp_IsDarkSkinMode();
    switch (which) {
    case SystemColor::Teal: return dark ? QColor(64, 200, 224) : QColor(48, 160, 184);
    case SystemColor::Green: return dark ? QColor(72, 200, 104) : QColor(52, 168, 83);
    case SystemColor::Orange: return dark ? QColor(255, 160, 48) : QColor(240, 140, 0);
    case SystemColor::Red: return dark ? QColor(255, 90, 80) : QColor(224, 53, 43);
    default: break;
    }
    // A dark skin on a light desktop takes the fixed dark colours, for example (42, 42, 42) as
    // Background; the desktop's light palette would put pale paper under a dark skin. Without a
    // GUI application there is no desktop palette to ask.
    const bool useDesktop =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && KwApp_IsDesktopDark() == dark;
    const QPalette palette = useDesktop ? DesktopPalette() : QPalette();
    const auto pick = [&](QPalette::ColorRole role, QColor light, QColor darkColor) {
        return useDesktop ? palette.color(QPalette::Active, role) : (dark ? darkColor : light);
    };
    switch (which) {
    case SystemColor::Tint: return pick(QPalette::Highlight, QColor(48, 140, 198), QColor(42, 130, 218));
    case SystemColor::Background: return pick(QPalette::Base, QColor(255, 255, 255), QColor(42, 42, 42));
    case SystemColor::SecondaryBackground:
        return pick(QPalette::Window, QColor(239, 239, 239), QColor(53, 53, 53));
    case SystemColor::TertiaryBackground:
        return pick(QPalette::AlternateBase, QColor(247, 247, 247), QColor(66, 66, 66));
    case SystemColor::Label: return pick(QPalette::WindowText, QColor(0, 0, 0), QColor(255, 255, 255));
    case SystemColor::SecondaryLabel:
    case SystemColor::PlaceholderText: {
        // Hints and secondary texts are fainter than the text, yet readable (a contrast of 4.5) on the
        // window and on fields: a see-through colour is taken as it shows on the window, then made opaque.
        const QColor window = pick(QPalette::Window, QColor(241, 242, 245), QColor(38, 40, 44));
        QColor hint = which == SystemColor::PlaceholderText
                          ? pick(QPalette::PlaceholderText, QColor(96, 96, 96), QColor(150, 150, 150))
                          : pick(QPalette::WindowText, QColor(0, 0, 0), QColor(255, 255, 255));
        // A placeholder colour uses its own alpha, so an opaque one stays as it is; the label
        // colour is mixed at 0.6. With the fixed light colours, black over (241, 242, 245) keeps
        // 0.4 of the window and gives about (96, 97, 98) before the contrast step.
        const float a = which == SystemColor::PlaceholderText ? hint.alphaF() : 0.6f;
        hint = QColor::fromRgbF(hint.redF() * a + window.redF() * (1 - a),
                                hint.greenF() * a + window.greenF() * (1 - a),
                                hint.blueF() * a + window.blueF() * (1 - a));
        // A margin over 4.5: small type's thin strokes show lighter than their colour.
        for (const QColor& back : {window, pick(QPalette::Base, QColor(255, 255, 255), QColor(27, 28, 31))})
            hint = KwApp_MakeReadableColor(hint, back, 7);
        return hint;
    }
    default: return {};
    }
}

QColor AssetOr(const char* asset, SystemColor fallback)
{
    const QColor color = AssetColor(asset);
    return color.isValid() ? color : PaletteColor(fallback);
}

QColor AssetOrName(const char* asset, const char* name)
{
    // Names can lead to names: "#UI-INPUT-BACK-COLOR" without a table colour asks for
    // "#UI-PAPER-COLOR", which asks for "#UI-PAPER-1", which ends at the system Background. A new
    // entry must not close such a chain into a loop, or the lookup would never return.
    const QColor color = AssetColor(asset);
    return color.isValid() ? color : KwApp_GetColor(name, QColor());
}

QColor TintProvider()
{
    const QColor color = AssetColor("UI-TINT");
    if (color.isValid()) return color;
    // The root page's tint is read once and then cached under "#UI-TINT"; a later change of it
    // shows only after the caches are reset.
    if (QWidget* root = KwAppPageFacts::Get().rootPage()) return KwViewProps::TintColor(root);
    return PaletteColor(SystemColor::Tint);
}

// A colour name with the function that works it out. crc is the checksum of the name without
// regard to case, set by RebuildCaches. cached is empty until the colour is first asked for; an
// invalid result is kept too and not worked out again.
struct NamedColor
{
    NamedColor(const char* name, QColor (*provider)()) : name(name), provider(provider) {}

    const char* name;
    QColor (*provider)();
    uint32_t crc = 0;
    std::optional<QColor> cached;
};

// The named colours, searched in this order; every entry has a provider.
NamedColor knownUIColors13[] = {
    {"#UI-TINT", &TintProvider},
    {"#UI-BLUE-TINT", [] { return AssetOr("UI-BLUE-TINT", SystemColor::Teal); }},
    {"#UI-GREEN-TINT", [] { return AssetOr("UI-GREEN-TINT", SystemColor::Green); }},
    {"#UI-AMBER-TINT", [] { return AssetOr("UI-AMBER-TINT", SystemColor::Orange); }},
    {"#UI-PAPER-1", [] { return AssetOr("UI-PAPER-1", SystemColor::Background); }},
    {"#UI-PAPER-2", [] { return AssetOr("UI-PAPER-2", SystemColor::SecondaryBackground); }},
    {"#UI-PAPER-3", [] { return AssetOr("UI-PAPER-3", SystemColor::TertiaryBackground); }},
    {"#UI-DARKEN-COLOR",
     [] {
         // Without a table colour this is the pen colour at a fifth of its opacity: an opaque
         // black pen gives black with alpha 0.2.
         const QColor color = AssetColor("UI-DARKEN-COLOR");
         return color.isValid() ? color : KwApp_MakeColor("#UI-PEN-COLOR", 0.2f);
     }},
    {"#UI-CELL-COLOR", [] { return AssetOrName("UI-CELL-COLOR", "#UI-PAPER-2"); }},
    {"#UI-PEN-COLOR", [] { return AssetOr("UI-PEN", SystemColor::Label); }},
    {"#UI-TEXT-COLOR", [] { return AssetOr("UI-TEXT-COLOR", SystemColor::Label); }},
    {"#UI-SUB-TEXT-COLOR", [] { return AssetOr("UI-SUB-TEXT-COLOR", SystemColor::SecondaryLabel); }},
    {"#UI-HINT-TEXT-COLOR", [] { return AssetOr("UI-HINT-TEXT-COLOR", SystemColor::PlaceholderText); }},
    {"#UI-BORDER-COLOR", [] { return AssetOr("UI-BORDER-COLOR", SystemColor::PlaceholderText); }},
    {"#UI-INPUT-BACK-COLOR", [] { return AssetOrName("UI-INPUT-BACK-COLOR", "#UI-PAPER-COLOR"); }},
    {"#UI-INPUT-TEXT-COLOR", [] { return AssetOrName("UI-INPUT-TEXT-COLOR", "#UI-TEXT-COLOR"); }},
    {"#UI-INPUT-HINT-COLOR", [] { return AssetOrName("UI-INPUT-HINT-COLOR", "#UI-HINT-TEXT-COLOR"); }},
    {"#UI-ERROR-COLOR", [] { return AssetOr("UI-ERROR-COLOR", SystemColor::Red); }},
    {"#UI-WARNING-COLOR", [] { return AssetOr("UI-WARNING-COLOR", SystemColor::Orange); }},
    {"#UI-GOOD-COLOR", [] { return AssetOr("UI-GOOD-COLOR", SystemColor::Green); }},
};

// Further names for entries above, with no system colour of their own: each provider asks
// KwApp_GetColor for the other name, and so takes a table colour of that name first.
NamedColor moreKnownColors[] = {
    {"#UI-TINT-COLOR", [] { return KwApp_GetColor("#UI-TINT", QColor()); }},
    {"#UI-PAPER", [] { return KwApp_GetColor("#UI-PAPER-1", QColor()); }},
    {"#UI-PAPER-COLOR", [] { return KwApp_GetColor("#UI-PAPER-1", QColor()); }},
    {"#UI-CELL", [] { return KwApp_GetColor("#UI-CELL-COLOR", QColor()); }},
    {"#UI-CELL-PAPER", [] { return KwApp_GetColor("#UI-CELL-COLOR", QColor()); }},
    {"#UI-OVERLAY", [] { return KwApp_GetColor("#UI-DARKEN-COLOR", QColor()); }},
    {"#UI-PEN", [] { return KwApp_GetColor("#UI-PEN-COLOR", QColor()); }},
    {"#UI-TEXT", [] { return KwApp_GetColor("#UI-TEXT-COLOR", QColor()); }},
    {"#UI-TEXT-HINT-COLOR", [] { return KwApp_GetColor("#UI-PEN-COLOR", QColor()); }},
    {"#UI-TEXT-EDIT-FILL", [] { return KwApp_GetColor("#UI-INPUT-BACK-COLOR", QColor()); }},
    {"#UI-BORDER", [] { return KwApp_GetColor("#UI-BORDER-COLOR", QColor()); }},
    {"#UI-WARNING", [] { return KwApp_GetColor("#UI-WARNING-COLOR", QColor()); }},
    {"#UI-ERROR", [] { return KwApp_GetColor("#UI-ERROR-COLOR", QColor()); }},
};

NamedColor* FindNamedColor(uint32_t crc)
{
    // Names are compared by checksum only and the first match wins, so two names with the same
    // checksum would both give the earlier entry.
    for (NamedColor& entry : knownUIColors13) {
        if (entry.crc == crc) return &entry;
    }
    for (NamedColor& entry : moreKnownColors) {
        if (entry.crc == crc) return &entry;
    }
    return nullptr;
}

void RebuildCaches()
{
    for (NamedColor& entry : knownUIColors13) {
        entry.cached.reset();
        entry.crc = uint32_t(KwStrGetCrcNoCase(entry.name));
    }
    for (NamedColor& entry : moreKnownColors) {
        entry.cached.reset();
        entry.crc = uint32_t(KwStrGetCrcNoCase(entry.name));
    }
    // Cleared before any provider runs, so that the nested KwApp_MakeColor calls of a provider do
    // not wipe the caches again.
    gResetCachedColors = false;
}

// A pair of characters as a base-16 number: leading blanks and a sign allowed, reading stops at the
// first character that is not a hexadecimal digit, nothing readable gives 0.
float HexPair(const char* text)
{
    // The copy ends after two characters, so reading cannot run into the next pair. "7F" gives
    // 127, "1G" gives 1, "-5" gives -5 and "GG" gives 0.
    const char pair[3] = {text[0], text[1], 0};
    const char* p = pair;
    while (*p == ' ' || *p == '\t') p++;
    int sign = 1;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    int value = 0;
    for (; *p && std::isxdigit(static_cast<unsigned char>(*p)); p++)
        value = value * 16 +
                (std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : std::toupper(*p) - 'A' + 10);
    return float(sign * value);
}

KwSkinAppHooks* AppHooks(QWidget* root)
{
    return dynamic_cast<KwSkinAppHooks*>(root);
}

// Offers OnInitSkin once per process; false without a root page.
bool EnsureSkinIsReady()
{
    QWidget* root = KwAppPageFacts::Get().rootPage();
    // Nothing is marked as done here, so the first call with a root page still offers OnInitSkin.
    if (!root) return false;
    const int32_t depth = ++skinNesting;
    try {
        if (depth <= 1 && !skinIsReady) {
            // Set before the hook runs: OnInitSkin may itself skin views and come back here, and
            // must not be called again.
            skinIsReady = true;
            if (KwSkinAppHooks* hooks = AppHooks(root)) hooks->OnInitSkin();
        }
    } catch (...) {
        --skinNesting;
        throw;
    }
    --skinNesting;
    return true;
}

bool IsImageView(const QWidget* view)
{
    const auto* label = qobject_cast<const QLabel*>(view);
    return label && !label->pixmap().isNull();
}

bool IsTextView(const QWidget* view)
{
    return KwTexter::IsUITextView(view);
}

// The desktop portal's colour scheme: 1 prefers dark, 2 prefers light, 0 no preference or no portal.
int gDesktopColorScheme = 0;

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kPortalSettings[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";

// The number inside a portal value (variants may nest).
uint PortalNumber(QVariant value)
{
    // The number may sit in a variant within a variant; at most four wrappers are taken off. A
    // value that is still no number gives 0, which means no preference.
    for (int depth = 0;
         depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
         depth++)
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}

// Asks the desktop portal once, briefly; 0 when it does not answer.
int ReadPortalColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 0;
    QDBusInterface portal(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                          QString::fromLatin1(kPortalSettings), bus);
    if (!portal.isValid()) return 0;
    // Waits 250 ms at most, because the call blocks the thread that installs the skin.
    portal.setTimeout(250);
    const QDBusMessage reply = portal.call(QStringLiteral("Read"), QString::fromLatin1(kAppearance),
                                           QString::fromLatin1(kColorScheme));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    const uint scheme = PortalNumber(reply.arguments().first());
    return scheme <= 2 ? int(scheme) : 0;
}

// Follows the desktop: a palette change or a new colour scheme of the portal drops the caches and skins
// the open pages again.
class PaletteWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void OnPortalSettingChanged(const QString& space, const QString& key, const QDBusVariant& value)
    {
        // The portal sends this signal for its other settings too; those are dropped here.
        if (space != QLatin1String(kAppearance) || key != QLatin1String(kColorScheme)) return;
        const uint scheme = PortalNumber(QVariant::fromValue(value));
        try {
            KwSkin::SetDesktopColorScheme(scheme <= 2 ? int(scheme) : 0);
        } catch (...) {
            // An exception never leaves the slot; the next change tries again.
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange &&
            !gSettingSkinPalette) {
            // A palette that the skin did not set is the desktop's.
            gDesktopPalette = QGuiApplication::palette();
            try {
                KwSkin::OnAppearanceChanged();
            } catch (...) {
                // An exception never leaves the event filter; the next change tries again.
            }
        }
        return false;
    }
};

QPointer<PaletteWatcher> gPaletteWatcher;

} // namespace

bool KwApp_IsDesktopDark()
{
    // The portal's preference wins over the palette. Without one, a window colour with lightness
    // below 0.5 means dark: (53, 53, 53) has about 0.21, (239, 239, 239) about 0.94.
    if (gDesktopColorScheme != 0) return gDesktopColorScheme == 1;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return DesktopPalette().color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

bool KwApp_IsDarkSkinMode()
{
    return DarkOfMode(darkSkinMode, true);
}

bool KwApp_SetDarkSkinMode(KwAppDarkSkinMode mode, bool save)
{
    const KwAppDarkSkinMode old = darkSkinMode;
    // The old dark state is worked out before the mode changes, since the result tells whether the
    // look changed, not the mode. Going from -1 on a dark desktop to 1 changes nothing visible: no
    // palette is set, no page is skinned again and the result is false.
    const bool before = DarkOfMode(old, false);
    darkSkinMode = mode;
    if (save && mode != old) (void)KwAppSettingsTable::kDarkSkin.Set(mode != 0); // unsaved: this run only
    const bool changed = KwApp_IsDarkSkinMode() != before;
    if (changed) KwSkin::OnAppearanceChanged();
    return changed;
}

const KwSkinBaseColors& KwApp_GetSkinBaseColors()
{
    return gBaseColors;
}

void KwApp_InitSkinColors(const QColor& paper, const QColor& tint)
{
    // KwApp_ResetSkinColors calls back here with a grey paper, so the two end after one round
    // trip; that paper must stay valid.
    if (!paper.isValid()) {
        KwApp_ResetSkinColors();
        return;
    }
    const QColor tintColor = tint.isValid() ? tint : KwApp_MakeBrighterColor(KwApp_GetBlueTintColor(), 1.3f);
    gBaseColors = {paper, tintColor, KwApp_GetBlackColor(), KwApp_GetWhiteColor()};
    QWidget* top = KwAppPageFacts::Get().topPage();
    if (QWidget* window = top ? top->window() : nullptr) {
        KwViewProps::ApplyBackgroundColor(window, KwApp_GetWhiteColor());
        KwViewProps::SetTintColor(window, tintColor);
    }
}

void KwApp_ResetSkinColors()
{
    QWidget* root = KwAppPageFacts::Get().rootPage();
    KwApp_InitSkinColors(KwApp_MakeGrayColor(0.85f, 1), root ? KwViewProps::TintColor(root) : QColor());
}

void KwApp_DefaultSkinColor(const char* id, const QColor& color)
{
    if (id) SkinDefaultColors().insert(QString::fromUtf8(id), color);
}

QColor KwApp_GetSkinColor(const char* id, float alpha)
{
    QColor color;
    if (darkSkinMode != -1) color = AssetColor(id, DarkOfMode(darkSkinMode, true));
    if (!color.isValid()) color = AssetColor(id);
    // The table wins over the colours registered with KwApp_DefaultSkinColor, which are looked up
    // by exact name. An id found in neither, or a null one, gives the clear colour.
    if (!color.isValid() && id) color = SkinDefaultColors().value(QString::fromUtf8(id));
    if (!color.isValid()) color = KwApp_GetClearColor();
    return KeepsAlpha(alpha) ? color : KwApp_MakeColorWithAlpha(color, alpha);
}

QColor KwApp_MakeColor(const char* name, float alpha)
{
    const bool unset = alpha == float(KW_UNSET);
    const float a = KeepsAlpha(alpha) ? 1 : alpha;
    // An alpha above 1 is taken as 0 to 255: 51 gives a level of 0.2. The level makes the grey
    // that answers an unknown name, so such a name with alpha -1 or unset comes out as opaque
    // white.
    const float level = a > 1 ? a / 255 : a;
    const QColor fallback = QColor::fromRgbF(std::clamp(level, 0.0f, 1.0f), std::clamp(level, 0.0f, 1.0f),
                                             std::clamp(level, 0.0f, 1.0f), 1);
    if (gResetCachedColors) RebuildCaches();
    if (!name) name = "";

    // The named colours come before the hexadecimal forms, because "#UI-PEN" has seven characters
    // and would otherwise be read as the pairs "UI", "-P" and "EN", that is 0, 0 and 14.
    if (NamedColor* entry = FindNamedColor(uint32_t(KwStrGetCrcNoCase(name)))) {
        if (!entry->cached) entry->cached = entry->provider();
        const QColor cached = *entry->cached;
        if (unset) return cached;
        const QColor plain = KwApp_NormalizedColor(cached);
        if (!plain.isValid()) return cached;
        // The argument scales the colour's own alpha instead of replacing it: 0.5 on a colour with
        // alpha 0.2 gives 0.1.
        return QColor::fromRgbF(plain.redF(), plain.greenF(), plain.blueF(),
                                std::clamp(plain.alphaF() * a, 0.0f, 1.0f));
    }

    const size_t length = std::strlen(name);
    if (name[0] == '#' && (length == 7 || length == 9))
        return KwApp_MakeColor(HexPair(name + 1), HexPair(name + 3), HexPair(name + 5), a);
    if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && (length == 8 || length == 10))
        return KwApp_MakeColor(HexPair(name + 2), HexPair(name + 4), HexPair(name + 6),
                               length == 10 ? HexPair(name + 8) : a);
    return fallback;
}

QColor KwApp_GetColor(const char* name, const QColor& fallback)
{
    // Only a null name gives the fallback. A name found nowhere goes through KwApp_MakeColor and
    // comes out as opaque white, so a caller cannot tell it by an invalid colour.
    if (!name) return fallback;
    const QColor asset = AssetColor(name);
    if (asset.isValid()) return asset;
    return KwApp_MakeColor(name, float(KW_UNSET));
}

void KwApp_Skin(QWidget* page)
{
    EnsureSkinIsReady();
    if (!page || !KwAppPageFacts::Get().isPageUp(page)) return;
    if (QWidget* root = KwAppPageFacts::Get().rootPage()) {
        // The root page's hook runs before the page's own, so the page can override what the
        // application set.
        if (KwSkinAppHooks* hooks = AppHooks(root)) hooks->OnSkinPage(page);
    }
    if (auto* hooks = dynamic_cast<KwSkinPageHooks*>(page)) hooks->OnSkinPage();
}

bool KwApp_Skin(QWidget* view, QWidget* page)
{
    if (!EnsureSkinIsReady()) return false;
    if (!KwApp_IsViewSkinable(view)) return false;
    if (!page) page = KwAppPageFacts::Get().topPage();
    if (QWidget* root = KwAppPageFacts::Get().rootPage()) {
        if (KwSkinAppHooks* hooks = AppHooks(root)) hooks->OnSkinView(view, page);
    }
    if (auto* hooks = dynamic_cast<KwSkinPageHooks*>(page)) hooks->OnSkinView(view);
    return true;
}

bool KwApp_IsViewSkinable(const QWidget* view)
{
    if (!view) return false;
    if (qobject_cast<const QHeaderView*>(view)) return false;
    if (KwViewProps::Tag(view) < 0) return false;
    if (IsImageView(view)) {
        const bool inItemView = KwApp_GetParentTableView(view->parentWidget()) != nullptr;
        const QRectF frame = KwViewProps::Frame(view);
        // A thin strip in an item view is left alone: an image of 7 by 40 is refused, while one of
        // 12 by 12 goes on to the tag test because neither side reaches 24.
        if (inItemView &&
            ((frame.width() <= 12 && frame.height() >= 24) || (frame.height() <= 12 && frame.width() >= 24)))
            return false;
    }
    return KwApp_GetViewTag(const_cast<QWidget*>(view), QString::fromLatin1(KW_NON_SKINABLE_TAG)) == 0;
}

void KwApp_MarkViewSkinable(QWidget* view, bool skinable)
{
    // The tag says the opposite of the argument: 1 keeps the view out, and 0, the value
    // KwApp_IsViewSkinable looks for, lets it in. A header view or a negative KwViewProps tag is
    // refused either way.
    if (view) KwApp_TagView(view, QString::fromLatin1(KW_NON_SKINABLE_TAG), skinable ? 0 : 1);
}

void KwApp_SkinAs(QWidget* view, const QWidget* templateView)
{
    if (!view || !templateView) return;
    // Background and border are copied between any two views, the rest only when both are of the
    // same kind: a label styled after a line edit gets no font or text colour.
    KwViewProps::ApplyBackgroundColor(view, KwViewProps::BackgroundColor(templateView));
    KwApp_SetViewSameBorder(view, templateView);
    const auto sameKind = [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return qobject_cast<const T*>(view) && qobject_cast<const T*>(templateView);
    };
    const auto fontAndText = [&] {
        view->setFont(templateView->font());
        KwViewProps::ApplyTextColor(view, KwViewProps::TextColor(templateView));
    };
    if (sameKind(static_cast<QToolBar*>(nullptr))) {
        view->setPalette(templateView->palette());
        KwViewProps::SetTintColor(view, KwViewProps::TintColor(templateView));
    } else if (sameKind(static_cast<QLabel*>(nullptr)) || sameKind(static_cast<QAbstractButton*>(nullptr))) {
        fontAndText();
    } else if (sameKind(static_cast<QLineEdit*>(nullptr))) {
        fontAndText();
        static_cast<QLineEdit*>(view)->setFrame(static_cast<const QLineEdit*>(templateView)->hasFrame());
        const QRectF frame = KwViewProps::Frame(view);
        KwViewProps::ApplyFrame(
            view, QRectF(frame.x(), frame.y(), frame.width(), KwViewProps::Frame(templateView).height()));
    } else if (IsTextView(view) && IsTextView(templateView)) {
        fontAndText();
    }
}

void KwApp_PrepareView(QWidget* view, bool recursive, const std::function<void(QWidget*)>& block)
{
    // A tag below -99 keeps out the view and, as the walk stops here, everything under it.
    if (!view || KwViewProps::Tag(view) < -99) return;
    if (block) block(view);
    if (!recursive) return;
    // Listed after the block has run, so children that it adds are visited too. The list holds
    // plain pointers: the block must delete neither the view it is given nor any of its siblings
    // still to come.
    const QList<QWidget*> children = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The inner widgets of a control, text view, image or tool bar are not visited; the block sees
    // such a view as a whole.
    if (!children.isEmpty() && (KwViewProps::IsControl(view) || IsTextView(view) || IsImageView(view) ||
                                qobject_cast<const QToolBar*>(view)))
        return;
    for (QWidget* child : children) KwApp_PrepareView(child, true, block);
}

void KwApp_PrepareView(QWidget* view, const std::function<void(QWidget*)>& block)
{
    KwApp_PrepareView(view, true, block);
}

void KwSkin::Install()
{
    gAppAssetColorProvider = [](const char* name) { return AssetColor(name); };
    gAppSkinFontProvider = &KwSkinFonts::GetFont;
    // A second call finds the watcher and only sets the providers and the palette again. The
    // watcher is a child of the application object and gPaletteWatcher goes null with it, so a
    // later application gets its own.
    if (!gPaletteWatcher && QCoreApplication::instance()) {
        gPaletteWatcher = new PaletteWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(gPaletteWatcher);
        // Asked before ApplyPalette, so that the first palette can already follow the desktop's
        // scheme.
        gDesktopColorScheme = ReadPortalColorScheme();
        QDBusConnection::sessionBus().connect(
            QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
            QString::fromLatin1(kPortalSettings), QStringLiteral("SettingChanged"), gPaletteWatcher,
            SLOT(OnPortalSettingChanged(QString, QString, QDBusVariant)));
    }
    ApplyPalette();
}

QPalette KwSkin::MakePalette()
{
    const auto named = [](const char* name) {
        QColor color = KwApp_MakeColor(name, float(KW_UNSET));
        // Palette colours fill whole surfaces, so a see-through named colour is made opaque here.
        color.setAlpha(255);
        return color;
    };
    const QColor window = named("#UI-PAPER-2");
    const QColor base = named("#UI-PAPER-1");
    const QColor alternate = named("#UI-PAPER-3");
    const QColor text = named("#UI-TEXT-COLOR");
    const QColor tint = named("#UI-TINT-COLOR");
    // Halfway between the text and the window: readable, yet plainly not enabled.
    const auto towardWindow = [&](const QColor& color, double share) {
        // share is the part taken from the window: black text on a window of 239 gives about 100
        // at 0.42 and about 120 at 0.5.
        return QColor::fromRgbF(float(color.redF() * (1 - share) + window.redF() * share),
                                float(color.greenF() * (1 - share) + window.greenF() * share),
                                float(color.blueF() * (1 - share) + window.blueF() * share));
    };
    // The button and window colours give the bevel shades (light, mid, dark, shadow).
    QPalette palette(alternate, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, alternate);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, named("#UI-ERROR-COLOR"));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    // Secondary texts (hints, statuses) stay readable: a little more than halfway toward the text.
    palette.setColor(QPalette::PlaceholderText, towardWindow(text, 0.42));
    palette.setColor(QPalette::Highlight, tint);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, tint);
    palette.setColor(QPalette::LinkVisited, tint.darker(120));
    const QColor disabled = towardWindow(text, 0.5);
    // setColor without a group writes all groups, so the Disabled colours have to come after the
    // calls above.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, towardWindow(tint, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    // The style etches disabled texts (menu entries) with a copy in the light shade one pixel down: on
    // dark paper that copy reads as a second, lighter text. A clear shade leaves plain dimmed text.
    if (KwApp_IsColorDark(window, false))
        palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return palette;
}

void KwSkin::ApplyPalette()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    (void)DesktopPalette(); // kept before the skin's palette takes its place
    const QPalette palette = MakePalette();
    // Clears the flag on every way out, a throw included, so that later palette changes of the
    // desktop are not mistaken for the skin's. It lives until the end of the function and so
    // covers the polishing too.
    struct Setting
    {
        Setting() { gSettingSkinPalette = true; }
        ~Setting() { gSettingSkinPalette = false; }
    } setting;
    gSkinPaletteSet = true;
    QApplication::setPalette(palette);
    // Widgets dressed by a style sheet keep the palette they were polished with: polish them again.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->styleSheet().isEmpty()) continue;
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

void KwSkin::OnAppearanceChanged()
{
    // Must come before ApplyPalette, which reads its colours through KwApp_MakeColor and would get
    // those of the old appearance. It is set without a QApplication too, so that later lookups are
    // fresh.
    gResetCachedColors = true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    ApplyPalette();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        // Pages are found by their KwSkinPageHooks, the children at any depth; KwApp_Skin then
        // passes over those that are not up.
        if (dynamic_cast<KwSkinPageHooks*>(window)) KwApp_Skin(window);
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (dynamic_cast<KwSkinPageHooks*>(child)) KwApp_Skin(child);
        }
        window->update();
    }
}

void KwSkin::SetDesktopColorScheme(int scheme)
{
    if (scheme == gDesktopColorScheme) return;
    gDesktopColorScheme = scheme;
    OnAppearanceChanged();
}

void KwSkin::ResetForTesting()
{
    // The desktop palette goes back under the flag, so that the watcher does not answer with a new
    // skin palette. The watcher, the providers and the kept desktop palette stay in place.
    if (gSkinPaletteSet && gDesktopPalette && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        gSettingSkinPalette = true;
        QApplication::setPalette(*gDesktopPalette);
        gSettingSkinPalette = false;
    }
    gSkinPaletteSet = false;
    gDesktopColorScheme = 0;
    darkSkinMode = -1;
    gResetCachedColors = true;
    SkinDefaultColors().clear();
    gBaseColors = {};
    skinIsReady = false;
}

#include "KwSkin.moc"
