#pragma once

#include "KwService.h"

#include <QtGui/QColor>

#include <cstdint>

// Colour functions of the application framework. Colours are QColor values held in the RGB model; an
// invalid QColor (QColor()) stands for "no colour" and is answered where a function says so. Every
// interface colour is made or derived here; the named colours of the skin are built on these functions.
//
// Number rules shared by the family:
// - Component scale: a set of components is read on the 0..255 scale (divided by 255) when any of them
//   exceeds a threshold, else on the 0..1 scale: 1.2 for red, green and blue, 1 for hue, saturation and
//   brightness.
// - Alpha scale: an alpha above 1 is divided by 255; an alpha of 1 or less is used as it is.
// - Negative alpha of the component makers: the components are multiplied by -alpha and the colour is
//   opaque.
// - Luma: (299 red + 587 green + 114 blue) / 1000 from components 0..1.
// A QColor holds its components from 0 to 1 (16 bits each), so every result is clamped to that range;
// not-a-number counts as 0.
//
// The makers answer new colours; the Get...Color getters answer one shared colour each, made on first use.
// Colours are values, so the functions may be called from any thread.

// The framework's own "no alpha given" values: -1 and the unset value keep a colour's own alpha where a
// function says so.
inline constexpr float KW_COLOR_KEEP_ALPHA = -1.0f;

// Makers.

// Red, green, blue with the component scale (threshold 1.2); alpha 0 or more with the alpha scale, a
// negative alpha multiplies the components by -alpha and gives an opaque colour.
QColor KwApp_MakeColor(float red, float green, float blue, float alpha);
// Black; alpha 0 or more with the alpha scale, negative: opaque.
QColor KwApp_MakeBlackColor(float alpha);
// White with the alpha (alpha scale); a negative alpha gives an opaque grey of level -alpha.
QColor KwApp_MakeWhiteColor(float alpha);
// Grey of the level with the alpha, each divided by 255 when above 1.
QColor KwApp_MakeGrayColor(float level, float alpha);
// Hue, saturation and brightness with the component scale (threshold 1); alpha with the alpha scale.
QColor KwApp_MakeHSBColor(float hue, float saturation, float brightness, float alpha);
// The colour's hue with saturation and brightness times 0.8 and alpha times factor (each clamped).
QColor KwApp_MakeTonedColor(const QColor& color, float factor);
// Pure red toned by the factor.
QColor KwApp_MakeRedTintColor(float factor);
// The blue tint (48, 132, 251 of 255); alpha 0 or more with the alpha scale, negative: the tint's
// components times -alpha, opaque.
QColor KwApp_MakeBlueTintColor(float alpha);
// Red, green and blue uniformly random from 0 to 1. With d = |x| (divided by 255 when above 1), the
// alpha lies from 1 - d to 1 for x of 0 or more, from 0 to d for a negative x: 0 gives an opaque colour.
QColor KwApp_MakeRandomColor(float x);

// Shared colours, made on first use.
const QColor& KwApp_GetClearColor(); // red, green, blue and alpha 0
const QColor& KwApp_GetBlackColor();
const QColor& KwApp_GetWhiteColor();
const QColor& KwApp_GetGrayColor();      // level 0.5, opaque
const QColor& KwApp_GetRedTintColor();   // KwApp_MakeRedTintColor(1)
const QColor& KwApp_GetGreenTintColor(); // the application's colour "UI-GREEN-TINT", else green toned by 1
const QColor& KwApp_GetBlueTintColor();  // the blue tint, opaque
const QColor& KwApp_GetAmberTintColor(); // 157, 126, 67 of 255 toned by 1

// The platform has one colour type; the drawing forms of the makers and getters are the same colours.
inline QColor KwApp_MakeCGColor(float red, float green, float blue, float alpha)
{
    return KwApp_MakeColor(red, green, blue, alpha);
}
inline const QColor& KwApp_GetClearCGColor()
{
    return KwApp_GetClearColor();
}
inline const QColor& KwApp_GetBlackCGColor()
{
    return KwApp_GetBlackColor();
}
inline const QColor& KwApp_GetWhiteCGColor()
{
    return KwApp_GetWhiteColor();
}

// Alpha.

