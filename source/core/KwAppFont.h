#pragma once

#include "KwService.h"

#include <QtGui/QFont>

// Fonts of the application framework. Fonts are QFont values; sizes are point sizes. They need the
// process's QGuiApplication.
//
// A font name that begins with "#" names a font of the skin ("#UI-PRIMARY-FONT", "#UI-HINT-FONT", ...);
// any other name is a font family. Style letters choose the face: a first letter "B" (any case) makes the
// font bold, and a second letter "I" then also italic; a first letter "I" makes it italic; any other text
// ("R" is the usual one) or none leaves the face as it is.

inline constexpr char KW_PRIMARY_FONT[] = "#UI-PRIMARY-FONT";

// The fonts of the skin by name. The default, KwApp_DefaultSkinFont, gives every name the system font at
// the base size; the application framework installs the skin's own list at start-up.
using KwAppSkinFontProvider = QFont (*)(const char* name);
extern KwService<KwAppSkinFontProvider> gAppSkinFontProvider;
// The system font at the base size: the size of the system font, at most 20 points.
QFont KwApp_DefaultSkinFont(const char* name);

// The font of a name: null means "#UI-PRIMARY-FONT"; a skin name gives the skin font; any other name
// gives that family at the system font size.
QFont KwApp_GetFont(const char* name);
// A font by name at a size with style letters. A size of -1, the unset value (or any size that is not
// above 0) means the system font size; a skin name gives the skin font at its own size (the size is not
// used); another name gives that family at the size; no name gives the system font at the size.
QFont KwApp_MakeFont(const char* name, float size, const char* style);
// The font at a size with style letters; -1 or the unset value keep the font's own point size.
QFont KwApp_MakeFont(const QFont& font, float size, const char* style);

// The point size at which a line of the system font is height high: height divided by the line height
// of the system font at 1 point. The font is not consulted.
float KwApp_FitFontSize(const QFont& font, float height);
// The height in points of one line of text in the font (laid out for KwTextLayoutDevice: a point of font
// size is one unit).
float KwApp_GetFontHeight(const QFont& font);
// The same for the font of body text (the system font).
float KwApp_GetFontHeight();
