/*
 * Makes, reads, compares and derives colours as plain QColor values. Numbers from callers are
 * first brought to the 0..1 scale, and Rgb and Hsb then clamp whatever the arithmetic gave.
 * Derived colours are taken apart into float components, changed and put together again. The
 * shared colours are static locals, each built on its first request and constant from then on.
 */
#include "KwAppColor.h"

#include "KwDefs.h"
#include "KwRandom.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp01(float value)
{
    // Testing value <= 0 instead would let not-a-number through, and the next line would turn it
    // into 1.
    if (!(value > 0)) return 0; // not-a-number included
    return value < 1 ? value : 1;
}

// The alpha scale: above 1 it is a value of 0..255.
float AlphaScale(float alpha)
{
    return alpha > 1 ? alpha / 255 : alpha;
}

// The match is exact: another negative alpha, such as -0.5, is not a request to keep and ends up
// clamped to 0.
bool KeepsAlpha(float alpha)
{
    return alpha == KW_COLOR_KEEP_ALPHA || alpha == float(KW_UNSET);
}

QColor Rgb(float red, float green, float blue, float alpha)
{
    return QColor::fromRgbF(Clamp01(red), Clamp01(green), Clamp01(blue), Clamp01(alpha));
}

QColor Hsb(float hue, float saturation, float brightness, float alpha)
{
    // Hue wraps where the other components clamp: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    hue = std::isfinite(hue) ? hue - std::floor(hue) : 0; // the hue circle: 1 is 0 again
    return QColor::fromHsvF(hue, Clamp01(saturation), Clamp01(brightness), Clamp01(alpha)).toRgb();
}

// The defaults are opaque black, which is what the readers answer for no colour;
// KwApp_MakeMediumColor passes a transparent fallback instead.
struct Rgba
{
    float red = 0, green = 0, blue = 0, alpha = 1;
};

// The components of a colour; the given fallback for no colour.
Rgba Components(const QColor& color, Rgba fallback = {})
{
    if (!color.isValid()) return fallback;
    Rgba c;
    color.getRgbF(&c.red, &c.green, &c.blue, &c.alpha);
    return c;
}

struct Hsba
{
    float hue = 0, saturation = 0, brightness = 0, alpha = 1;
};

Hsba HsbComponents(const QColor& color)
{
    if (!color.isValid()) return {};
    Hsba c;
    color.getHsvF(&c.hue, &c.saturation, &c.brightness, &c.alpha);
    // Qt reports the hue of a grey as -1, which KwApp_GetColorHSB would otherwise hand to its
    // callers.
    if (c.hue < 0) c.hue = 0; // greys have no hue
    return c;
}

// One random value from 0 to 1 from one draw of the generator.
float RandomUnit()
{
    // The remainder is at most 2147483645, so the quotient is below 1 as a double, but narrowing
    // to float can round the highest values to exactly 1.
    return float(double(KwRandom() % 2147483646u) / 2147483647.0);
}

constexpr float kToneFactor = 0.8f;

} // namespace

KwService<KwAppAssetColorProvider> gAppAssetColorProvider("named colours",
                                                          "the skin of appkit (KwSkin::Install)",
                                                          [](const char*) { return QColor(); });

QColor KwApp_MakeColor(float red, float green, float blue, float alpha)
{
    // One large component puts all three on the 255 scale: (255, 1, 0) reads as 1, 1/255, 0.
    // Values just over 1, such as 1.1, are clamped to 1 instead of being divided.
    if (red > 1.2f || green > 1.2f || blue > 1.2f) {
        red /= 255;
        green /= 255;
        blue /= 255;
    }
    // Must follow the scaling, or a dimmed component could drop below the threshold and be read on
    // the wrong scale. Example: (1, 0.5, 0) with alpha -0.5 gives an opaque (0.5, 0.25, 0).
    if (alpha < 0) {
        red *= -alpha;
        green *= -alpha;
        blue *= -alpha;
        alpha = 1;
    }
    return Rgb(red, green, blue, AlphaScale(alpha));
}

QColor KwApp_MakeBlackColor(float alpha)
{
    return Rgb(0, 0, 0, alpha < 0 ? 1 : AlphaScale(alpha));
}

QColor KwApp_MakeWhiteColor(float alpha)
{
    if (alpha < 0) return Rgb(-alpha, -alpha, -alpha, 1);
    return Rgb(1, 1, 1, AlphaScale(alpha));
}

// Level and alpha choose their scales separately, so (128, 1) is an opaque grey of about 0.502.
QColor KwApp_MakeGrayColor(float level, float alpha)
{
    if (level > 1) level /= 255;
    return Rgb(level, level, level, AlphaScale(alpha));
}

