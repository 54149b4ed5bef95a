/*
 * Does the colour arithmetic in free functions that keep no state between calls. The HSL
 * conversions and HexText pass their input through Unit first, so out-of-range floats cannot leave
 * 0..255. HslToRgb only divides the result of HslToRgbBytes, which keeps the two in step. The
 * conversions cut to whole steps while HexText rounds, so the same float can come out one step
 * apart. The two parsers treat bad text differently: ParseHexColor returns nothing, ParseColorBox
 * still returns a number.
 */
#include "ColorMath.h"

#include <QtGui/QColor>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ColorMath {

// ClassicSwatch checks its index against a literal 25, so a change of the number of rows here has
// to be made there too.
const std::array<std::array<int, 3>, 25> kClassicPalette{{
    {250, 0, 96},    {255, 14, 0},    {255, 74, 8},    {255, 110, 0},   {252, 142, 0},
    {251, 172, 2},   {255, 210, 1},   {255, 236, 4},   {245, 246, 9},   {233, 255, 9},
    {186, 254, 0},   {80, 249, 0},    {7, 234, 33},    {0, 250, 205},   {0, 174, 246},
    {0, 136, 247},   {0, 70, 234},    {9, 9, 255},     {91, 5, 218},    {196, 4, 255},
    {255, 255, 255}, {216, 216, 216}, {164, 164, 164}, {128, 128, 128}, {48, 48, 48},
}};

namespace {

// Infinity gives 0, not 1, because the finite test comes before the clamp; NaN gives 0 as well.
float Unit(float c)
{
    return std::isfinite(c) ? std::clamp(c, 0.f, 1.f) : 0.f;
}

} // namespace

Rgb ClassicSwatch(int index, float v)
{
    // An index outside the palette gives black instead of reading past the array.
    if (index < 0 || index >= 25) return {0, 0, 0};
    if (!std::isfinite(v)) v = 1;
    Rgb rgb{};
    for (int k = 0; k < 3; ++k) {
        const float c = float(kClassicPalette[size_t(index)][size_t(k)]);
        // Both branches give c / 255 at v = 1, so brightness passes 1 without a jump. For c = 96,
        // v = 0.5 gives 0.188 and v = 1.5 gives 0.376 + 0.5 = 0.876. The max keeps a negative v at
        // black.
        rgb[size_t(k)] = v <= 1 ? std::max(0.f, c * v / 255) : Unit(c / 255 + (v - 1));
    }
    return rgb;
}

Rgb RgbToHsl(const Rgb& in)
{
    const float r = std::floor(Unit(in[0]) * 255) / 255, g = std::floor(Unit(in[1]) * 255) / 255,
                b = std::floor(Unit(in[2]) * 255) / 255;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float l = (max + min) / 2;
    // Greys leave here with hue and saturation 0; further down d would be 0 and the divisions by
    // it undefined.
    if (max == min) return {0, 0, l};
    const float d = max - min;
    const float s = l > 0.5f ? d / (2 - max - min) : d / (max + min);
    float h = 0;
    // The strongest channel picks the sector, with hue counted in sixths of the circle. Adding 6
    // when g < b keeps the hue from going negative: (1, 0, 0.2) gives -0.2 + 6 = 5.8, returned as
    // 0.967.
    if (max == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    return {h / 6, s, l};
}

// A hue outside 0..1 is clamped, not wrapped. Hue 0, saturation 1, lightness 0.5 gives q = 1 and p
// = 0, so red reads q and the other two read p: 255, 0, 0.
std::array<int, 3> HslToRgbBytes(const Rgb& hsl)
{
    const float h = Unit(hsl[0]), s = Unit(hsl[1]), l = Unit(hsl[2]);
    const auto channel = [](float p, float q, float t) {
        // One correction is enough, since h is within 0..1 and is shifted by at most a third.
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.f / 6) return p + (q - p) * 6 * t;
        if (t < 1.f / 2) return q;
        if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
        return p;
    };
    float r = l, g = l, b = l;
    if (s > 0) {
        const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
        const float p = 2 * l - q;
        r = channel(p, q, h + 1.f / 3);
        g = channel(p, q, h);
        b = channel(p, q, h - 1.f / 3);
    }
    // The smallest step up guards a whole step against a float that lands just under it.
    const auto byte = [](float c) { return std::clamp(int(std::floor(Unit(c) * 255 + 1e-4f)), 0, 255); };
    return {byte(r), byte(g), byte(b)};
}

