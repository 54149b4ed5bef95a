#pragma once

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <optional>

// The arithmetic of the colour page: its classic palette, the RGB and HSL forms of a colour, the texts
// typed into its boxes and hexadecimal field, and its random colour. Colours are three floats 0 to 1.
namespace ColorMath {

using Rgb = std::array<float, 3>;

// The 25 colours of the classic palette (0..255), row by row of the five-by-five grid.
extern const std::array<std::array<int, 3>, 25> kClassicPalette;

// Swatch i (0..24) of the classic palette at brightness v: up to 1 it darkens (c * v / 255), above 1 it
// lightens towards white (c / 255 + (v - 1), at most 1).
Rgb ClassicSwatch(int index, float brightness);

// The HSL form (hue, saturation, lightness 0..1) of a colour, each component first cut to a whole step
// of 255.
Rgb RgbToHsl(const Rgb& rgb);
// The colour of an HSL form, each channel cut to a whole step of 255.
Rgb HslToRgb(const Rgb& hsl);
// The whole steps (0..255, cut) of an HSL form's colour.
std::array<int, 3> HslToRgbBytes(const Rgb& hsl);

// A hexadecimal colour code: blanks and line breaks trimmed, one "#" removed, then a hexadecimal number
// read from the start; the length of what remains decides: 3 characters the short form (each digit
// times 17), 6 the long form. Nothing for other lengths or text without a leading digit.
std::optional<std::array<int, 3>> ParseHexColor(const QString& text);

// A text box's value: a whole number in base 10, or 16 when hex (leading blanks, a sign and in base 16
// a "0x" accepted; reading stops at the first other character; no digits read 0), clamped to 0..255,
// divided by 255.
float ParseColorBox(const QString& text, bool hex);

// A random colour of hue u1, saturation 0.65 + 0.33 u2 and brightness 0.70 + 0.28 u3 (u each 0 <= u < 1,
// drawn from 32-bit random numbers).
Rgb RandomColor(uint32_t n1, uint32_t n2, uint32_t n3);

// The text "#RRGGBB" of a colour, each component to the nearest whole step.
QString HexText(const Rgb& rgb);

} // namespace ColorMath