QColor KwApp_MakeHSBColor(float hue, float saturation, float brightness, float alpha)
{
    if (hue > 1 || saturation > 1 || brightness > 1) {
        hue /= 255;
        saturation /= 255;
        brightness /= 255;
    }
    return Hsb(hue, saturation, brightness, AlphaScale(alpha));
}

QColor KwApp_MakeTonedColor(const QColor& color, float factor)
{
    const Hsba c = HsbComponents(KwApp_NormalizedColor(color));
    return Hsb(c.hue, c.saturation * kToneFactor, c.brightness * kToneFactor, factor * c.alpha);
}

QColor KwApp_MakeRedTintColor(float factor)
{
    return KwApp_MakeTonedColor(Rgb(1, 0, 0, 1), factor);
}

QColor KwApp_MakeBlueTintColor(float alpha)
{
    constexpr float red = 48 / 255.0f, green = 132 / 255.0f, blue = 251 / 255.0f;
    if (alpha < 0) return Rgb(red * -alpha, green * -alpha, blue * -alpha, 1);
    return Rgb(red, green, blue, AlphaScale(alpha));
}

QColor KwApp_MakeRandomColor(float x)
{
    // The draws run in the order red, green, blue, then alpha below. Each call takes four, even
    // when x is 0, so the generator advances equally whatever x is.
    const float red = RandomUnit(), green = RandomUnit(), blue = RandomUnit();
    float span = std::fabs(x);
    if (span > 1) span /= 255;
    // For x = 51 the span is 0.2 and the alpha falls between 0.8 and 1; for x = -51 it falls
    // between 0 and 0.2.
    const float alpha = x >= 0 ? 1 - span + RandomUnit() * span : RandomUnit() * span;
    return Rgb(red, green, blue, alpha);
}

const QColor& KwApp_GetClearColor()
{
    static const QColor color = Rgb(0, 0, 0, 0);
    return color;
}

const QColor& KwApp_GetBlackColor()
{
    static const QColor color = Rgb(0, 0, 0, 1);
    return color;
}

const QColor& KwApp_GetWhiteColor()
{
    static const QColor color = Rgb(1, 1, 1, 1);
    return color;
}

const QColor& KwApp_GetGrayColor()
{
    static const QColor color = Rgb(0.5f, 0.5f, 0.5f, 1);
    return color;
}

const QColor& KwApp_GetRedTintColor()
{
    static const QColor color = KwApp_MakeRedTintColor(1);
    return color;
}

const QColor& KwApp_GetGreenTintColor()
{
    // The provider is asked once and the outcome kept, the toned green included, so a lookup
    // installed after the first request has no effect here.
    static const QColor color = [] {
        const QColor asset = gAppAssetColorProvider ? gAppAssetColorProvider("UI-GREEN-TINT") : QColor();
        return asset.isValid() ? asset.toRgb() : KwApp_MakeTonedColor(Rgb(0, 1, 0, 1), 1);
    }();
    return color;
}

const QColor& KwApp_GetBlueTintColor()
{
    static const QColor color = KwApp_MakeBlueTintColor(1);
    return color;
}

const QColor& KwApp_GetAmberTintColor()
{
    static const QColor color = KwApp_MakeTonedColor(KwApp_MakeColor(157, 126, 67, 1), 1);
    return color;
}

QColor KwApp_MakeColorWithAlpha(const QColor& color, float alpha)
{
    if (!color.isValid()) return QColor();
    // Has to come before AlphaScale and the clamp, which would turn -1 into a fully transparent
    // alpha.
    if (KeepsAlpha(alpha)) return color.toRgb();
    const Rgba c = Components(color);
    return Rgb(c.red, c.green, c.blue, AlphaScale(alpha));
}

void KwApp_SetColorAlpha(QColor& color, float alpha)
{
    color = KwApp_MakeColorWithAlpha(color, alpha);
}

QColor KwApp_MakeColorWithScaledAlpha(const QColor& color, float factor)
{
    if (!color.isValid()) return QColor();
    const Rgba c = Components(color);
    return Rgb(c.red, c.green, c.blue, c.alpha * factor);
}

QColor KwApp_MakeTransparenterColor(const QColor& color, float amount)
{
    if (!color.isValid()) return QColor();
    const Rgba c = Components(color);
    // An amount of 2 halves the alpha, while 0.25 takes 0.25 off it. Exactly 1 still subtracts and
    // so leaves nothing; results below 0 are clamped.
    return Rgb(c.red, c.green, c.blue, amount > 1 ? c.alpha / amount : c.alpha - amount);
}

QColor KwApp_NormalizedColor(const QColor& color)
{
    return color.isValid() ? color.toRgb() : QColor();
}