// The colour with its alpha replaced (alpha scale); -1 and the unset value keep the colour's own alpha.
// No colour gives no colour.
QColor KwApp_MakeColorWithAlpha(const QColor& color, float alpha);
// Replaces the variable's colour by KwApp_MakeColorWithAlpha of it.
void KwApp_SetColorAlpha(QColor& color, float alpha);
// The same red, green and blue with the alpha times the factor.
QColor KwApp_MakeColorWithScaledAlpha(const QColor& color, float factor);
// The same red, green and blue with the alpha divided by amount when amount is above 1, else lowered by
// amount.
QColor KwApp_MakeTransparenterColor(const QColor& color, float amount);

// Readers.

// The colour reduced to one plain colour for reading. QColor values are always plain, so this is the
// colour itself (no colour for no colour).
QColor KwApp_NormalizedColor(const QColor& color);
// Red, green, blue and alpha from 0 to 1; each output may be null. No colour gives 0, 0, 0, 1.
void KwApp_GetColorRGB(const QColor& color, float* red, float* green, float* blue, float* alpha);
// The same four values times 255, the fraction dropped.
void KwApp_GetColorRGB(const QColor& color, int32_t* red, int32_t* green, int32_t* blue, int32_t* alpha);
// Hue, saturation, brightness and alpha from 0 to 1 (hue 0 for greys); no colour gives 0, 0, 0, 1.
void KwApp_GetColorHSB(const QColor& color, float* hue, float* saturation, float* brightness, float* alpha);
// The colour's alpha; 0 for no colour.
float KwApp_GetColorAlpha(const QColor& color);
// Red, green and blue bytes of hue, saturation and lightness (each 0..1) by the hue-saturation-lightness
// rule; each output may be null.
void KwApp_HSBToRGB(float hue, float saturation, float lightness, uint8_t* red, uint8_t* green,
                    uint8_t* blue);

// Comparison.

// True when both are no colour, false when only one is, else whether their components are equal.
bool KwApp_AreColorsEqual(const QColor& a, const QColor& b);
// 0 when both are no colour, 1 when only one is, else the mean of the absolute differences of red,
// green, blue and alpha.
float KwApp_CompareColors(const QColor& a, const QColor& b);
// True when the luma, times the alpha when useAlpha, is 0.235 or less.
bool KwApp_IsColorDark(const QColor& color, bool useAlpha);

// Derived colours: hue, saturation and alpha stay those of the colour unless said otherwise; no colour
// gives no colour.

// Factor 1 or more: brightness becomes factor x (brightness + 0.02); a smaller factor adds its absolute
// value.
QColor KwApp_MakeBrighterColor(const QColor& color, float factor);
// Factor 1 or more: brightness divided by the factor; a smaller factor subtracts its absolute value.
QColor KwApp_MakeDarkerColor(const QColor& color, float factor);
// Each of red, green, blue and alpha: weight x first + (1 - weight) x second. With flatten, the second is
// first laid over the first by its alpha and both count as opaque. No colour counts as transparent black.
QColor KwApp_MakeMediumColor(const QColor& first, const QColor& second, float weight, bool flatten);
// The tone's hue, the mean of the two saturations and of the two brightnesses, the colour's alpha. No
// tone means an opaque grey of level 0.5.
QColor KwApp_MakeMonochromeColor(const QColor& color, const QColor& tone = QColor());
// Opaque black for a colour of luma 0.5 or more, else opaque white; unless alpha is -1 or the unset value
// the alpha is then replaced as by KwApp_MakeColorWithAlpha.
QColor KwApp_MakeContrastColor(const QColor& color, float alpha = KW_COLOR_KEEP_ALPHA);

// The contrast ratio of two opaque colours by their relative luminance (sRGB made linear): 1 (none) to
// 21 (black on white). Alpha is ignored.
double KwApp_ContrastRatio(const QColor& a, const QColor& b);
// The colour, made darker over a light background or lighter over a dark one (its hue kept), just as far
// as text in it needs to stand out from the background by the ratio (4.5 for body text); the colour
// itself when it already does. Its alpha is kept.
QColor KwApp_MakeReadableColor(const QColor& color, const QColor& background, double ratio = 4.5);

// The application's colour asset of that name ("UI-Canvas-Toolbar-Paper"), else the fallback.
QColor KwApp_GetAssetColorOr(const char* name, const QColor& fallback);

// Colours of the application's own colour assets by name ("UI-GREEN-TINT"); an invalid colour when the
// application has none of that name. The default knows no names; the application framework installs its
// lookup at start-up, before any interface colour is asked for.
using KwAppAssetColorProvider = QColor (*)(const char* name);
extern KwService<KwAppAssetColorProvider> gAppAssetColorProvider;
