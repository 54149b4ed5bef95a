#pragma once

#include "core/KwStr.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>

class QWidget;

// The named fonts of the skin ("#UI-PRIMARY-FONT", "#UI-HINT-FONT" ...), each made on first use from the
// user's text size and kept for the life of the process unless the shell replaces it:
//
//   "#UI-PRIMARY-FONT"      base        system font, medium weight
//   "#UI-SECONDARY-FONT"    base x 0.9  system font
//   "#UI-SPECIAL-FONT"      base x 1.3  system font
//   "#UI-HINT-FONT"         base x 0.8  italic system font
//   "#UI-FINEPRINT-FONT"    base x 0.7  italic system font
//   "#UI-INPUT-FONT"        base x 0.8  system font
//   "#UI-BUTTON-FONT"       base x 1.3  system font
//   "#UI-TABLE-HEADER-FONT" base x 0.7  system font, heavy weight
//   "#UI-MONO-SPACED-FONT"  base x 0.9  "Menlo" (the desktop's fixed-pitch font where it has none)
//   any other name          base        system font
//
// Names are compared exactly (letter case included). Sizes are in points, and a point of the interface
// is a device-independent pixel: the base is the application font's size in device-independent pixels
// (its point size x the screen's logical dots per inch / 72), at most 20; a skin font of size s is set
// at the point size that shows s device-independent pixels. Main thread only.

// One named skin font.
struct SkinFont
{
    KwStr name; // empty for a nil or empty name
    QFont font;
};

class KwSkinFonts
{
public:
    // The font of a skin name (made on first use); installed as the core's skin font provider.
    static QFont GetFont(const char* name);
    // The base size in device-independent pixels.
    static float GetBaseSize();
    // The size of a font in device-independent pixels.
    static float GetPixelSize(const QFont& font);
    // A font's point size for a size in device-independent pixels.
    static float PointsOfPixels(float pixels);
    // Forgets every skin font (tests).
    static void ResetForTesting();
};

// The record of a name: the first of that name (a nil or empty name matches a record without a name),
// appended with the table's font when there is none.
const SkinFont& GetSkinFont(const char* name);
// Replaces the font of a skin name (the record is made when missing).
void KwApp_SetSkinFont(const char* name, const QFont& font);

// The font (null: the system font at the system size) at the weight (QFont::Bold for bold).
QFont KwApp_MakeBoldFont(const QFont* font, int weight);
bool KwApp_IsBoldFont(const QFont* font);
bool KwApp_IsItalicFont(const QFont* font);

// The font and text colour of a label, text field, text view or button; none (and an invalid colour)
// for other views.
std::optional<QFont> KwApp_GetViewFont(const QWidget* view, QColor* color);
// Sets the font and text colour of a label, text field or text view (the colour animated over the
// duration while the view is visible and not animating already) or of a button (never animated); each
// only when given. -1 and the unset value as duration mean 0. Other views: nothing.
void KwApp_SetViewFont(QWidget* view, const QFont* font, const QColor& color, double duration);