void KwApp_GetColorRGB(const QColor& color, float* red, float* green, float* blue, float* alpha)
{
    const Rgba c = Components(KwApp_NormalizedColor(color));
    if (red) *red = c.red;
    if (green) *green = c.green;
    if (blue) *blue = c.blue;
    if (alpha) *alpha = c.alpha;
}

void KwApp_GetColorRGB(const QColor& color, int32_t* red, int32_t* green, int32_t* blue, int32_t* alpha)
{
    const Rgba c = Components(KwApp_NormalizedColor(color));
    // Components are stored in 16 bits: a value made from n/255 reads back a hair below it, so allow
    // that much before the fraction is dropped.
    const auto byte = [](float value) { return int32_t(double(value) * 255 + 1e-4); };
    if (red) *red = byte(c.red);
    if (green) *green = byte(c.green);
    if (blue) *blue = byte(c.blue);
    if (alpha) *alpha = byte(c.alpha);
}

void KwApp_GetColorHSB(const QColor& color, float* hue, float* saturation, float* brightness, float* alpha)
{
    const Hsba c = HsbComponents(KwApp_NormalizedColor(color));
    if (hue) *hue = c.hue;
    if (saturation) *saturation = c.saturation;
    if (brightness) *brightness = c.brightness;
    if (alpha) *alpha = c.alpha;
}

float KwApp_GetColorAlpha(const QColor& color)
{
    return color.isValid() ? Components(color).alpha : 0;
}

// The third value is lightness, not the brightness of KwApp_MakeHSBColor: 1 gives white for any
// hue, and 0.5 the purest colour. Hue 0, saturation 1, lightness 0.5 gives q = 1 and p = 0, hence
// 255, 0, 0.
void KwApp_HSBToRGB(float hue, float saturation, float lightness, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    const double h = hue, s = saturation, l = lightness;
    double r = l, g = l, b = l;
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        const auto channel = [p, q](double t) {
            // A single wrap is enough only because hue lies in 0..1 and is shifted by at most a
            // third.
            if (t < 0) t += 1;
            if (t > 1) t -= 1;
            if (t < 1.0 / 6) return p + (q - p) * 6 * t;
            if (t < 1.0 / 2) return q;
            if (t < 2.0 / 3) return p + (q - p) * (4 - 6 * t);
            return p;
        };
        r = channel(h + 1.0 / 3);
        g = channel(h);
        b = channel(h - 1.0 / 3);
    }
    // The clamp comes first because converting a double outside the byte's range is undefined. The
    // fraction is dropped, so 0.5 gives 127.
    const auto byte = [](double value) { return uint8_t(std::clamp(value, 0.0, 1.0) * 255); };
    if (red) *red = byte(r);
    if (green) *green = byte(g);
    if (blue) *blue = byte(b);
}

bool KwApp_AreColorsEqual(const QColor& a, const QColor& b)
{
    if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
    // Both sides are compared as 16-bit RGB components, so two colours that look alike in 8 bits
    // can still differ.
    return KwApp_NormalizedColor(a).rgba64() == KwApp_NormalizedColor(b).rgba64();
}

float KwApp_CompareColors(const QColor& a, const QColor& b)
{
    if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid() ? 0 : 1;
    const Rgba x = Components(KwApp_NormalizedColor(a)), y = Components(KwApp_NormalizedColor(b));
    // Alpha weighs as much as a colour channel: opaque black against opaque white gives 3 / 4 =
    // 0.75, not 1.
    return (std::fabs(x.red - y.red) + std::fabs(x.green - y.green) + std::fabs(x.blue - y.blue) +
            std::fabs(x.alpha - y.alpha)) /
           4;
}

namespace {

// Weighs the stored components as they are, without the linearising that RelativeLuminance does;
// pure green gives 0.587.
float Luma(const Rgba& c)
{
    return (299 * c.red + 587 * c.green + 114 * c.blue) / 1000;
}

// The change function may leave 0..1, since Hsb clamps the brightness it returns.
QColor WithBrightness(const QColor& color, float (*change)(float brightness, float factor), float factor)
{
    if (!color.isValid()) return QColor();
    const Hsba c = HsbComponents(KwApp_NormalizedColor(color));
    return Hsb(c.hue, c.saturation, change(c.brightness, factor), c.alpha);
}

} // namespace

bool KwApp_IsColorDark(const QColor& color, bool useAlpha)
{
    Rgba c;
    KwApp_GetColorRGB(color, &c.red, &c.green, &c.blue, &c.alpha);
    // Pure blue (0.114) is dark and pure red (0.299) is not, but red at alpha 0.5 gives about 0.15
    // and is dark when useAlpha is set. No colour reads as opaque black, so it is dark.
    return Luma(c) * (useAlpha ? c.alpha : 1) <= 0.235f;
}

