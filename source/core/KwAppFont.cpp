/*
 * Builds QFont values from names, sizes and style letters, and measures text lines. A skin name is
 * answered by gAppSkinFontProvider, while any other name is set as a family on the platform's
 * general font; KwApp_MakeFont applies the style letters last in both cases. Fitting and measuring
 * both use KwTextLayoutDevice, so their results are in the same units.
 */
#include "KwAppFont.h"

#include "KwAttributedString.h"
#include "KwDefs.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr float kMaxBaseSize = 20;

QFont SystemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

float SystemFontSize()
{
    const float size = float(SystemFont().pointSizeF());
    // Qt reports -1 for a font sized in pixels, so 12 stands in.
    return size > 0 ? size : 12;
}

// A size argument that asks for the default: -1, the unset value, or no usable size at all.
bool IsDefaultSize(float size)
{
    // The negated test also catches NaN, and infinity, which passes it, is caught by isfinite.
    return size == -1 || size == float(KW_UNSET) || !(size > 0) || !std::isfinite(size);
}

bool IsSkinName(const char* name)
{
    return name && name[0] == '#';
}

QFont& ApplyStyle(QFont& font, const char* style)
{
    if (!style || !*style) return font;
    const char first = char(std::toupper(static_cast<unsigned char>(style[0])));
    if (first == 'B') {
        font.setBold(true);
        // Reading style[1] is in bounds, being at worst the terminator: "b" gives bold, "BI" bold
        // italic, "IB" italic only.
        if (std::toupper(static_cast<unsigned char>(style[1])) == 'I') font.setItalic(true);
    } else if (first == 'I') {
        font.setItalic(true);
    }
    return font;
}

QFont SkinFont(const char* name)
{
    return gAppSkinFontProvider ? gAppSkinFontProvider(name) : KwApp_DefaultSkinFont(name);
}

} // namespace

KwService<KwAppSkinFontProvider> gAppSkinFontProvider("skin fonts", "the skin of appkit (KwSkin::Install)",
                                                      &KwApp_DefaultSkinFont);

QFont KwApp_DefaultSkinFont(const char*)
{
    QFont font = SystemFont();
    // A system size of 13 stays 13 and 24 becomes 20; plain families in KwApp_MakeFont are not
    // capped.
    font.setPointSizeF(std::min(SystemFontSize(), kMaxBaseSize));
    return font;
}

QFont KwApp_GetFont(const char* name)
{
    if (!name) return SkinFont(KW_PRIMARY_FONT);
    if (IsSkinName(name)) return SkinFont(name);
    return KwApp_MakeFont(name, float(KW_UNSET), "R");
}

QFont KwApp_MakeFont(const char* name, float size, const char* style)
{
    QFont font;
    if (IsSkinName(name)) {
        font = SkinFont(name);
    } else {
        font = SystemFont();
        if (name && *name) font.setFamily(QString::fromUtf8(name));
        font.setPointSizeF(IsDefaultSize(size) ? SystemFontSize() : size);
    }
    return ApplyStyle(font, style);
}

QFont KwApp_MakeFont(const QFont& font, float size, const char* style)
{
    QFont made = font;
    if (!IsDefaultSize(size)) made.setPointSizeF(size);
    return ApplyStyle(made, style);
}

float KwApp_FitFontSize(const QFont&, float height)
{
    // Measured at a large size, where hinting does not round the metrics.
    constexpr float reference = 100;
    QFont system = SystemFont();
    system.setPointSizeF(reference);
    const float lineHeight = float(QFontMetricsF(system, KwTextLayoutDevice()).lineSpacing()) / reference;
    // If the line spacing at 100 points is 120, the ratio is 1.2 and a height of 24 gives size 20.
    return lineHeight > 0 ? height / lineHeight : height;
}

float KwApp_GetFontHeight(const QFont& font)
{
    return float(QFontMetricsF(font, KwTextLayoutDevice()).lineSpacing());
}

float KwApp_GetFontHeight()
{
    return KwApp_GetFontHeight(SystemFont());
}
