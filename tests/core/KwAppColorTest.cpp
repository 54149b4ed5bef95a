/*
 * Checks the colour helpers by building colours with them and comparing what is read back with
 * values worked out by hand. Most checks go through ExpectRgba, which reads floats with
 * KwApp_GetColorRGB, so a fault in that reader shows up as failures in nearly every test; look at
 * Readers first then. Three conventions recur: a component may be given on 0..1 or 0..255, a
 * negative alpha has a meaning of its own, and an invalid QColor stands for "no colour". The tests
 * keep no state between them, so they can run in any order.
 */
#include "core/KwAppColor.h"
#include "core/KwDefs.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Far below one 8-bit step (1/255, about 0.0039), so a helper that passed its result through bytes
// would be caught: 0.5 would come back as 127/255 = 0.498.
constexpr float kTolerance = 2e-4f; // components are stored in 16 bits

struct Rgba
{
    float r, g, b, a;
};

// The float outputs select the 0..1 overload; the int32_t one used in Readers gives 0..255.
Rgba Read(const QColor& color)
{
    Rgba c{};
    KwApp_GetColorRGB(color, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// The label is printed on failure because the table tests reach these four lines from a single
// call, where the line number alone would not tell which case failed.
void ExpectRgba(const QColor& color, Rgba want, const std::string& what)
{
    const Rgba c = Read(color);
    EXPECT_NEAR(c.r, want.r, kTolerance) << what;
    EXPECT_NEAR(c.g, want.g, kTolerance) << what;
    EXPECT_NEAR(c.b, want.b, kTolerance) << what;
    EXPECT_NEAR(c.a, want.a, kTolerance) << what;
}

// Starts at -1, outside the valid range, so an output that was never written cannot pass for a
// brightness of 0. The null arguments also exercise the rule that unwanted outputs may be left
// out.
float Brightness(const QColor& color)
{
    float brightness = -1;
    KwApp_GetColorHSB(color, nullptr, nullptr, &brightness, nullptr);
    return brightness;
}

} // namespace

TEST(KwAppColor, MakersReadScalesAndNegativeAlpha)
{
    struct Case
    {
        const char* what;
        QColor color;
        Rgba want;
    };
    // A negative alpha gives an opaque colour with its components multiplied by the alpha's size:
    // (0.2, 0.4, 0.6) with -0.5 becomes (0.1, 0.2, 0.3) at alpha 1. The scale is settled first, so
    // 128 with -0.5 gives 128/255 * 0.5 = 128/510. Black has nothing to scale and just turns
    // opaque. Toning multiplies saturation and brightness by 0.8: pure red gets a maximum of 0.8
    // and a minimum of 0.8 * (1 - 0.8) = 0.16.
    const Case cases[] = {
        {"0..1 red", KwApp_MakeColor(1, 0, 0, 1), {1, 0, 0, 1}},
        {"0..255 red", KwApp_MakeColor(255, 0, 0, 1), {1, 0, 0, 1}},
        {"1.1 is below the threshold and clamped", KwApp_MakeColor(1.1f, 0, 0, 1), {1, 0, 0, 1}},
        {"alpha of 0..255", KwApp_MakeColor(0.2f, 0.4f, 0.6f, 128), {0.2f, 0.4f, 0.6f, 128 / 255.0f}},
        {"negative alpha scales", KwApp_MakeColor(0.2f, 0.4f, 0.6f, -0.5f), {0.1f, 0.2f, 0.3f, 1}},
        {"0..255 with negative alpha", KwApp_MakeColor(255, 128, 0, -0.5f), {0.5f, 128 / 510.0f, 0, 1}},
        {"components clamped", KwApp_MakeColor(-3, 0.5f, 0.5f, 1), {0, 0.5f, 0.5f, 1}},
        {"black with alpha", KwApp_MakeBlackColor(0.25f), {0, 0, 0, 0.25f}},
        {"black, negative alpha is opaque", KwApp_MakeBlackColor(-3), {0, 0, 0, 1}},
        {"white with 0..255 alpha", KwApp_MakeWhiteColor(51), {1, 1, 1, 0.2f}},
        {"white, negative alpha is a grey", KwApp_MakeWhiteColor(-0.25f), {0.25f, 0.25f, 0.25f, 1}},
        {"white, grey level clamped", KwApp_MakeWhiteColor(-4), {1, 1, 1, 1}},
        {"grey on 0..1", KwApp_MakeGrayColor(0.3f, 0.5f), {0.3f, 0.3f, 0.3f, 0.5f}},
        {"grey on 0..255", KwApp_MakeGrayColor(51, 255), {0.2f, 0.2f, 0.2f, 1}},
        {"HSB red", KwApp_MakeHSBColor(0, 1, 1, 1), {1, 0, 0, 1}},
        // All three on 0..255: a near-black colour (0..1 would give a mid red).
        {"HSB threshold is 1",
         KwApp_MakeHSBColor(1.1f, 0.5f, 0.5f, 1),
         {0.5f / 255, 0.5f / 255, 0.5f / 255, 1}},
        {"HSB on 0..255", KwApp_MakeHSBColor(85, 255, 255, 1), {0, 1, 0, 1}},
        {"blue tint", KwApp_MakeBlueTintColor(1), {48 / 255.0f, 132 / 255.0f, 251 / 255.0f, 1}},
        {"blue tint, 0..255 alpha",
         KwApp_MakeBlueTintColor(102),
         {48 / 255.0f, 132 / 255.0f, 251 / 255.0f, 0.4f}},
        {"blue tint, negative alpha",
         KwApp_MakeBlueTintColor(-0.5f),
         {24 / 255.0f, 66 / 255.0f, 125.5f / 255.0f, 1}},
        {"red tint is toned red", KwApp_MakeRedTintColor(0.5f), {0.8f, 0.16f, 0.16f, 0.5f}},
        {"toned keeps hue", KwApp_MakeTonedColor(KwApp_MakeColor(0, 0.5f, 1, 1), 2), {0.16f, 0.48f, 0.8f, 1}},
    };
    for (const Case& c : cases) ExpectRgba(c.color, c.want, c.what);
}

TEST(KwAppColor, SharedColors)
{
    ExpectRgba(KwApp_GetClearColor(), {0, 0, 0, 0}, "clear");
    ExpectRgba(KwApp_GetBlackColor(), {0, 0, 0, 1}, "black");
    ExpectRgba(KwApp_GetWhiteColor(), {1, 1, 1, 1}, "white");
    ExpectRgba(KwApp_GetGrayColor(), {0.5f, 0.5f, 0.5f, 1}, "grey");
    ExpectRgba(KwApp_GetRedTintColor(), {0.8f, 0.16f, 0.16f, 1}, "red tint");
    ExpectRgba(KwApp_GetGreenTintColor(), {0.16f, 0.8f, 0.16f, 1}, "green tint without the asset");
    ExpectRgba(KwApp_GetBlueTintColor(), {48 / 255.0f, 132 / 255.0f, 251 / 255.0f, 1}, "blue tint");
    // Amber (157, 126, 67): saturation and brightness times 0.8 with the hue kept.
    const float v = 0.8f * 157 / 255, s = 0.8f * (157 - 67) / 157.0f, min = v * (1 - s);
    // Green is amber's middle component, and its place between the smallest and the largest is
    // what fixes the hue: 59/90 = 0.656. Toning moves both ends to about 0.267 and 0.493, so green
    // lands at about 0.415.
    const float hueFraction = (126 - 67) / float(157 - 67);
    ExpectRgba(KwApp_GetAmberTintColor(), {v, min + hueFraction * (v - min), min, 1}, "amber tint");
    // Equal addresses show that the getter hands out one shared object and does not build a colour
    // per call.
    EXPECT_EQ(&KwApp_GetWhiteColor(), &KwApp_GetWhiteColor());
    EXPECT_TRUE(KwApp_AreColorsEqual(KwApp_GetWhiteCGColor(), KwApp_GetWhiteColor()));
}

TEST(KwAppColor, AlphaFunctions)
{
    const QColor colour = KwApp_MakeColor(0.2f, 0.4f, 0.6f, 0.8f);
    ExpectRgba(KwApp_MakeColorWithAlpha(colour, 0.5f), {0.2f, 0.4f, 0.6f, 0.5f}, "replaced");
    ExpectRgba(KwApp_MakeColorWithAlpha(colour, 51), {0.2f, 0.4f, 0.6f, 0.2f}, "replaced on 0..255");
    // Since -1 means "keep", this function does not follow the makers' rule that a negative alpha
    // scales the components.
    ExpectRgba(KwApp_MakeColorWithAlpha(colour, -1), {0.2f, 0.4f, 0.6f, 0.8f}, "-1 keeps");
    ExpectRgba(KwApp_MakeColorWithAlpha(colour, float(KW_UNSET)), {0.2f, 0.4f, 0.6f, 0.8f}, "unset keeps");
    // No colour stays no colour; giving it an alpha must not turn it into a visible black.
    EXPECT_FALSE(KwApp_MakeColorWithAlpha(QColor(), 0.5f).isValid());
    QColor variable = colour;
    KwApp_SetColorAlpha(variable, 0.1f);
    ExpectRgba(variable, {0.2f, 0.4f, 0.6f, 0.1f}, "set");

    ExpectRgba(KwApp_MakeColorWithScaledAlpha(colour, 0.5f), {0.2f, 0.4f, 0.6f, 0.4f}, "scaled");
    ExpectRgba(KwApp_MakeColorWithScaledAlpha(colour, 3), {0.2f, 0.4f, 0.6f, 1}, "scaled, clamped");
    const QColor opaque = KwApp_MakeColor(1, 0, 0, 1);
    // Above 1 the amount divides the alpha (1 / 2 = 0.5), otherwise it is subtracted (1 - 0.3 =
    // 0.7). Exactly 1 belongs to the subtracting side: dividing by 1 would leave the colour opaque
    // instead of clear.
    ExpectRgba(KwApp_MakeTransparenterColor(opaque, 2), {1, 0, 0, 0.5f}, "divided");
    ExpectRgba(KwApp_MakeTransparenterColor(opaque, 0.3f), {1, 0, 0, 0.7f}, "lowered");
    ExpectRgba(KwApp_MakeTransparenterColor(opaque, 1), {1, 0, 0, 0}, "lowered by 1");
}

TEST(KwAppColor, Readers)
{
    std::array<int32_t, 4> bytes{};
    KwApp_GetColorRGB(KwApp_MakeGrayColor(0.5f, 1), &bytes[0], &bytes[1], &bytes[2], &bytes[3]);
    // Bytes are cut down, not rounded: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(bytes, (std::array<int32_t, 4>{127, 127, 127, 255}));
    KwApp_GetColorRGB(KwApp_MakeColor(128, 1, 254, 0.2f), &bytes[0], &bytes[1], &bytes[2], &bytes[3]);
    EXPECT_EQ(bytes, (std::array<int32_t, 4>{128, 1, 254, 51}));
    // The array still holds 128 and 51 from the call before, so the 0 and 255 below prove that an
    // invalid colour writes its outputs too.
    KwApp_GetColorRGB(QColor(), &bytes[0], nullptr, nullptr, &bytes[3]);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[3], 255);

    ExpectRgba(QColor(), {0, 0, 0, 1}, "no colour reads as opaque black");
    // Differs from the readers above: they report alpha 1 for no colour, while this function
    // reports 0.
    EXPECT_EQ(KwApp_GetColorAlpha(QColor()), 0);
    EXPECT_NEAR(KwApp_GetColorAlpha(KwApp_MakeColor(1, 1, 1, 0.3f)), 0.3f, kTolerance);

    float h = -1, s = -1, b = -1, a = -1;
    KwApp_GetColorHSB(KwApp_MakeColor(0, 0.5f, 1, 0.5f), &h, &s, &b, &a);
    EXPECT_NEAR(h, 210 / 360.0f, kTolerance);
    EXPECT_NEAR(s, 1, kTolerance);
    EXPECT_NEAR(b, 1, kTolerance);
    EXPECT_NEAR(a, 0.5f, kTolerance);
    // QColor itself reports a hue of -1 for greys, so the reader has to turn that into 0.
    KwApp_GetColorHSB(KwApp_GetGrayColor(), &h, &s, &b, &a);
    EXPECT_EQ(h, 0) << "greys have hue 0";
    KwApp_GetColorHSB(QColor(), &h, &s, &b, &a);
    EXPECT_EQ((std::array<float, 4>{h, s, b, a}), (std::array<float, 4>{0, 0, 0, 1}));

    // A colour given in another model reads the same as its RGB form.
    ExpectRgba(KwApp_NormalizedColor(QColor::fromHsvF(0, 1, 1)), {1, 0, 0, 1}, "normalised");
    // Normalising must not turn no colour into the opaque black that the readers report for it.
    EXPECT_FALSE(KwApp_NormalizedColor(QColor()).isValid());
}

