// The colour page's arithmetic: typed codes and box values, the RGB and HSL forms, the classic palette's
// brightness and the random colour.
#include "pickers/ColorMath.h"

#include <gtest/gtest.h>

#include <QtCore/QRandomGenerator>

#include <optional>

namespace {

using Bytes = std::array<int, 3>;

TEST(ColorMath, HexCodesAsTypedOrRefused)
{
    // Three digits are each doubled: "0F8" becomes 00, FF and 88, which is 0, 255, 136. The length
    // is judged before the digits: "12G" has three characters and passes, then reading stops at
    // the G with the value 12, which fills up to 012 and gives 0, 17, 34. Text without a leading
    // digit is refused, as is any other length.
    const struct
    {
        const char* text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"#FFF", Bytes{255, 255, 255}},
        {"fff", Bytes{255, 255, 255}},
        {"  #fff\n", Bytes{255, 255, 255}},
        {"#0F8", Bytes{0, 255, 136}},
        {"00ff80", Bytes{0, 255, 128}},
        {"#00ff80", Bytes{0, 255, 128}},
        {"12G", Bytes{0, 17, 34}},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#xyz", std::nullopt},
        {"#FFFFFFFFFFFFFFFFFFFFFFFFFF", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorMath::ParseHexColor(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

TEST(ColorMath, BoxValuesClampAndStopAtTheFirstStrayCharacter)
{
    // The number is read up to the first character that doesn't fit its base, then held between 0
    // and 255 and divided by 255. Text with no number at all gives 0.
    const struct
    {
        const char* text;
        bool hex;
        int value;
    } cases[] = {{"300", false, 255}, {"abc", false, 0}, {"-5", false, 0},
                 {" 12x", false, 12}, {"FF", true, 255}, {"1G", true, 1},
                 {"0x1f", true, 31},  {"", true, 0},     {"99999999999999999999", false, 255}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ColorMath::ParseColorBox(QString::fromUtf8(c.text), c.hex), c.value / 255.f)
            << c.text;
}

TEST(ColorMath, HslRoundTripNeverGoesUpAndLosesAtMostOneStep)
{
    const ColorMath::Rgb red = ColorMath::RgbToHsl({1, 0, 0});
    EXPECT_FLOAT_EQ(red[0], 0);
    EXPECT_FLOAT_EQ(red[1], 1);
    EXPECT_FLOAT_EQ(red[2], 0.5f);
    // The steps 15, 17 and 51 all divide 255, so every channel is tried at both of its ends.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 51) {
                const Bytes back =
                    ColorMath::HslToRgbBytes(ColorMath::RgbToHsl({r / 255.f, g / 255.f, b / 255.f}));
                const Bytes start{r, g, b};
                for (int k = 0; k < 3; ++k) {
                    // A byte may come back one lower but not higher: 200 may return as 200 or 199,
                    // never as 201.
                    EXPECT_LE(back[k], start[k]) << r << "," << g << "," << b;
                    EXPECT_GE(back[k], start[k] - 1) << r << "," << g << "," << b;
                }
            }
}

TEST(ColorMath, ClassicPaletteDarkensAndLightens)
{
    const ColorMath::Rgb same = ColorMath::ClassicSwatch(0, 1);
    EXPECT_FLOAT_EQ(same[0], 250 / 255.f);
    EXPECT_FLOAT_EQ(same[2], 96 / 255.f);
    // Below 1 the brightness multiplies each channel: 250 becomes 125 and 96 becomes 48.
    const ColorMath::Rgb half = ColorMath::ClassicSwatch(0, 0.5f);
    EXPECT_FLOAT_EQ(half[0], 125 / 255.f);
    EXPECT_FLOAT_EQ(half[2], 48 / 255.f);
    // Above 1 the excess is added instead: 48/255 plus 0.5 is about 0.69. The next swatch would
    // pass 1 this way and is held there.
    const ColorMath::Rgb lighter = ColorMath::ClassicSwatch(24, 1.5f);
    EXPECT_NEAR(lighter[0], 48 / 255.f + 0.5f, 1e-6);
    const ColorMath::Rgb white = ColorMath::ClassicSwatch(20, 1.5f);
    EXPECT_FLOAT_EQ(white[1], 1);
}

TEST(ColorMath, RandomColoursStayBrightAndSaturated)
{
    QRandomGenerator random(7);
    for (int i = 0; i < 5000; ++i) {
        // C++ doesn't fix the order in which these three arguments are evaluated, so the colours
        // may differ between compilers despite the seed. The limits below must hold for any order.
        const ColorMath::Rgb c =
            ColorMath::RandomColor(random.generate(), random.generate(), random.generate());
        const float max = std::max({c[0], c[1], c[2]}), min = std::min({c[0], c[1], c[2]});
        // Checked before the saturation, which divides by this maximum.
        ASSERT_GE(max, 0.70f - 1e-3f);
        ASSERT_LE(max, 0.98f + 1e-3f);
        ASSERT_GE((max - min) / max, 0.65f - 1e-2f);
        ASSERT_LE((max - min) / max, 0.98f + 1e-2f);
    }
    EXPECT_EQ(ColorMath::HexText({0, 1, 136 / 255.f}), "#00FF88");
}

} // namespace