QColor KwApp_MakeBrighterColor(const QColor& color, float factor)
{
    return WithBrightness(
        color,
        [](float brightness, float f) {
            // The 0.02 lets black brighten at all: factor 2 takes brightness 0 to 0.04, where
            // plain multiplication would stay at 0.
            return f >= 1 ? f * (brightness + 0.02f) : brightness + std::fabs(f);
        },
        factor);
}

QColor KwApp_MakeDarkerColor(const QColor& color, float factor)
{
    // Factor 2 takes brightness 0.5 to 0.25, and factor 0.2 takes it to 0.3. Factor 1 changes
    // nothing.
    return WithBrightness(
        color, [](float brightness, float f) { return f >= 1 ? brightness / f : brightness - std::fabs(f); },
        factor);
}

QColor KwApp_MakeMediumColor(const QColor& first, const QColor& second, float weight, bool flatten)
{
    constexpr Rgba transparent{0, 0, 0, 0};
    Rgba a = Components(first, transparent), b = Components(second, transparent);
    if (flatten) {
        // The first colour's own alpha is ignored here. Half-transparent blue over red flattens to
        // (0.5, 0, 0.5), and weight 0.5 then gives an opaque (0.75, 0, 0.25).
        b.red = Clamp01(b.red * b.alpha + a.red * (1 - b.alpha));
        b.green = Clamp01(b.green * b.alpha + a.green * (1 - b.alpha));
        b.blue = Clamp01(b.blue * b.alpha + a.blue * (1 - b.alpha));
        a.alpha = b.alpha = 1;
    }
    const auto mix = [weight](float x, float y) { return weight * x + (1 - weight) * y; };
    return Rgb(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha));
}

QColor KwApp_MakeMonochromeColor(const QColor& color, const QColor& tone)
{
    if (!color.isValid()) return QColor();
    const Hsba c = HsbComponents(KwApp_NormalizedColor(color));
    const Hsba t = HsbComponents(tone.isValid() ? KwApp_NormalizedColor(tone) : KwApp_GetGrayColor());
    return KwApp_MakeHSBColor(t.hue, (c.saturation + t.saturation) / 2, (c.brightness + t.brightness) / 2,
                              c.alpha);
}

QColor KwApp_MakeContrastColor(const QColor& color, float alpha)
{
    if (!color.isValid()) return QColor();
    Rgba c;
    KwApp_GetColorRGB(color, &c.red, &c.green, &c.blue, nullptr);
    // The colour's alpha plays no part in the choice.
    const QColor& contrast = Luma(c) >= 0.5f ? KwApp_GetBlackColor() : KwApp_GetWhiteColor();
    return KeepsAlpha(alpha) ? contrast : KwApp_MakeColorWithAlpha(contrast, alpha);
}

namespace {

// Channels are made linear before weighting, because stored sRGB values are not proportional to
// light: a channel of 0.5 stands for about 0.21.
double RelativeLuminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor c = color.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

double KwApp_ContrastRatio(const QColor& a, const QColor& b)
{
    if (!a.isValid() || !b.isValid()) return 1;
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // Taking the larger over the smaller makes the argument order irrelevant, and the 0.05 keeps
    // the divisor above 0 for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor KwApp_MakeReadableColor(const QColor& color, const QColor& background, double ratio)
{
    if (!color.isValid() || !background.isValid()) return color;
    QColor readable = color.toRgb();
    // Contrast is measured on an opaque copy; the colour's own alpha is put back at the end.
    readable.setAlpha(255);
    if (KwApp_ContrastRatio(readable, background) >= ratio) return color;
    // Towards black over a light background, towards white over a dark one, in small steps of lightness.
    const bool darken = RelativeLuminance(background) > 0.18;
    float hue = 0, saturation = 0, lightness = 0, alpha = 0;
    readable.getHslF(&hue, &saturation, &lightness, &alpha);
    // A hundred steps of 0.01 span the whole lightness range, so a ratio the background cannot
    // offer ends near black or white instead of looping on.
    for (int step = 0; step < 100 && KwApp_ContrastRatio(readable, background) < ratio; ++step) {
        lightness = std::clamp(lightness + (darken ? -0.01f : 0.01f), 0.0f, 1.0f);
        readable = QColor::fromHslF(hue, saturation, lightness);
    }
    readable.setAlphaF(color.alphaF());
    return readable;
}

QColor KwApp_GetAssetColorOr(const char* name, const QColor& fallback)
{
    // A null name is not passed to the provider and gives the fallback, which is returned as it is
    // even when invalid.
    const QColor asset = name && gAppAssetColorProvider ? gAppAssetColorProvider(name) : QColor();
    return asset.isValid() ? asset : fallback;
}