TEST(KwAppColor, HueSaturationLightnessToBytes)
{
    struct Case
    {
        float h, s, l;
        std::array<uint8_t, 3> want;
    };
    // The third input is lightness, not brightness, whatever the function's name says: red at 0.5
    // is the full (255, 0, 0) and at 1 any hue is white. For (0, 0.5, 0.75) the largest component
    // is 0.75 + 0.5 - 0.375 = 0.875 and the smallest 1.5 - 0.875 = 0.625, which cut down to 223
    // and 159.
    const Case cases[] = {
        {0, 1, 0.5f, {255, 0, 0}},        {0, 0, 0.5f, {127, 127, 127}},
        {1 / 3.0f, 1, 0.5f, {0, 255, 0}}, {2 / 3.0f, 1, 0.5f, {0, 0, 255}},
        {0, 1, 0.25f, {127, 0, 0}},       {0, 0.5f, 0.75f, {223, 159, 159}},
        {0.5f, 1, 1, {255, 255, 255}},    {1 / 12.0f, 1, 0.5f, {255, 127, 0}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 3> got{};
        KwApp_HSBToRGB(c.h, c.s, c.l, &got[0], &got[1], &got[2]);
        EXPECT_EQ(got, c.want) << c.h << " " << c.s << " " << c.l;
    }
    KwApp_HSBToRGB(0, 1, 0.5f, nullptr, nullptr, nullptr); // outputs may be null
}

TEST(KwAppColor, Comparison)
{
    const QColor black = KwApp_GetBlackColor(), white = KwApp_GetWhiteColor();
    EXPECT_TRUE(KwApp_AreColorsEqual(QColor(), QColor()));
    // Unequal although both read as opaque black: validity counts, in either argument order.
    EXPECT_FALSE(KwApp_AreColorsEqual(QColor(), black));
    EXPECT_FALSE(KwApp_AreColorsEqual(white, QColor()));
    // Compares the colours' values across models; QColor's own operator== also compares the model
    // and would call these different.
    EXPECT_TRUE(KwApp_AreColorsEqual(KwApp_MakeColor(255, 0, 0, 1), QColor::fromHsvF(0, 1, 1)));
    EXPECT_FALSE(KwApp_AreColorsEqual(black, KwApp_MakeBlackColor(0.99f)));

    EXPECT_EQ(KwApp_CompareColors(QColor(), QColor()), 0);
    EXPECT_EQ(KwApp_CompareColors(QColor(), black), 1);
    // Red, green and blue each differ by 1 and alpha by 0, which averages to 3/4. From clear to
    // white all four differ, giving 1; no colour against a real one is also 1.
    EXPECT_NEAR(KwApp_CompareColors(black, white), 0.75f, kTolerance);
    EXPECT_NEAR(KwApp_CompareColors(KwApp_GetClearColor(), white), 1, kTolerance);

    struct Case
    {
        QColor color;
        bool useAlpha, dark;
    };
    // The limit for greys lies between 0.23 and 0.24. Full blue is dark and full green is not, so
    // the channels do not weigh the same. White at alpha 0.2 is dark only when alpha is taken into
    // account.
    const Case cases[] = {
        {KwApp_MakeGrayColor(0.23f, 1), false, true},
        {KwApp_MakeGrayColor(0.24f, 1), false, false},
        {KwApp_MakeWhiteColor(0.2f), true, true},
        {KwApp_MakeWhiteColor(0.2f), false, false},
        {KwApp_MakeColor(0, 0, 1, 1), false, true},
        {KwApp_MakeColor(0, 1, 0, 1), false, false},
        {QColor(), false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KwApp_IsColorDark(c.color, c.useAlpha), c.dark) << c.color.name().toStdString();
}

TEST(KwAppColor, DerivedColors)
{
    const QColor half = KwApp_MakeHSBColor(0.6f, 0.5f, 0.5f, 0.7f);
    struct Case
    {
        const char* what;
        QColor color;
        float brightness;
    };
    const Case cases[] = {
        {"brighter by 1.5", KwApp_MakeBrighterColor(half, 1.5f), 0.78f},
        {"brighter by 0.1", KwApp_MakeBrighterColor(half, 0.1f), 0.6f},
        {"brighter by -0.1", KwApp_MakeBrighterColor(half, -0.1f), 0.6f},
        {"brighter clamped", KwApp_MakeBrighterColor(half, 3), 1},
        {"darker by 2", KwApp_MakeDarkerColor(half, 2), 0.25f},
        {"darker by 0.2", KwApp_MakeDarkerColor(half, 0.2f), 0.3f},
    };
    // Hue, saturation and alpha are checked for every case as well, since only the brightness may
    // move.
    for (const Case& c : cases) {
        float h = 0, s = 0, b = 0, a = 0;
        KwApp_GetColorHSB(c.color, &h, &s, &b, &a);
        EXPECT_NEAR(b, c.brightness, kTolerance) << c.what;
        EXPECT_NEAR(h, 0.6f, kTolerance) << c.what;
        EXPECT_NEAR(s, 0.5f, kTolerance) << c.what;
        EXPECT_NEAR(a, 0.7f, kTolerance) << c.what;
    }
    // 0.5 - 0.9 falls below zero and stops at black. Only brightness is read, because black has no
    // hue or saturation to compare.
    EXPECT_NEAR(Brightness(KwApp_MakeDarkerColor(half, 0.9f)), 0, kTolerance) << "clamped";
    EXPECT_FALSE(KwApp_MakeBrighterColor(QColor(), 2).isValid());
    // An amount of 0 is subtracted, not used as a divisor, so the colour stays as it was.
    EXPECT_NEAR(Brightness(KwApp_MakeDarkerColor(KwApp_GetGrayColor(), 0)), 0.5f, kTolerance);
}

TEST(KwAppColor, MediumMonochromeAndContrast)
{
    const QColor red = KwApp_MakeColor(1, 0, 0, 1), halfBlue = KwApp_MakeColor(0, 0, 1, 0.5f);
    // The fraction is the first colour's share, and alpha is mixed apart from the components: blue
    // is 0.75 * 1, not lowered by its own alpha, and alpha is 0.25 * 1 + 0.75 * 0.5 = 0.625.
    ExpectRgba(KwApp_MakeMediumColor(red, halfBlue, 0.25f, false), {0.25f, 0, 0.75f, 0.625f}, "mixed");
    // Flattened: blue over red at alpha 0.5 is (0.5, 0, 0.5), both opaque.
    ExpectRgba(KwApp_MakeMediumColor(red, halfBlue, 0.5f, true), {0.75f, 0, 0.25f, 1}, "flattened");
    ExpectRgba(KwApp_MakeMediumColor(red, QColor(), 0.5f, false), {0.5f, 0, 0, 0.5f}, "no colour is clear");

    // The tone's hue, mean saturation and brightness, the colour's alpha.
    const QColor mono = KwApp_MakeMonochromeColor(KwApp_MakeHSBColor(0.1f, 1, 1, 0.4f),
                                                  KwApp_MakeHSBColor(0.5f, 0.5f, 0.5f, 1));
    float h = 0, s = 0, b = 0, a = 0;
    KwApp_GetColorHSB(mono, &h, &s, &b, &a);
    EXPECT_NEAR(h, 0.5f, kTolerance);
    EXPECT_NEAR(s, 0.75f, kTolerance);
    EXPECT_NEAR(b, 0.75f, kTolerance);
    EXPECT_NEAR(a, 0.4f, kTolerance);
    // Without a tone: mid grey, so the saturation halves and the brightness moves halfway to 0.5.
    ExpectRgba(KwApp_MakeMonochromeColor(KwApp_MakeColor(1, 1, 1, 1)), {0.75f, 0.75f, 0.75f, 1}, "grey tone");

    EXPECT_FALSE(KwApp_MakeContrastColor(QColor()).isValid());
    // The source's alpha of 0.2 is not carried over; the result is opaque unless an alpha is
    // passed, and KW_UNSET counts as not passed.
    ExpectRgba(KwApp_MakeContrastColor(KwApp_MakeGrayColor(0.5f, 0.2f)), {0, 0, 0, 1}, "0.5 gives black");
    ExpectRgba(KwApp_MakeContrastColor(KwApp_MakeGrayColor(0.49f, 1)), {1, 1, 1, 1}, "0.49 gives white");
    ExpectRgba(KwApp_MakeContrastColor(KwApp_MakeGrayColor(0.49f, 1), 0.5f), {1, 1, 1, 0.5f}, "alpha given");
    ExpectRgba(KwApp_MakeContrastColor(KwApp_MakeGrayColor(0.9f, 1), float(KW_UNSET)), {0, 0, 0, 1}, "unset");
}

TEST(KwAppColor, RandomColors)
{
    // The argument is a span for the alpha: a positive one reaches down from 1 (0.25 gives at
    // least 0.75), a negative one up from 0 (-0.5 gives at most 0.5, and -51 at most 51/255 =
    // 0.2). A single draw could meet a bound by luck, hence the repeats.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(KwApp_GetColorAlpha(KwApp_MakeRandomColor(0)), 1);
        EXPECT_LE(KwApp_GetColorAlpha(KwApp_MakeRandomColor(-0.5f)), 0.5f + kTolerance);
        EXPECT_GE(KwApp_GetColorAlpha(KwApp_MakeRandomColor(0.25f)), 0.75f - kTolerance);
        EXPECT_LE(KwApp_GetColorAlpha(KwApp_MakeRandomColor(-51)), 0.2f + kTolerance) << "0..255 span";
    }
    // The components are independent draws: 20 colours are not all the same.
    const QColor first = KwApp_MakeRandomColor(0);
    bool differs = false;
    for (int i = 0; i < 20 && !differs; ++i) differs = !KwApp_AreColorsEqual(first, KwApp_MakeRandomColor(0));
    EXPECT_TRUE(differs);
}
