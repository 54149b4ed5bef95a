#pragma once

#include <QtGui/QColor>
#include <QtGui/QPalette>

#include <cstdint>
#include <functional>

class QWidget;

// The skin: light or dark, the named colours of the interface, the skin colour ids with registered
// defaults, and the skin hooks through which pages and views are dressed.
//
// Colour names: "#UI-" names of the skin ("#UI-TINT-COLOR", "#UI-PAPER-2" ...; letter case ignored),
// hexadecimal colours ("#RRGGBB", "0xRRGGBB", "0xRRGGBBAA"), the colours of the skin's colour table
// (KwSkinColorTable, in place of an asset catalogue: "UI-TINT", "UI-PAPER-1" ..., each with a light and
// a dark variant) and skin colour ids ("SKIN_COLOR_TINT"). A "#UI-" name takes the table's colour of the
// same name without "#" where the table has one, else a system colour: the desktop palette's role
// (window, base, text, placeholder text, highlight) while the palette's lightness matches the skin's,
// else a fixed light or dark colour. Resolved names are cached until the appearance changes.
//
// The skin follows the desktop (the portal's colour scheme where it states one, else the palette's window
// lightness) unless the mode fixes it; a change of either while running drops the caches and skins the
// open pages again. Main thread only.

// -1 follow the desktop; 0 light; 1 dark; 2 or more: the setting KwAppSettingsTable::kDarkSkin (missing: 1),
// where any value but 0 means dark.
using KwAppDarkSkinMode = int32_t;
extern KwAppDarkSkinMode darkSkinMode;
// Set when the named colours must be resolved again (the appearance changed).
extern bool gResetCachedColors;

// Sets the mode, saving the setting when asked and the mode changed (0 for mode 0, else 1); true when
// the effective dark state changed, in which case the caches are dropped and the open pages skinned.
bool KwApp_SetDarkSkinMode(KwAppDarkSkinMode mode, bool save);
bool KwApp_IsDarkSkinMode();
// Whether the desktop is dark: the portal's colour scheme where it states one, else the palette.
bool KwApp_IsDesktopDark();

// The skin's base colours.
struct KwSkinBaseColors
{
    QColor paper; // invalid until KwApp_InitSkinColors first runs
    QColor tint;
    QColor black;
    QColor white;
};
const KwSkinBaseColors& KwApp_GetSkinBaseColors();
// The base colours become white, black, the paper and the tint (no tint: the blue tint made brighter by
// 1.3); the top page's window gets a white background and the tint. No paper: KwApp_ResetSkinColors.
void KwApp_InitSkinColors(const QColor& paper, const QColor& tint);
// The paper an opaque grey of 0.85, the tint the root page's.
void KwApp_ResetSkinColors();

// Registers the colour of a skin colour id, replacing an earlier one.
void KwApp_DefaultSkinColor(const char* id, const QColor& color);
// The table's colour of the id (for the fixed appearance when the mode fixes one), else the registered
// colour, else the clear colour; alpha replaced unless -1 or the unset value.
QColor KwApp_GetSkinColor(const char* id, float alpha);

// The colour of a name (see above) at the alpha; never invalid: a name that is neither known nor
// hexadecimal gives an opaque grey of the alpha's level (white for the unset alpha).
QColor KwApp_MakeColor(const char* name, float alpha);
// The table's colour named exactly so, else KwApp_MakeColor with the unset alpha; a null name gives the
// fallback.
QColor KwApp_GetColor(const char* name, const QColor& fallback);

// The skin hooks of a page: a page class implements them to dress itself and its views.
class KwSkinPageHooks
{
public:
    virtual ~KwSkinPageHooks() = default;
    virtual void OnSkinPage() {}
    virtual void OnSkinView(QWidget* view) {}
};

// The skin hooks of the application, served by the root page: offered once per process the first time
// a page or view is skinned while the root page exists (OnInitSkin), then for every page and view.
class KwSkinAppHooks
{
public:
    virtual ~KwSkinAppHooks() = default;
    virtual void OnInitSkin() {}
    virtual void OnSkinPage(QWidget* page) {}
    virtual void OnSkinView(QWidget* view, QWidget* page) {}
};

// Skins a page that is up: the application's hook, then the page's own.
void KwApp_Skin(QWidget* page);
// Skins a skinable view for a page (null: the top page); false when the view is not skinable or there is
// no root page.
bool KwApp_Skin(QWidget* view, QWidget* page);
// False for table headers, views tagged negative, thin separator images inside item views (at most 12
// points one way and at least 24 the other), and views marked not skinable.
bool KwApp_IsViewSkinable(const QWidget* view);
void KwApp_MarkViewSkinable(QWidget* view, bool skinable);
// The view takes the template's background and, for two views of the same kind (labels, buttons, text
// fields, text views, tool bars), its font and text colour; a text field also its frame and height.
void KwApp_SkinAs(QWidget* view, const QWidget* templateView);
// Calls the block with the view and, when recursive, with the views inside it, not descending into
// controls, text entries, images and bars that hold views; a view tagged below -99 is skipped with the
// views inside it.
void KwApp_PrepareView(QWidget* view, bool recursive, const std::function<void(QWidget*)>& block);
void KwApp_PrepareView(QWidget* view, const std::function<void(QWidget*)>& block);

// The tag that keeps a view out of skinning.
inline constexpr char KW_NON_SKINABLE_TAG[] = "<NON-SKINABLE>";

class KwSkin
{
public:
    // Installs the skin's colour and font lookups into the core's hooks and follows the desktop's
    // palette; called by the framework's install (KwAppKit_Install) on the main thread.
    static void Install();
    // The appearance changed: drops the named-colour caches, sets the skin's palette on the application
    // and skins the open pages again.
    static void OnAppearanceChanged();
    // The palette of the current appearance, made of the named colours: window "#UI-PAPER-2", base
    // "#UI-PAPER-1", buttons and alternate rows "#UI-PAPER-3", text "#UI-TEXT-COLOR", highlight and links
    // "#UI-TINT-COLOR"; placeholders 42 % and disabled text 50 % of the way from the text to the window.
    static QPalette MakePalette();
    // Sets MakePalette() on the application, so that every widget takes its colours from the skin.
    static void ApplyPalette();
    // The desktop portal's colour scheme ("org.freedesktop.appearance" "color-scheme": 1 dark, 2 light,
    // 0 no preference), which decides over the palette while it states one; read at Install and
    // followed while running.
    static void SetDesktopColorScheme(int scheme);
    // Forgets the mode, the registered colours, the base colours and the offered hooks (tests).
    static void ResetForTesting();
};
