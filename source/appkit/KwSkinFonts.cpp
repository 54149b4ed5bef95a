/*
 * Makes the skin's named fonts on demand and reads or sets the fonts of views. A lookup goes
 * through FindOrAdd, which returns the stored record or builds one with MakeSkinFont from the base
 * size and the row of the name; KwApp_SetSkinFont then overwrites the font in that record. A
 * record is built from the application font as it is at that moment and is not recomputed when
 * that font or the screen changes.
 */
#include "KwSkinFonts.h"

#include "KwAppAnimation.h"
#include "KwTexter.h"
#include "KwViewAnimation.h"
#include "KwViewProps.h"
#include "KwViewState.h"
#include "core/KwDefs.h"
#include "imaging/KwSystemFonts.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

constexpr float kMaxBaseSize = 20;

// A deque because GetSkinFont hands out references: push_back leaves references to earlier records
// valid, which a vector would not. ResetForTesting ends them all.
std::deque<SkinFont>& SkinFonts()
{
    static std::deque<SkinFont> fonts;
    return fonts;
}

// Without a QGuiApplication the screen is not asked for; that case, a missing screen and a value
// of 0 or less give 96, so PointsOfPixels never divides by zero.
double LogicalDpi()
{
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96;
    return dpi > 0 ? dpi : 96;
}

QFont SystemFont()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QGuiApplication::font();
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

struct SkinFontRow
{
    const char* name;
    double factor;
    enum Face
    {
        Regular,
        Medium,
        Heavy,
        Italic,
        Mono
    } face;
};

constexpr SkinFontRow kSkinFontRows[] = {
    {"#UI-PRIMARY-FONT", 1, SkinFontRow::Medium},     {"#UI-SECONDARY-FONT", 0.9, SkinFontRow::Regular},
    {"#UI-SPECIAL-FONT", 1.3, SkinFontRow::Regular},  {"#UI-HINT-FONT", 0.8, SkinFontRow::Italic},
    {"#UI-FINEPRINT-FONT", 0.7, SkinFontRow::Italic}, {"#UI-INPUT-FONT", 0.8, SkinFontRow::Regular},
    {"#UI-BUTTON-FONT", 1.3, SkinFontRow::Regular},   {"#UI-TABLE-HEADER-FONT", 0.7, SkinFontRow::Heavy},
    {"#UI-MONO-SPACED-FONT", 0.9, SkinFontRow::Mono},
};

QFont MakeSkinFont(const char* name)
{
    // A name found in no row, or a null name, keeps factor 1 and the regular face.
    SkinFontRow row{nullptr, 1, SkinFontRow::Regular};
    for (const SkinFontRow& r : kSkinFontRows) {
        if (name && std::strcmp(name, r.name) == 0) row = r;
    }
    // An application font of 10 points at 96 dots per inch has a base of 10 x 96 / 72 = 13.33
    // pixels; factor 0.9 makes 12 pixels, set below as 12 x 72 / 96 = 9 points.
    const float size = float(KwSkinFonts::GetBaseSize() * row.factor);
    QFont font = SystemFont();
    if (row.face == SkinFontRow::Mono) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (gSystemFonts.IsInitialised() && gSystemFonts.GetFamilyIndex(QStringLiteral("Menlo")) >= 0)
            font.setFamily(QStringLiteral("Menlo"));
    }
    font.setPointSizeF(KwSkinFonts::PointsOfPixels(size));
    font.setItalic(row.face == SkinFontRow::Italic);
    if (row.face == SkinFontRow::Medium) font.setWeight(QFont::Medium);
    if (row.face == SkinFontRow::Heavy) font.setWeight(QFont::ExtraBold);
    return font;
}

SkinFont& FindOrAdd(const char* name)
{
    const bool unnamed = !name || !*name;
    for (SkinFont& record : SkinFonts()) {
        if (unnamed ? record.name.IsEmpty() : record.name == KwStr(name)) return record;
    }
    SkinFonts().push_back({unnamed ? KwStr() : KwStr(name), MakeSkinFont(name)});
    return SkinFonts().back();
}

bool IsTextEntry(const QWidget* view)
{
    return qobject_cast<const QLabel*>(view) || KwTexter::IsUITexter(view);
}

} // namespace

QFont KwSkinFonts::GetFont(const char* name)
{
    return FindOrAdd(name).font;
}

float KwSkinFonts::GetBaseSize()
{
    // A font of 18 points at 96 dots per inch is 24 pixels and is cut to 20 here.
    return std::min(GetPixelSize(SystemFont()), kMaxBaseSize);
}

float KwSkinFonts::GetPixelSize(const QFont& font)
{
    // QFont gives -1 as pixel size when the size was set in points; the conversion below serves
    // that case.
    if (font.pixelSize() > 0) return float(font.pixelSize());
    return float(font.pointSizeF() * LogicalDpi() / 72);
}

float KwSkinFonts::PointsOfPixels(float pixels)
{
    return float(pixels * 72 / LogicalDpi());
}

void KwSkinFonts::ResetForTesting()
{
    SkinFonts().clear();
}

const SkinFont& GetSkinFont(const char* name)
{
    return FindOrAdd(name);
}

void KwApp_SetSkinFont(const char* name, const QFont& font)
{
    SkinFont& record = FindOrAdd(name);
    if (record.font != font) record.font = font;
}

QFont KwApp_MakeBoldFont(const QFont* font, int weight)
{
    QFont made = font ? *font : SystemFont();
    made.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    return made;
}

bool KwApp_IsBoldFont(const QFont* font)
{
    return font && font->bold();
}

bool KwApp_IsItalicFont(const QFont* font)
{
    return font && font->italic();
}

std::optional<QFont> KwApp_GetViewFont(const QWidget* view, QColor* color)
{
    // Cleared before the early return, so a caller never keeps an older colour for a view that has
    // none.
    if (color) *color = QColor();
    if (!view || (!IsTextEntry(view) && !qobject_cast<const QAbstractButton*>(view))) return std::nullopt;
    if (color) *color = KwViewProps::TextColor(view);
    return view->font();
}

void KwApp_SetViewFont(QWidget* view, const QFont* font, const QColor& color, double duration)
{
    if (!view) return;
    if (KwIsDefaultArg(duration)) duration = 0;
    if (qobject_cast<QAbstractButton*>(view)) {
        if (font) view->setFont(*font);
        if (color.isValid()) KwViewProps::ApplyTextColor(view, color);
        return;
    }
    if (!IsTextEntry(view)) return;
    if (font) view->setFont(*font);
    if (!color.isValid() || color == KwViewProps::TextColor(view)) return;
    // While the view is hidden or already animating, the colour is set at once instead of starting
    // another animation.
    if (duration > 0 && KwApp_IsViewVisible(view) && !KwApp_DoesViewAnimate(view, nullptr))
        KwViewAnimation::Animate(
            duration, KwApp_GetTimingCurve(4), [view, color] { KwViewProps::SetTextColor(view, color); },
            nullptr);
    else
        KwViewProps::ApplyTextColor(view, color);
}
