#pragma once

#include "core/KwGeometry.h"
#include "core/KwRichStr.h"
#include "core/KwStr.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdint>

// Icons by name, as the framework makes them (installed as the core's gAppIconProvider by KwAppKit_Install;
// callers use KwApp_GetIcon and KwApp_GetStaticIcon of core/KwAppIcon.h):
// - "#" + a lower-case letter: a symbol of the desktop's icon theme, with the suffixes
//   ".fill-background" (drawn on a white disc), ".thin" and ".bold" (weights the theme's icons do not
//   have); sizes both between 0 and 5 are factors of the symbol's own size, larger sizes keep its own
//   size. A name the theme lacks is read from the resources without its "#".
// - "#" + an upper-case letter: a row of the icon alias table ("#ERROR" is the glyph of "#NO-WAY-SIGN",
//   "#NONE" no icon); a name the table lacks draws its own text without the "#".
// - "#" + anything else: its row of the table ("#!!"), else that glyph drawn as text.
// - any other name: a picture of the resources, fitted to the size when both sides are above 0.
// Glyphs are drawn as text at the size (their own size for 0 by 0) at the screen scale.
QImage KwApp_FrameworkIcon(const KwStr& name, KwGSize size, uint32_t flags);

// The glyph text an upper-case "#" name stands for; false for a name that means no icon ("#NONE").
bool KwApp_ResolveIconAlias(const QString& name, QString* glyph);
// The own size, in points, of the icon theme's symbols.
inline constexpr float KW_SYMBOL_SIZE = 24;

// A copy of the image recoloured by the colour (its alpha replaced by alpha unless that is -1 or the
// unset value); without a colour, the image as a template image. The image itself when no copy can be
// made.
QImage KwApp_TintUIImage(const QImage& image, const QColor& color, float alpha);
// The rich text drawn as an icon of the size at the screen scale with the margin.
QImage KwApp_MakeTextUIIcon(const KwRichStr& text, KwGSize size, KwGSize margin);
QImage KwApp_MakeTextUIIcon(const KwRichStr& text, float height, float inset);