Rgb HslToRgb(const Rgb& hsl)
{
    const std::array<int, 3> bytes = HslToRgbBytes(hsl);
    return {bytes[0] / 255.f, bytes[1] / 255.f, bytes[2] / 255.f};
}

std::optional<std::array<int, 3>> ParseHexColor(const QString& text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('#'))) rest.remove(0, 1);
    if (rest.isEmpty()) return std::nullopt;
    int at = 0;
    // The prefix is skipped only when a hexadecimal digit follows it; otherwise the 0 is read as a
    // digit and reading stops at the x.
    if (rest.size() >= 3 && rest[0] == QLatin1Char('0') &&
        (rest[1] == QLatin1Char('x') || rest[1] == QLatin1Char('X')) &&
        std::isxdigit(rest[2].unicode() < 128 ? rest[2].toLatin1() : 0))
        at = 2;
    uint32_t value = 0;
    int digits = 0;
    for (; at < rest.size(); ++at) {
        const QChar c = rest[at];
        const int digit =
            c.unicode() < 128 && std::isxdigit(c.toLatin1()) ? QString(c).toInt(nullptr, 16) : -1;
        if (digit < 0) break;
        // More digits than a colour holds cannot be a colour's: the length check below refuses them.
        if (digits < 8) value = value * 16 + uint32_t(digit);
        ++digits;
    }
    // Without this, text of a fitting length but no leading digit would come out as black.
    if (digits == 0) return std::nullopt;
    // "F80" gives the digits 15, 8 and 0, and times 17 they become 255, 136 and 0.
    if (rest.size() == 3)
        return std::array<int, 3>{int((value >> 8) & 0xF) * 17, int((value >> 4) & 0xF) * 17,
                                  int(value & 0xF) * 17};
    if (rest.size() == 6)
        return std::array<int, 3>{int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF)};
    return std::nullopt;
}

float ParseColorBox(const QString& text, bool hex)
{
    // The array ends in a zero byte, which stops the loops and the prefix test at the end of the
    // text.
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    long long value = 0;
    for (; *p; ++p) {
        int digit = -1;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (hex && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (hex && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        if (digit < 0) break;
        // The cap keeps a long run of digits from overflowing, and it is far enough above 255 not
        // to change the clamped result.
        value = std::min<long long>(value * (hex ? 16 : 10) + digit, 1000000);
    }
    if (negative) value = -value;
    return float(std::clamp<long long>(value, 0, 255)) / 255;
}

// Saturation stays within 0.65 to 0.98 and brightness within 0.70 to 0.98, so a draw is not grey
// or close to black. Three zeros give hue 0 at the lowest saturation and brightness, a muted red.
Rgb RandomColor(uint32_t n1, uint32_t n2, uint32_t n3)
{
    const auto unit = [](uint32_t n) { return double(n % 2147483646u) / 2147483647.0; };
    const QColor color =
        QColor::fromHsvF(float(unit(n1)), float(0.65 + 0.33 * unit(n2)), float(0.70 + 0.28 * unit(n3)));
    return {float(color.redF()), float(color.greenF()), float(color.blueF())};
}

QString HexText(const Rgb& rgb)
{
    // Rounds to the nearest step: 0.5 is 127.5, which becomes 128 and is written as 80.
    const auto step = [](float c) { return int(std::lround(Unit(c) * 255)); };
    return QStringLiteral("#%1%2%3")
        .arg(step(rgb[0]), 2, 16, QLatin1Char('0'))
        .arg(step(rgb[1]), 2, 16, QLatin1Char('0'))
        .arg(step(rgb[2]), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace ColorMath
